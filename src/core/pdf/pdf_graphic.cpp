/*
 * Writes images as PDF documents, reads page images back and adds a page to an existing document.
 * Multi-page output goes through writePages: a source hands out page jobs in order, worker threads
 * run them, and the calling thread writes the results in page order. Reading gives the parser a
 * StreamBytes view and hands the chosen page image to pdfimage::decode. File output goes to an
 * AtomicFile whose commit comes last, so an exception on the way skips it. Failures travel as
 * EPdfError until the free functions at the end turn them into an Outcome.
 */
#include "core/pdf/pdf_graphic.h"

#include "core/common/clock.h"
#include "core/imaging/atomic_file.h"
#include "core/imaging/image_writer_registry.h"
#include "core/pdf/pdf_append.h"
#include "core/pdf/pdf_document_writer.h"
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_image_decoder.h"
#include "core/pdf/pdf_page_encoder.h"
#include "core/pdf/pdf_parser.h"
#include "core/pdf/pdf_text_layer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>

namespace {

// The bytes of a stream from a position to its end: mapped when the stream is a file, read
// otherwise.
class StreamBytes
{
public:
    // Falls back to reading when the stream is no QFile, nothing lies past `from`, or map()
    // refuses. The view points into the mapping or into m_owned, so it is valid only while this
    // object lives.
    StreamBytes(QIODevice &stream, qint64 from)
    {
        auto *file = qobject_cast<QFile *>(&stream);
        if (file && file->size() > from) {
            m_mapped = file->map(from, file->size() - from);
            if (m_mapped) {
                m_file = file;
                m_view = QByteArrayView(m_mapped, file->size() - from);
                return;
            }
        }
        if (!stream.isSequential() && !stream.seek(from))
            throw EPdfError(QStringLiteral("Stream read error: %1").arg(stream.errorString()));
        m_owned = stream.readAll();
        m_view = m_owned;
    }
    ~StreamBytes()
    {
        if (m_file && m_mapped)
            m_file->unmap(m_mapped);
    }
    StreamBytes(const StreamBytes &) = delete;
    StreamBytes &operator=(const StreamBytes &) = delete;
    QByteArrayView view() const { return m_view; }

private:
    QFile *m_file = nullptr;
    uchar *m_mapped = nullptr;
    QByteArray m_owned;
    QByteArrayView m_view;
};

// A file step of the PDF code that failed (opening, writing or replacing a file): thrown as the
// EPdfError its message makes, with the kind of failure the boundaries below report.
class EPdfFileError : public EPdfError
{
public:
    explicit EPdfFileError(const Failure &failure, Kind kind = Reader)
        : EPdfError(failure.detail, kind)
        , m_failure(failure.kind)
    {
    }
    FailureKind failureKind() const noexcept { return m_failure; }

private:
    // Lost if a handler for EPdfError comes before one for this class, hence the order of the
    // catches in AppendImageToPdfFile.
    FailureKind m_failure;
};

void throwIfFailed(const Outcome &outcome)
{
    if (!outcome)
        throw EPdfFileError(outcome.failure());
}

quint16 dotsPerInchFromBox(int pixels, double points)
{
    // Written as a negation so that a NaN length is refused along with zero and negative ones.
    if (!(points > 0))
        throw EPdfError(QStringLiteral("Division by zero: the page has no media box"));
    const long dpi = std::lround(pixels / (points / 72.0));
    return quint16(qBound(1L, dpi, 65535L));
}

} // namespace

namespace pdfwriting {
namespace {

// Both layouts: objects 1 (information), 2 (page tree) and 3 (catalog), four for each page from 4,
// then the font of the text layer, and in an archival document its metadata and output profile.
void writePages(QIODevice &out, int count, const TPdfPageJobSource &jobs, const QDateTime &creation, bool textLayer,
    int inFlight, const TPdfArchiveDescription *archive)
{
    if (count < 0)
        throw EPdfError(QStringLiteral("Invalid page count %1").arg(count));
    if (count > 0 && !jobs)
        throw EPdfError(QStringLiteral("No page source"));
    // With two pages and a text layer the pages start at 4 and 8 and the font at 12; the archive's
    // metadata comes after the font's kFontObjectCount objects.
    const int font = textLayer ? 4 + 4 * count : 0;
    const int afterFont = 4 + 4 * count + (textLayer ? pdftext::kFontObjectCount : 0);
    const int metadata = afterFont, profile = afterFont + 1;
    // The number passed is one past the highest object: two image-only pages use objects 1 to 11
    // and give 12.
    TPdfDocumentWriter writer(out, afterFont + (archive ? 2 : 0));
    if (archive) {
        writer.writeArchiveHeader();
        writer.writeArchiveInfo(1, *archive);
    } else {
        writer.writeHeader();
        writer.writeInfo(1, creation);
    }
    QList<int> kids;
    for (int i = 0; i < count; ++i)
        kids.append(4 + 4 * i);
    writer.writePageTree(2, kids);

    // Jobs are asked for in order on this thread and run on worker threads, `inFlight` at a
    // time, while this thread writes the oldest finished one.
    std::deque<std::future<TPdfEncodedPage>> pending;
    int next = 1;
    for (int i = 0; i < count; ++i) {
        // `pending` holds pages i + 1 to next - 1. Allowing at least one job, even for an
        // `inFlight` of zero or less, keeps front() below valid. With three pages and two in
        // flight, pages 1 and 2 start, page 1 is written, then page 3 starts.
        while (next <= count && int(pending.size()) < std::max(1, inFlight)) {
            TPdfPageJob job = jobs(next);
            if (!job)
                throw EPdfError(QStringLiteral("No image for page %1").arg(next));
            pending.push_back(std::async(std::launch::async, std::move(job)));
            ++next;
        }
        // get() waits for the oldest page and rethrows here whatever its job threw. The futures
        // left in `pending` come from std::async, so their destructors wait for the running jobs
        // before the exception leaves this function.
        const TPdfEncodedPage encoded = pending.front().get();
        pending.pop_front();
        const int p = 4 + 4 * i;
        writer.writePageObjects(p, 2, p + 1, p + 2, p + 3, encoded, font);
    }
    if (textLayer)
        writer.writeTextFont(font);
    if (archive) {
        writer.writeMetadata(metadata, pdfarchive::xmpPacket(*archive));
        writer.writeOutputProfile(profile);
        writer.writeArchiveCatalog(3, 2, metadata, profile);
        writer.writeArchiveXrefAndTrailer(3, 1);
    } else {
        writer.writeCatalog(3, 2);
        writer.writeXrefAndTrailer(3, 1);
    }
}

// Commits only once `write` has returned; an exception from it passes the commit by.
template <typename Write> void writeFile(const QString &fileName, Write write)
{
    AtomicFile file(fileName);
    throwIfFailed(file.open());
    write(*file.device());
    throwIfFailed(file.commit());
}

} // namespace

void writeDocument(
    QIODevice &out, int count, const TPdfPageJobSource &jobs, const QDateTime &creation, bool textLayer, int inFlight)
{
    writePages(out, count, jobs, creation, textLayer, inFlight, nullptr);
}

void writeDocumentFile(const QString &fileName, int count, const TPdfPageJobSource &jobs, const QDateTime &creation,
    bool textLayer, int inFlight)
{
    writeFile(fileName, [&](QIODevice &out) { writeDocument(out, count, jobs, creation, textLayer, inFlight); });
}

void writeArchiveDocument(
    QIODevice &out, int count, const TPdfPageJobSource &jobs, const TPdfArchiveDescription &description, int inFlight)
{
    writePages(out, count, jobs, description.creation, true, inFlight, &description);
}

void writeArchiveDocumentFile(const QString &fileName, int count, const TPdfPageJobSource &jobs,
    const TPdfArchiveDescription &description, int inFlight)
{
    writeFile(fileName, [&](QIODevice &out) { writeArchiveDocument(out, count, jobs, description, inFlight); });
}

} // namespace pdfwriting

QDateTime TPdfGraphic::now() const
{
    return m_clock ? m_clock() : appClock().now();
}

void TPdfGraphic::report(int percent)
{
    // The writing methods that report set m_lastPercent back to -1 first, so their opening 0 gets
    // through; a percentage equal to the last one is dropped.
    if (m_progress && percent != m_lastPercent) {
        m_lastPercent = percent;
        m_progress(percent);
    }
}

void TPdfGraphic::SaveToStream(QIODevice &Stream)
{
    m_lastPercent = -1;
    report(0);
    // Encoding comes before the first byte is written, so a failure in it leaves the stream
    // untouched.
    const TPdfEncodedPage page = pdfpage::encode(*this);
    report(90);
    // The writer counts offsets from its own first byte, so a document that starts after other
    // data in the stream gets the same offsets as one written at position 0.
    TPdfDocumentWriter writer(Stream, 8);
    // Objects: 1 information, 2 page tree, 3 page, 4 resources, 5 catalog, 6 contents, 7 image.
    // They need not be written in number order, as a PDF reader finds them through the
    // cross-reference table.
    writer.writeHeader();
    writer.writeInfo(1, now());
    writer.writePageTree(2, { 3 });
    writer.writePage(3, 2, 4, 6, page.pointWidth, page.pointHeight);
    writer.writeResources(4, 7);
    writer.writeImage(7, page.pixelWidth, page.pixelHeight, page.grey, page.jpeg.constData(), page.jpeg.size());
    writer.writeContents(6, 7, page.pointWidth, page.pointHeight);
    writer.writeCatalog(5, 2);
    writer.writeXrefAndTrailer(5, 1);
    report(100);
}

void TPdfGraphic::MultiSaveToStream(QIODevice &Stream, int ImageCount, const TGetGraphicMethod &OnGetGraphic)
{
    if (ImageCount < 0)
        throw EPdfError(QStringLiteral("Invalid page count %1").arg(ImageCount));
    // writePages cannot catch this one: the lambda passed to it below is never empty, whatever
    // OnGetGraphic is.
    if (ImageCount > 0 && !OnGetGraphic)
        throw EPdfError(QStringLiteral("No page source"));
    pdfwriting::writeDocument(
        Stream, ImageCount,
        [&](int pageNumber) -> TPdfPageJob {
            bool freeGraphic = false;
            TDibGraphic *graphic = OnGetGraphic(pageNumber, freeGraphic);
            if (!graphic)
                throw EPdfError(QStringLiteral("No image for page %1").arg(pageNumber));
            static_cast<TDibGraphic &>(*this) = *graphic; // shares the pixels
            if (freeGraphic)
                delete graphic;
            // The job carries its own TDibGraphic, because the next call of this lambda replaces
            // the image in *this while a worker may still be encoding.
            return [page = TDibGraphic(*this)] { return pdfpage::encode(page); };
        },
        now(), false);
}

void TPdfGraphic::MultiSaveToFile(const QString &FileName, int ImageCount, const TGetGraphicMethod &OnGetGraphic)
{
    AtomicFile file(FileName);
    throwIfFailed(file.open());
    MultiSaveToStream(*file.device(), ImageCount, OnGetGraphic);
    throwIfFailed(file.commit());
}

int TPdfGraphic::GetImageCount(QIODevice &Stream)
{
    StreamBytes bytes(Stream, Stream.pos());
    TPDFParser parser(bytes.view());
    parser.parse();
    return int(parser.pages().size());
}

void TPdfGraphic::SingleLoadFromStream(QIODevice &Stream, int ImageToLoad)
{
    StreamBytes bytes(Stream, Stream.pos());
    TPDFParser parser(bytes.view());
    parser.setMaxPixels(m_maxPixels);
    parser.parse();
    // A page number outside the document, zero and negatives included, ends here without an error.
    if (ImageToLoad < 1 || ImageToLoad > parser.pages().size())
        return;
    const TPDFPage &page = parser.pages()[ImageToLoad - 1];
    // Built in a local first: a decoding error or an empty page box throws before this image is
    // replaced. Each axis gets its resolution from its own side of the box.
    TDibGraphic image = pdfimage::decode(parser.pageImage(ImageToLoad - 1), m_maxPixels);
    image.setDotsPerInch(
        dotsPerInchFromBox(image.Width(), page.x2 - page.x1), dotsPerInchFromBox(image.Height(), page.y2 - page.y1));
    static_cast<TDibGraphic &>(*this) = image;
}

void TPdfGraphic::AppendToStream(QIODevice &Stream)
{
    m_lastPercent = -1;
    QBuffer built;
    built.open(QIODevice::WriteOnly);
    {
        // The inner block ends any mapping before the stream it belongs to is written and resized.
        StreamBytes bytes(Stream, 0);
        pdfappend::appendPage(
            bytes.view(), *this, built, now(), [this](int p) { report(p); }, m_maxPixels);
    }
    const QByteArray &doc = built.data();
    if (!Stream.seek(0) || Stream.write(doc) != doc.size())
        throw EPdfError(QStringLiteral("Stream write error: %1").arg(Stream.errorString()));
    // A document shorter than the old one would leave old bytes after its end, so a file is cut to
    // the new length.
    if (auto *file = qobject_cast<QFileDevice *>(&Stream)) {
        if (!file->resize(doc.size()))
            throw EPdfError(QStringLiteral("Stream write error: %1").arg(file->errorString()));
    }
}

void TPdfGraphic::AppendToFile(const QString &FileName)
{
    m_lastPercent = -1;
    QFile source(FileName);
    if (!source.open(QIODevice::ReadOnly))
        throw EPdfFileError(
            fail(QFileInfo::exists(FileName) ? FailureKind::AccessDenied : FailureKind::NotFound,
                QStringLiteral("Impossible d'ouvrir le fichier \"%1\" : %2").arg(FileName, source.errorString())),
            EPdfError::ForUser);
    AtomicFile target(FileName);
    throwIfFailed(target.open());
    {
        // The mapping ends with this block and the source is closed after it, both before the
        // commit: Windows, for one, does not replace a file that is still mapped.
        StreamBytes bytes(source, 0);
        try {
            pdfappend::appendPage(
                bytes.view(), *this, *target.device(), now(), [this](int p) { report(p); }, m_maxPixels);
        } catch (const EPdfError &e) {
            // A write the new file refused is no fault of the document's.
            const auto *written = qobject_cast<const QFileDevice *>(target.device());
            // The device's error state tells a failed write from an unreadable document, so that
            // AppendImageToPdfFile reports WriteFailed and not Damaged.
            if (written && written->error() != QFileDevice::NoError)
                throw EPdfFileError(fail(FailureKind::WriteFailed, e.message()), e.kind());
            throw;
        }
    }
    source.close();
    throwIfFailed(target.commit());
}

Outcome WritePdfImage(const TDibGraphic &image, QIODevice &device, const TImageProgress &progress)
{
    try {
        TPdfGraphic pdf(image);
        bool cancelled = false;
        if (progress)
            pdf.setOnReadWriteProgress([&](int p) {
                // A refusal is only remembered: SaveToStream runs to its end, and Cancelled is
                // returned with the document already in the device. `progress` is not called again
                // after it.
                if (!cancelled && !progress(p))
                    cancelled = true;
            });
        pdf.SaveToStream(device);
        if (cancelled)
            return fail(FailureKind::Cancelled);
        return Done {};
    } catch (const EPdfError &e) {
        return fail(FailureKind::WriteFailed, e.message());
    } catch (const std::bad_alloc &e) {
        return fail(FailureKind::OutOfMemory, QString::fromLocal8Bit(e.what()));
    } catch (const std::exception &e) {
        return fail(FailureKind::WriteFailed, QString::fromLocal8Bit(e.what()));
    }
}

void RegisterPdfImageWriter()
{
    if (!ImageWriterRegistry::isRegistered(QStringLiteral("PDF")))
        ImageWriterRegistry::registerWriter(QStringLiteral("PDF"), WritePdfImage);
}

Outcome AppendImageToPdfFile(const TDibGraphic &image, const QString &path, const TReadWriteProgress &progress)
{
    try {
        TPdfGraphic pdf(image);
        pdf.setOnReadWriteProgress(progress);
        pdf.AppendToFile(path);
        return Done {};
    } catch (const EPdfFileError &e) {
        return fail(e.failureKind(), e.userMessage());
    } catch (const EPdfError &e) {
        // File steps were caught above, so what is left is put down to the document, unless the
        // image to append is empty.
        return fail(image.isNull() ? FailureKind::Internal : FailureKind::Damaged, e.userMessage());
    } catch (const std::bad_alloc &e) {
        return fail(FailureKind::OutOfMemory, QString::fromLocal8Bit(e.what()));
    } catch (const std::exception &e) {
        return fail(FailureKind::Internal, QString::fromLocal8Bit(e.what()));
    }
}
