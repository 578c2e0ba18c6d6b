#pragma once

// The cleaning a scan applies to each page it acquires, before the page opens or is written: the
// page straightened, its border trimmed, turned upright, or left out when it is blank. The pages
// are cleaned on a thread of their own while the scanner goes on, and handed back in the order
// they came.

#include "core/cleanup/orientation_detection.h"
#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

#include <QImage>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// What is done to each scanned page; nothing by default.
struct TScanCleanup {
    bool straighten = false;
    bool trimBorders = false;
    bool removeBlankPages = false;
    bool upright = false;

    bool any() const { return straighten || trimBorders || removeBlankPages || upright; }
};

// One page after its cleaning.
struct TCleanedPage {
    TDibGraphic page; // the page cleaned; the page as scanned when it was found blank
    bool blank = false; // found blank (only when blank pages are removed): the scan leaves it out
    // The steps that could not run (the page keeps what the others did), for the log.
    QStringList problems;
};

// Cleans one page with `cleanup`: blank pages are told first (on the page as scanned), then the
// page is trimmed, straightened and turned upright, in that order. The border goes before the
// turn: straightening fills the corners it uncovers with paper, which would break the border's
// bands along the edges; cut first, a crooked sheet loses its border but for thin slivers the
// turn takes away. A step that fails leaves the page as the step before gave it. `detector` serves the upright step
// (none: a detector of its own). Cancelled through `progress` only.
Result<TCleanedPage> CleanScannedPage(const TDibGraphic &page, const TScanCleanup &cleanup,
    TOrientationDetector *detector = nullptr, const TImageProgress &progress = {});

// The status text for `count` blank pages left out of a scan: "1 page blanche retirée", "2 pages
// blanches retirées"; empty for none.
QString removedBlankPagesText(int count);

// The cleaning of one scan run on a worker thread. Pages go in as they arrive (from any one
// thread) and come out, cleaned, in the same order. The object stops its worker when it goes:
// pages not yet cleaned are dropped.
class ScanPagePipeline
{
public:
    explicit ScanPagePipeline(const TScanCleanup &cleanup);
    ~ScanPagePipeline();
    ScanPagePipeline(const ScanPagePipeline &) = delete;
    ScanPagePipeline &operator=(const ScanPagePipeline &) = delete;

    const TScanCleanup &cleanup() const { return m_cleanup; }

    // Queues a page for cleaning.
    void submit(const TDibGraphic &page);
    // Queues a page as the scanning source delivers it; it is made into a page (at the image's
    // own resolution) on the worker, as the acquisition makes it.
    void submit(const QImage &image);
    // Pages queued so far.
    int submitted() const;

    // The next page in the order queued, once it is cleaned (waits for it). NotFound when every
    // page queued has been taken.
    Result<TCleanedPage> takeNext();

private:
    struct Job {
        TDibGraphic page;
        QImage image;
    };
    void run();

    TScanCleanup m_cleanup;
    std::unique_ptr<TOrientationDetector> m_detector;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_waiting;
    std::deque<TCleanedPage> m_done;
    int m_submitted = 0;
    int m_taken = 0;
    bool m_stop = false;
    std::thread m_worker;
};
