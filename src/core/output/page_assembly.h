#pragma once

// Writing several page images into one PDF file in a single pass.

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/pdf/pdf_graphic.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

// Pages to assemble: a label ("Page %d") and the page, in page order.
using TConcatPageList = QList<QPair<QString, TDibGraphic>>;

// Page source of the multi-page writer over a page list: page `ImageNo` is the list's entry
// `ImageNo` - 1. The writer gets its own handle on the page (the pixels are shared, not copied)
// and frees it once written; the list keeps its entries, so the pages are still there when the
// write fails or is stopped.
class TMyGetPageToConcatener
{
public:
    explicit TMyGetPageToConcatener(const TConcatPageList &pages)
        : FPages(pages)
    {
    }

    TDibGraphic *GetPage(int ImageNo, bool &FreeGraphic);
    // GetPage in the writer's callback shape; valid while this object lives.
    TGetGraphicMethod method();

private:
    const TConcatPageList &FPages;
};

// Called with the number (from 1) of each page as the writer takes it; returning false stops the
// write.
using TPageStartedFn = std::function<bool(int pageNumber)>;

// Writes `count` pages from `source` into a new PDF at `fileName` in one pass. The file is
// replaced only when the whole document was written: a failure or a stop leaves what was there
// (or no file). Cancelled when stopped by `onPage`; otherwise the failure (WriteFailed,
// OutOfMemory, Internal for no page at all) with the text for the user as its detail.
Outcome WritePagesToPdf(const QString &fileName, int count, const TGetGraphicMethod &source,
    const TPageStartedFn &onPage, const TPdfClock &clock = {});

// The same over a list of pages.
Outcome WritePagesToPdf(
    const QString &fileName, const TConcatPageList &pages, const TPageStartedFn &onPage, const TPdfClock &clock = {});

// A page of a searchable document: the image, and its words when an earlier recognition of these
// very pixels gave them (otherwise they are recognised while writing).
struct TSearchablePage {
    TDibGraphic page;
    std::optional<TRecognizedWords> words;
};

// Writes `pages` into a new PDF at `fileName` with an invisible text layer of each page's words,
// recognised in French where not given, two pages at a time (one engine on each core). It is the
// document a user mails and keeps: black-and-white pages, and grey pages of black text on white,
// are stored as lossless 1-bit images (pdfpage::encodeSearchable), the others as JPEG, and the
// file is an archival PDF titled after the file's name (pdfwriting::writeArchiveDocument). The file
// is replaced only when the whole document was written. `progress` (any thread, one call at a
// time) gets the share of the work done, 0..100; returning false stops. Fails as WritePagesToPdf.
Outcome WriteSearchablePdf(const QString &fileName, const QList<TSearchablePage> &pages,
    const std::function<bool(int percent)> &progress, const TPdfClock &clock = {});
