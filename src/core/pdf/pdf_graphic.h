#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"
#include "core/pdf/pdf_archive_metadata.h"
#include "core/pdf/pdf_page_encoder.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <functional>

// Page callback of multi-page writing: returns page `ImageNo` (1-based) and says through
// `FreeGraphic` whether the writer destroys the returned image once it has copied it (it must
// then have been made with `new TDibGraphic`). Throwing EPdfError stops the document.
using TGetGraphicMethod = std::function<TDibGraphic *(int ImageNo, bool &FreeGraphic)>;

// Clock for "/CreationDate" (local time).
using TPdfClock = std::function<QDateTime()>;

// Percentage of a read or write (0..100).
using TReadWriteProgress = std::function<void(int percent)>;

// Work that gives one page made ready for the writer; it runs on a worker thread.
using TPdfPageJob = std::function<TPdfEncodedPage()>;

// Gives the work of page `pageNumber` (1-based); called in page order on the writing thread.
using TPdfPageJobSource = std::function<TPdfPageJob(int pageNumber)>;

namespace pdfwriting {

// Writes a document of `count` pages in this program's multi-page layout: up to `inFlight` page
// jobs run at once on worker threads while this thread writes the oldest finished page, so the
// bytes are those of a sequential run. With `textLayer`, pages that hold recognised words get
// their invisible text layer, and the font it uses is written after the pages; without, the
// document is the image-only one. Errors are thrown as EPdfError (and a job's own exceptions
// pass through).
void writeDocument(QIODevice &out, int count, const TPdfPageJobSource &jobs, const QDateTime &creation, bool textLayer,
    int inFlight = 2);

// The same into a file, which is replaced only when the whole document was written.
void writeDocumentFile(const QString &fileName, int count, const TPdfPageJobSource &jobs, const QDateTime &creation,
    bool textLayer, int inFlight = 2);

// The archival form of a searchable document: the pages as `jobs` make them (see
// pdfpage::encodeSearchable), each with the invisible text layer of its words and the embedded
// font, the document information and XMP metadata of `description`, an sRGB output intent and a
// document identifier; no encryption, and nothing outside the file.
void writeArchiveDocument(QIODevice &out, int count, const TPdfPageJobSource &jobs,
    const TPdfArchiveDescription &description, int inFlight = 2);

// The same into a file, which is replaced only when the whole document was written.
void writeArchiveDocumentFile(const QString &fileName, int count, const TPdfPageJobSource &jobs,
    const TPdfArchiveDescription &description, int inFlight = 2);

} // namespace pdfwriting

// The PDF page-image class: an image of the model that writes itself as an image-only PDF 1.3
// document (one JPEG picture per page, quality 80, filling the page) and reads page images back
// from such documents. Errors are thrown as EPdfError.
class TPdfGraphic : public TDibGraphic
{
public:
    TPdfGraphic() = default;
    explicit TPdfGraphic(const TDibGraphic &image)
        : TDibGraphic(image)
    {
    }

    static QString PrimaryFileExt() { return QStringLiteral("pdf"); }

    // One-page document of this image, starting at the stream's current position.
    void SaveToStream(QIODevice &Stream);

    // Document of `ImageCount` pages fetched in order through `OnGetGraphic`. Pages are encoded
    // on a second core while earlier ones are written; the bytes are those of a sequential run.
    // Afterwards this object holds the last page.
    void MultiSaveToStream(QIODevice &Stream, int ImageCount, const TGetGraphicMethod &OnGetGraphic);

    // Same into a file, which is replaced only when the whole document was written.
    void MultiSaveToFile(const QString &FileName, int ImageCount, const TGetGraphicMethod &OnGetGraphic);

    // Number of pages of the PDF held in `Stream` (read from its current position).
    int GetImageCount(QIODevice &Stream);

    // Loads the first image of page `ImageToLoad` (1-based) with the resolution given by the
    // page's media box. A page number above the page count leaves this image unchanged.
    void SingleLoadFromStream(QIODevice &Stream, int ImageToLoad);

    // Rewrites the PDF held in `Stream` (from position 0) with this image as a new last page.
    // The new document is built completely before the stream is touched. A document of JPEG
    // pages alone is rewritten in this program's layout, each JPEG carried byte for byte; any
    // other gets the page added by the PDF library with every earlier stream kept as it is.
    void AppendToStream(QIODevice &Stream);

    // The safe form for files: the new document is written beside `FileName` and replaces it in
    // one step; on any error the file stays byte for byte as it was.
    void AppendToFile(const QString &FileName);

    // Clock of "/CreationDate"; without one the process-wide clock (appClock) is read.
    void setClock(TPdfClock clock) { m_clock = std::move(clock); }

    void setOnReadWriteProgress(TReadWriteProgress progress) { m_progress = std::move(progress); }

    // Largest page image the reader decodes, in pixels.
    void setMaxPixels(qint64 pixels) { m_maxPixels = pixels; }

private:
    QDateTime now() const;
    void report(int percent);

    TPdfClock m_clock;
    TReadWriteProgress m_progress;
    int m_lastPercent = -1;
    qint64 m_maxPixels = 400'000'000;
};

// Writer entry for the image model's registry: SaveToStream of a copy of `image`. Fails with
// Cancelled through `progress`, OutOfMemory, or WriteFailed with the writer's text.
Outcome WritePdfImage(const TDibGraphic &image, QIODevice &device, const TImageProgress &progress);

// Registers the ".PDF" writer in the image model's registry, unless one is there already.
void RegisterPdfImageWriter();

// Appends `image` as a last page to the PDF file `path` (atomic, see AppendToFile). The detail of a
// failure is the text for the user: a French sentence, followed by the reader's own text when it
// has one. The kinds: NotFound or AccessDenied (the file, or the folder for the new one, cannot be
// opened), WriteFailed (the new file could not be written or put in place), Damaged (the document
// cannot be read or taken), Internal (an empty image, or an unexpected error), OutOfMemory.
Outcome AppendImageToPdfFile(const TDibGraphic &image, const QString &path, const TReadWriteProgress &progress = {});
