#include "core/pdf/pdf_append.h"

#include "core/imaging/jpeg_codec.h"
#include "core/pdf/pdf_document_writer.h"
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_image_decoder.h"
#include "core/pdf/pdf_page_encoder.h"
#include "core/pdf/pdf_parser.h"

#include <cmath>
#include <future>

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
    jpeg::Header header;
    const QByteArray data = QByteArray::fromRawData(image.data.data(), image.data.size());
    if (!jpeg::readHeader(data, header))
        return false;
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

quint16 dotsPerInch(int pixels, int points)
{
    const long dpi = std::lround(pixels / (points / 72.0));
    return quint16(qBound(1L, dpi, 65535L));
}

} // namespace

void appendPage(QByteArrayView oldDocument, const TDibGraphic &newPage, QIODevice &out, const QDateTime &creation,
    const std::function<void(int)> &progress, qint64 maxPixels)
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
    parser.parse();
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
        if (isCarriedOver(image)) {
            writer.writePage(page, 2, page + 2, page + 1, pointWidth, pointHeight);
            writer.writeResources(page + 2, page + 3);
            writer.writeContents(page + 1, page + 3, pointWidth, pointHeight);
            writer.writeImage(
                page + 3, image.width, image.height, !image.isRgb(), image.data.data(), image.data.size());
        } else {
            TDibGraphic decoded = pdfimage::decode(image, maxPixels);
            decoded.setDotsPerInch(
                dotsPerInch(decoded.Width(), pointWidth), dotsPerInch(decoded.Height(), pointHeight));
            TPdfEncodedPage encoded = pdfpage::encode(decoded);
            encoded.pointWidth = pointWidth;
            encoded.pointHeight = pointHeight;
            writer.writePageObjects(page, 2, page + 1, page + 2, page + 3, encoded);
        }
        report((i + 1) * 100 / (n + 1));
    }

    const TPdfEncodedPage added = lastPage.get();
    const int page = 4 + 4 * n;
    writer.writePageObjects(page, 2, page + 1, page + 2, page + 3, added);
    writer.writeCatalog(3, 2);
    writer.writeXrefAndTrailer(3, 1);
    report(100);
}

} // namespace pdfappend
