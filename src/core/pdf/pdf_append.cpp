#include "core/pdf/pdf_append.h"

#include "core/imaging/jpeg_codec.h"
#include "core/pdf/pdf_document_writer.h"
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_image_decoder.h"
#include "core/pdf/pdf_page_encoder.h"
#include "core/pdf/pdf_parser.h"
#include "core/pdf/pdf_tokenizer.h"
#include "core/pdf/qpdf_append.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <future>
#include <optional>

namespace pdfappend {
namespace {

// True when the page image can be copied as it is: a JPEG of 8-bit grey or RGB samples whose
// own header agrees with the image dictionary.
bool isCarriedOver(const TPDFPageImage &image)
{
    if (image.filter.compare("/DCTDecode", Qt::CaseInsensitive) != 0 || image.bitsPerComponent != 8)
        return false;
    const bool rgb = image.colorSpace.compare("/DeviceRGB", Qt::CaseInsensitive) == 0;
    const bool grey = image.colorSpace.compare("/DeviceGray", Qt::CaseInsensitive) == 0;
    if (!rgb && !grey)
        return false;
    const QByteArray data = QByteArray::fromRawData(image.data.data(), image.data.size());
    const Result<jpeg::Header> read = jpeg::readHeader(data);
    if (!read)
        return false;
    const jpeg::Header &header = *read;
    return header.components == (rgb ? 3 : 1) && header.width == image.width && header.height == image.height;
}

// Page size in points from the media box, rounded to whole points.
int boxPoints(double from, double to)
{
    const double extent = std::abs(to - from);
    if (!(extent >= 0.5) || extent > 14400 * 200)
        throw EPdfError(QStringLiteral("Division by zero: the page has no media box"));
    return int(std::lround(extent));
}

// The 2 x 3 matrix [a b c d e f] of a "cm" operator.
struct Matrix {
    double m[6] = { 1, 0, 0, 1, 0, 0 };
    // `this` applied first, then `outer`, as "cm" combines with the current matrix.
    Matrix then(const Matrix &outer) const
    {
        const double *a = m;
        const double *b = outer.m;
        Matrix r;
        r.m[0] = a[0] * b[0] + a[1] * b[2];
        r.m[1] = a[0] * b[1] + a[1] * b[3];
        r.m[2] = a[2] * b[0] + a[3] * b[2];
        r.m[3] = a[2] * b[1] + a[3] * b[3];
        r.m[4] = a[4] * b[0] + a[5] * b[2] + b[4];
        r.m[5] = a[4] * b[1] + a[5] * b[3] + b[5];
        return r;
    }
};

bool keysWithin(const TPdfValue &dict, std::initializer_list<QByteArrayView> allowed)
{
    if (!dict.isDictionary())
        return false;
    for (const auto &[key, value] : dict.entries) {
        if (std::find(allowed.begin(), allowed.end(), QByteArrayView(key)) == allowed.end())
            return false;
    }
    return true;
}

// True when the content stream does nothing but paint image `name` over the whole page box:
// "q", "cm" (any number, combined), one "/name Do", "Q".
bool paintsOnlyTheImage(QByteArrayView content, const QByteArray &name, const TPDFPage &box)
{
    TPdfTokenizer tokens(content);
    QList<double> operands;
    Matrix ctm;
    int depth = 0;
    int paints = 0;
    QByteArray pendingName;
    for (TPdfToken t = tokens.next(); t.kind != TPdfToken::End; t = tokens.next()) {
        if (t.kind == TPdfToken::Number) {
            operands.append(t.number);
            continue;
        }
        if (t.kind == TPdfToken::Name && pendingName.isEmpty() && operands.isEmpty()) {
            pendingName = t.text;
            continue;
        }
        if (t.kind != TPdfToken::Keyword)
            return false;
        if (t.text == "q" && operands.isEmpty() && pendingName.isEmpty()) {
            ++depth;
        } else if (t.text == "Q" && operands.isEmpty() && pendingName.isEmpty() && depth > 0) {
            --depth;
        } else if (t.text == "cm" && operands.size() == 6 && pendingName.isEmpty()) {
            Matrix m;
            for (int i = 0; i < 6; ++i)
                m.m[i] = operands[i];
            ctm = m.then(ctm);
        } else if (t.text == "Do" && operands.isEmpty() && pendingName == name && paints == 0) {
            ++paints;
            const double w = box.x2 - box.x1, h = box.y2 - box.y1;
            const double *c = ctm.m;
            if (std::abs(c[1]) > 1e-6 || std::abs(c[2]) > 1e-6 || std::abs(c[0] - w) > 1 || std::abs(c[3] - h) > 1
                || std::abs(c[4] - box.x1) > 1 || std::abs(c[5] - box.y1) > 1)
                return false;
        } else {
            return false;
        }
        operands.clear();
        pendingName.clear();
    }
    return paints == 1 && operands.isEmpty() && pendingName.isEmpty();
}

// True when rewriting the document in this program's layout loses nothing: no encryption, a
// catalog that holds only the page tree and view settings, and pages that each hold exactly one
// JPEG image that can be carried byte for byte, painted over the whole page and nothing else.
bool rewriteKeepsEverything(const TPDFParser &parser)
{
    // Objects kept in object streams have no text of their own to carry over.
    if (parser.isEncrypted() || parser.pages().isEmpty() || parser.hasCrossReferenceStreams())
        return false;
    if (!keysWithin(parser.object(parser.rootObject()), { "Type", "Pages", "PageLayout", "PageMode" }))
        return false;
    for (int i = 0; i < parser.pages().size(); ++i) {
        const TPDFPage &box = parser.pages()[i];
        const TPdfValue page = parser.pageDictionary(i);
        if (!keysWithin(page, { "Type", "Parent", "Resources", "Contents", "MediaBox" }) || !page.contains("Resources"))
            return false;
        const TPdfValue resources = parser.resolve(*page.find("Resources"));
        if (!keysWithin(resources, { "XObject", "ProcSet", "Font" }))
            return false;
        if (const TPdfValue *fonts = resources.find("Font"); fonts && !parser.resolve(*fonts).entries.empty())
            return false;
        const TPdfValue xobjects = parser.resolve(resources.find("XObject") ? *resources.find("XObject") : TPdfValue());
        if (!xobjects.isDictionary() || xobjects.entries.size() != 1 || !xobjects.entries.front().second.isReference())
            return false;
        const TPdfValue image = parser.object(xobjects.entries.front().second.objectNumber);
        if (!keysWithin(image,
                { "Type", "Subtype", "Name", "Width", "Height", "BitsPerComponent", "ColorSpace", "Length", "Filter" }))
            return false;
        const TPDFPageImage pageImage = parser.pageImage(i);
        if (pageImage.objectNumber != xobjects.entries.front().second.objectNumber || !isCarriedOver(pageImage))
            return false;

        // One content stream (alone or in a one-item array), unfiltered.
        const TPdfValue *contentsEntry = page.find("Contents");
        if (!contentsEntry)
            return false;
        TPdfValue contents = *contentsEntry;
        if (contents.isArray() && contents.items.size() == 1)
            contents = contents.items.front();
        if (!contents.isReference())
            return false;
        const TPdfValue contentDict = parser.object(contents.objectNumber);
        if (!keysWithin(contentDict, { "Length" }))
            return false;
        if (!paintsOnlyTheImage(parser.streamData(contents.objectNumber), xobjects.entries.front().first, box))
            return false;
    }
    return true;
}

// The document in this program's layout: every old page carried byte for byte, then the new one.
void rewrite(const TPDFParser &parser, const TDibGraphic &newPage, QIODevice &out, const QDateTime &creation,
    const std::function<void(int)> &report)
{
    const int n = int(parser.pages().size());

    // The new page is encoded on another core while the old ones are copied.
    std::future<TPdfEncodedPage> lastPage
        = std::async(std::launch::async, [&newPage] { return pdfpage::encode(newPage); });

    TPdfDocumentWriter writer(out, 4 + 4 * (n + 1));
    writer.writeHeader();
    writer.writeInfo(1, creation);
    QList<int> kids;
    for (int i = 0; i <= n; ++i)
        kids.append(4 + 4 * i);
    writer.writePageTree(2, kids);

    for (int i = 0; i < n; ++i) {
        const TPDFPage &box = parser.pages()[i];
        const TPDFPageImage image = parser.pageImage(i);
        const int pointWidth = boxPoints(box.x1, box.x2);
        const int pointHeight = boxPoints(box.y1, box.y2);
        const int page = 4 + 4 * i;
        writer.writePage(page, 2, page + 2, page + 1, pointWidth, pointHeight);
        writer.writeResources(page + 2, page + 3);
        writer.writeContents(page + 1, page + 3, pointWidth, pointHeight);
        writer.writeImage(page + 3, image.width, image.height, !image.isRgb(), image.data.data(), image.data.size());
        report((i + 1) * 100 / (n + 1));
    }

    const TPdfEncodedPage added = lastPage.get();
    const int page = 4 + 4 * n;
    writer.writePageObjects(page, 2, page + 1, page + 2, page + 3, added);
    writer.writeCatalog(3, 2);
    writer.writeXrefAndTrailer(3, 1);
}

} // namespace

TAppendRoute appendPage(QByteArrayView oldDocument, const TDibGraphic &newPage, QIODevice &out,
    const QDateTime &creation, const std::function<void(int)> &progress, qint64 maxPixels)
{
    int lastPercent = -1;
    auto report = [&](int percent) {
        if (progress && percent != lastPercent) {
            lastPercent = percent;
            progress(percent);
        }
    };
    report(0);

    TPDFParser parser(oldDocument);
    parser.setMaxPixels(maxPixels);
    bool carried = false;
    std::optional<EPdfError> readerError;
    try {
        parser.parse();
        carried = rewriteKeepsEverything(parser);
    } catch (const EPdfError &e) {
        readerError = e;
    }

    QByteArray built; // the whole new document (rewrite)
    QByteArray update; // what goes after the old document's bytes (library)
    TAppendRoute route;
    int before = 0;
    if (carried) {
        route = TAppendRoute::Rewrite;
        before = int(parser.pages().size());
        QBuffer buffer(&built);
        buffer.open(QIODevice::WriteOnly);
        rewrite(parser, newPage, buffer, creation, report);
    } else {
        route = TAppendRoute::Library;
        if (newPage.isNull())
            throw EPdfError(QStringLiteral("No image to add"));
        const TPdfEncodedPage encoded = pdfpage::encode(newPage);
        report(50);
        try {
            update = qpdfappend::pageUpdate(oldDocument, encoded, &before);
        } catch (const EPdfError &e) {
            // A file neither reader takes: the reader's own text says best what is wrong with it.
            if (readerError && !e.message().contains(u"protégé"))
                throw *readerError;
            throw;
        }
    }

    // Whichever way it was made, the new document holds the pages read and one more.
    if (route == TAppendRoute::Rewrite) {
        TPDFParser check(built);
        check.parse();
        if (check.pages().size() != before + 1 || check.pageTreeCount() != before + 1
            || parser.pageTreeCount() != before)
            throw EPdfError(
                QStringLiteral("Le document PDF n'a pas été modifié : l'ajout aurait donné %1 pages au lieu de %2.")
                    .arg(check.pages().size())
                    .arg(before + 1),
                EPdfError::ForUser);
    }
    auto write = [&out](QByteArrayView bytes) {
        if (out.write(bytes.data(), bytes.size()) != bytes.size())
            throw EPdfError(QStringLiteral("Stream write error: %1").arg(out.errorString()));
    };
    if (route == TAppendRoute::Rewrite) {
        write(built);
    } else {
        write(oldDocument);
        write(update);
    }
    report(100);
    return route;
}

} // namespace pdfappend
