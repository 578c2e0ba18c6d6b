/*
 * Runs the chosen cleaning steps on one page, and wraps that in a queue served by a worker thread.
 * Each step's output becomes the next one's input; a failed step is noted and passed over, while a
 * cancelled one ends the page. In the pipeline, submit() fills m_waiting, run() moves each job
 * through the cleaning into m_done, and takeNext() empties that. One worker and two first-in
 * first-out queues keep the order, and m_mutex guards the queues, the counters and the stop flag.
 */
#include "core/cleanup/scan_page_cleaning.h"

#include "core/cleanup/blank_page_detection.h"
#include "core/cleanup/border_trim.h"
#include "core/cleanup/page_straightening.h"

#include <algorithm>

namespace {

// The progress of one step, within [from, to) of the whole.
TImageProgress stepProgress(const TImageProgress &progress, int from, int to)
{
    // An empty callback stays empty; wrapped, it would look set and then call nothing.
    if (!progress)
        return {};
    // For the range 40 to 70, a step's 50 becomes 55. The clamp keeps a step from reporting
    // outside its range.
    return [progress, from, to](int p) { return progress(from + (to - from) * std::clamp(p, 0, 100) / 100); };
}

// All three texts go in through one arg() call, so a percent sign in the detail is not taken for a
// place marker. Trimming drops the space left by an empty detail.
QString failureDetail(const char *step, const Failure &failure)
{
    return QStringLiteral("%1 : %2 %3")
        .arg(QString::fromLatin1(step), QString::fromLatin1(failureKindName(failure.kind)), failure.detail)
        .trimmed();
}

} // namespace

Result<TCleanedPage> CleanScannedPage(const TDibGraphic &page, const TScanCleanup &cleanup,
    TOrientationDetector *detector, const TImageProgress &progress)
{
    TCleanedPage cleaned;
    cleaned.page = page;
    if (cleanup.removeBlankPages) {
        const Result<TBlankPageVerdict> verdict = DetectBlankPage(page, stepProgress(progress, 0, 20));
        if (!verdict && verdict.cancelled())
            return verdict.failure();
        if (!verdict)
            cleaned.problems << failureDetail("blank", verdict.failure());
        else if (verdict->blank) {
            // Returns before the other steps, as the scan leaves this page out.
            cleaned.blank = true;
            return cleaned;
        }
    }
    // Each step reads the page the one before gave, into a page of its own.
    const auto step = [&](const char *name, auto &&run) -> std::optional<Failure> {
        // A fresh output for each step: what a failing step wrote is thrown away and cleaned.page
        // stays as it was.
        TDibGraphic out;
        const std::optional<Failure> failed = run(cleaned.page, out);
        if (!failed) {
            cleaned.page = std::move(out);
            return std::nullopt;
        }
        if (failed->kind == FailureKind::Cancelled)
            return failed;
        cleaned.problems << failureDetail(name, *failed);
        return std::nullopt;
    };
    // The steps return results of different types; only their failure matters here, so the skew or
    // orientation found is dropped.
    const auto failureOf = [](const auto &result) -> std::optional<Failure> {
        if (result)
            return std::nullopt;
        return result.failure();
    };
    if (cleanup.trimBorders) {
        if (auto stop = step("trim", [&](const TDibGraphic &in, TDibGraphic &out) {
                return failureOf(TrimBorders(in, out, stepProgress(progress, 20, 40)));
            }))
            return *stop;
    }
    if (cleanup.straighten) {
        if (auto stop = step("straighten", [&](const TDibGraphic &in, TDibGraphic &out) {
                return failureOf(StraightenPage(in, out, stepProgress(progress, 40, 70)));
            }))
            return *stop;
    }
    if (cleanup.upright) {
        // Declared outside the step so that it outlives the call; built only when the caller
        // brought no detector.
        std::unique_ptr<TOrientationDetector> own;
        if (!detector) {
            own = std::make_unique<TOrientationDetector>();
            detector = own.get();
        }
        if (auto stop = step("upright", [&](const TDibGraphic &in, TDibGraphic &out) {
                return failureOf(UprightPage(*detector, in, out, stepProgress(progress, 70, 100)));
            }))
            return *stop;
    }
    return cleaned;
}

QString removedBlankPagesText(int count)
{
    if (count <= 0)
        return {};
    if (count == 1)
        return QStringLiteral("1 page blanche retirée");
    return QStringLiteral("%1 pages blanches retirées").arg(count);
}

ScanPagePipeline::ScanPagePipeline(const TScanCleanup &cleanup)
    : m_cleanup(cleanup)
{
    // Must be set before the thread starts, since run() reads it without the lock.
    if (m_cleanup.upright)
        m_detector = std::make_unique<TOrientationDetector>();
    m_worker = std::thread([this] { run(); });
}

ScanPagePipeline::~ScanPagePipeline()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        m_stop = true;
        m_waiting.clear();
    }
    m_changed.notify_all();
    // The worker uses the members, so it has to end before they are destroyed.
    m_worker.join();
}

void ScanPagePipeline::submit(const TDibGraphic &page)
{
    {
        const std::lock_guard lock(m_mutex);
        m_waiting.push_back(Job { page, QImage() });
        ++m_submitted;
    }
    // The worker and takeNext() wait on the same condition variable, so all are woken and each
    // tests its own condition.
    m_changed.notify_all();
}

void ScanPagePipeline::submit(const QImage &image)
{
    {
        const std::lock_guard lock(m_mutex);
        m_waiting.push_back(Job { TDibGraphic(), image });
        ++m_submitted;
    }
    m_changed.notify_all();
}

int ScanPagePipeline::submitted() const
{
    const std::lock_guard lock(m_mutex);
    return m_submitted;
}

Result<TCleanedPage> ScanPagePipeline::takeNext()
{
    std::unique_lock lock(m_mutex);
    // Without this test, a call with nothing outstanding would wait for a page that never comes:
    // after three submitted and three taken, the fourth call fails at once.
    if (m_taken >= m_submitted)
        return fail(FailureKind::NotFound, QString::number(m_taken));
    m_changed.wait(lock, [this] { return !m_done.empty(); });
    TCleanedPage page = std::move(m_done.front());
    m_done.pop_front();
    ++m_taken;
    return page;
}

void ScanPagePipeline::run()
{
    // Stops between pages: a page being cleaned is finished first.
    const TImageProgress progress = [this](int) {
        // False once the destructor has set m_stop. It takes m_mutex, so the cleaning must be
        // called with that lock released.
        const std::lock_guard lock(m_mutex);
        return !m_stop;
    };
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
            if (m_stop)
                return;
            job = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        if (job.page.isNull() && !job.image.isNull()) {
            // As the acquisition makes its pages from what the source delivers.
            const auto dpi
                = [](int dotsPerMeter) { return quint16(std::clamp(qRound(dotsPerMeter * 0.0254), 1, 65535)); };
            // 11811 dots per metre comes to 299.9994 and rounds to 300; an unset resolution of 0
            // becomes 1.
            job.page
                = TDibGraphic::fromImage(job.image, dpi(job.image.dotsPerMeterX()), dpi(job.image.dotsPerMeterY()));
            job.image = QImage();
        }
        Result<TCleanedPage> cleaned = CleanScannedPage(job.page, m_cleanup, m_detector.get(), progress);
        // A job that fails still puts one entry in m_done, with the page uncleaned, because
        // takeNext() counts on one result for each page submitted.
        TCleanedPage out;
        if (cleaned)
            out = std::move(*cleaned);
        else if (cleaned.cancelled())
            return;
        else
            out.page = job.page;
        {
            const std::lock_guard lock(m_mutex);
            m_done.push_back(std::move(out));
        }
        m_changed.notify_all();
    }
}
