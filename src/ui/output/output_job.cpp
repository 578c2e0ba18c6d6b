/*
 * Takes a set of pages, writes them on a background task and brings progress and outcome back to
 * the caller. A caller first fills the pages with gather() or setPages(), then calls
 * writeOneFile() or writeFilePerPage(), which copy the pages into the work. Both end in start(),
 * which keeps m_task set while the write lasts; running(), cancel() and waitForEnd() all go by
 * that pointer. Of the job's own members the worker shares just the atomic count of files written.
 */
#include "ui/output/output_job.h"

#include "core/common/app_environment.h"
#include "core/common/progress_gauge.h"
#include "core/imaging/image_writer_registry.h"
#include "core/output/output_files.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/shared_look.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

OutputJob::OutputJob(QObject *parent)
    : QObject(parent)
    , m_ownsGauge(true)
{
}

OutputJob::OutputJob(ProgressGauge *gauge, QObject *parent)
    : QObject(parent)
    , m_ownsGauge(false)
    , m_gauge(gauge)
{
}

// The task is a child object, but the base class would delete it only after the gauge and the
// other members are gone, so it is deleted here first.
OutputJob::~OutputJob()
{
    // The task's own destructor stops the work and waits for it; its hand-over does not run.
    delete m_task;
}

void OutputJob::gather(const QList<OutputSource> &sources, OutputKind kind)
{
    m_kind = kind;
    m_pages.clear();
    m_selected = int(sources.size());
    const bool withWords = outputNeedsOcr(m_kind);
    // Here t counts positions, not pages: with three sources and the second one closed, the pages
    // are numbered 1 and 3, selected() is 3 and missing(2) is true.
    for (int t = 1; t <= m_selected; ++t) {
        const OutputSource &source = sources[t - 1];
        if (!source.document)
            continue;
        m_pages.append({ t, source.caption, source.document->page(),
            withWords ? source.document->recognizedWords() : std::nullopt });
    }
}

void OutputJob::setPages(const TConcatPageList &pages, OutputKind kind)
{
    m_kind = kind;
    m_pages.clear();
    m_selected = int(pages.size());
    for (int i = 0; i < m_selected; ++i)
        m_pages.append({ i + 1, pages[i].first, pages[i].second, std::nullopt });
}

// Also true for a number outside 1..selected(), as no page carries it.
bool OutputJob::missing(int number) const
{
    return std::none_of(m_pages.cbegin(), m_pages.cend(), [number](const Page &p) { return p.number == number; });
}

void OutputJob::writeLog(const QString &fileName) const
{
    const AppEnvironment *general = appEnvironment();
    // The log only records the run: a log that cannot be written does not stop the output.
    (void)output::WriteOutputLog(general ? general->LogDir() : QString(), fileName, m_log);
}

void OutputJob::showGauge(const QString &title, const QString &operation)
{
    // A gauge of the job's own is made once and reused until closeGauge() drops it. When none
    // could be made, the gauge calls do nothing.
    if (m_ownsGauge && !m_ownGauge) {
        m_ownGauge = createProgressGauge();
        if (m_ownGauge && sharedLook().GaugeDefaultColor != clNone)
            m_ownGauge->SetBusyColor(sharedLook().GaugeDefaultColor);
        m_gauge = m_ownGauge.get();
    }
    if (!m_gauge)
        return;
    m_gauge->SetTitle(title);
    m_gauge->Show(operation, true);
}

void OutputJob::updateGauge(const QString &operation, const QString &text1, int value, const QString &text2)
{
    // Clamped before the narrowing, so that 40000 shows as 100 and does not wrap in 16 bits.
    if (m_gauge)
        m_gauge->Update(operation, text1, text2, qint16(std::clamp(value, 0, 100)));
}

void OutputJob::closeGauge()
{
    if (!m_gauge)
        return;
    m_gauge->Close();
    // A borrowed gauge keeps its pointer and can be shown again; an owned one is released, and the
    // next showGauge() makes another.
    if (m_ownsGauge) {
        m_gauge = nullptr;
        m_ownGauge.reset();
    }
}

// To be called only when no write is running, since m_task holds a single task.
void OutputJob::start(BackgroundTask::Work work, const Progress &progress, const Finished &finished)
{
    auto *task = new BackgroundTask(this);
    m_task = task;
    connect(task, &BackgroundTask::progressChanged, this, [this, progress](int value) {
        // The gauge lets pending events run while it repaints: the hand-over below waits for it.
        ++m_inProgress;
        if (progress)
            progress(value);
        --m_inProgress;
    });
    // The function refers to itself weakly, because a strong reference would be a cycle and never
    // be freed. The connection below keeps it alive, and so does each queued retry.
    auto deliver = std::make_shared<std::function<void()>>();
    *deliver = [this, task, finished, again = std::weak_ptr(deliver)] {
        // The end can arrive while a progress call is still repainting the gauge. It is then put
        // back in the event queue until the counter is 0, so the caller gets its outcome after the
        // last progress call has returned.
        if (m_inProgress > 0) {
            if (auto retry = again.lock())
                QTimer::singleShot(0, this, [retry] { (*retry)(); });
            return;
        }
        const Outcome outcome = task->outcome();
        // Cleared before the hand-over, so running() is already false there and the dialog may
        // close. The task is deleted later because this runs from its own signal. The hand-over
        // must not destroy the job, as ended() is emitted after it.
        m_task = nullptr;
        task->deleteLater();
        if (finished)
            finished(outcome);
        Q_EMIT ended();
    };
    connect(task, &BackgroundTask::finished, this, [deliver] { (*deliver)(); });
    task->start(std::move(work));
}

void OutputJob::writeOneFile(const QString &fileName, const Progress &progress, const Finished &finished)
{
    if (outputNeedsOcr(m_kind)) {
        QList<TSearchablePage> pages;
        for (const Page &p : std::as_const(m_pages))
            pages.append({ p.image, p.words });
        start([pages, fileName](
                  BackgroundTask::Control &control) { return WriteSearchablePdf(fileName, pages, control.progress()); },
            progress, finished);
        return;
    }
    TConcatPageList pages;
    for (const Page &p : std::as_const(m_pages))
        pages.append({ p.caption, p.image });
    start(
        [pages, fileName](BackgroundTask::Control &control) {
            return WritePagesToPdf(fileName, pages, [&control](int page) { return control.report(page); });
        },
        progress, finished);
}

void OutputJob::writeFilePerPage(
    const std::function<QString(const Page &)> &fileNameOf, const Progress &progress, const Finished &finished)
{
    // The names are worked out before the work starts, on the caller's thread, so `fileNameOf`
    // needs no locking.
    m_fileNames.clear();
    for (const Page &p : std::as_const(m_pages))
        m_fileNames.append(fileNameOf(p));
    *m_written = 0;
    start(
        [pages = m_pages, names = m_fileNames, written = m_written, searchable = outputNeedsOcr(m_kind)](
            BackgroundTask::Control &control) -> Outcome {
            for (qsizetype i = 0; i < pages.size(); ++i) {
                const Page &page = pages[i];
                if (!control.report(page.number))
                    return fail(FailureKind::Cancelled);
                // The first failure ends the run and leaves the earlier files in place. If the
                // second of three pages fails, the count stays at 1 and only the first name stands
                // for a written file.
                if (Outcome saved = searchable
                        ? WriteSearchablePdf(names[i], { TSearchablePage { page.image, page.words } },
                            [&control](int) { return !control.stopRequested(); })
                        : SaveImageToFile(page.image, names[i]);
                    !saved)
                    return saved;
                ++*written;
            }
            return {};
        },
        progress, finished);
}

void OutputJob::cancel()
{
    if (m_task)
        m_task->cancel();
}

void OutputJob::waitForEnd()
{
    if (!m_task)
        return;
    QEventLoop loop;
    // A quit() that came before exec() would be lost; queued, it is delivered by the loop itself.
    connect(this, &OutputJob::ended, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

TxxResult OutputJob::resultOf(const Outcome &outcome)
{
    // A stop is Cancelled, which is xxresKO.
    return outcome.legacyResult();
}

// The stop is tested first, so it is logged without an error box. The gauge is left open for the
// caller to close.
void OutputJob::recordEnd(const Outcome &outcome, const QString &failureTitle)
{
    if (outcome.cancelled()) {
        log(QStringLiteral("Traitement interrompu par l'utilisateur"));
    } else if (!outcome.ok()) {
        ShowTaskMessage(tmkError, failureTitle, outcome.detail());
        log(outcome.detail());
    }
    updateGauge(QStringLiteral("Traitement terminé."), QString(), 100, QString());
}
