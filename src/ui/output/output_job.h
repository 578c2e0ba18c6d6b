#pragma once

// One output of several pages, as the assembly dialog, the block save dialog and the block scan
// run it: the pages taken from the documents selected (with the words recognised on them when
// the kind needs them), the gauge, the log, the write on a worker thread and how it ended. Each
// caller says what it writes and words its own messages; the job does the rest alike for all.

#include "core/common/background_task.h"
#include "core/common/recognized_word.h"
#include "core/documents/document.h"
#include "core/imaging/dib_graphic.h"
#include "core/output/output_kind.h"
#include "core/output/page_assembly.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ProgressGauge;

// A document picked for an output, under the caption its list showed.
struct OutputSource {
    QString caption;
    QPointer<Document> document;
};

class OutputJob : public QObject
{
    Q_OBJECT
public:
    struct Page {
        int number = 0; // position in the selection, from 1
        QString caption;
        TDibGraphic image;
        // For a kind that needs them: the words of an earlier recognition of the page as it is.
        std::optional<TRecognizedWords> words;
    };
    using Progress = std::function<void(int value)>;
    using Finished = std::function<void(const Outcome &outcome)>;

    // A job with a gauge of its own, made by the program's gauge maker (in the shared look's busy
    // colour) when it is first shown.
    explicit OutputJob(QObject *parent = nullptr);
    // A job that shows `gauge` (not owned); none when null.
    explicit OutputJob(ProgressGauge *gauge, QObject *parent = nullptr);
    // A write still running is stopped and waited for; its `finished` does not run.
    ~OutputJob() override;

    OutputKind kind() const { return m_kind; }

    // Takes, to write them as `kind`, the pages of the documents still open, as they are now, in
    // order; a document gone meanwhile gives none, its position kept (see missing()).
    void gather(const QList<OutputSource> &sources, OutputKind kind);
    // Takes pages that are no documents (a block scan's), numbered from 1, to write them as `kind`.
    void setPages(const TConcatPageList &pages, OutputKind kind);
    const QList<Page> &pages() const { return m_pages; }
    // The positions of the selection, whether they gave a page or not.
    int selected() const { return m_selected; }
    // The position `number` (from 1) of the selection gave no page.
    bool missing(int number) const;

    // The log, written over `fileName` in the log folder at the end of the run.
    void log(const QString &line) { m_log << line; }
    const QStringList &logLines() const { return m_log; }
    void writeLog(const QString &fileName) const;

    // The gauge, shown with its progress; `value` is kept within 0..100 and "-" leaves a text as
    // it was.
    void showGauge(const QString &title, const QString &operation);
    void updateGauge(const QString &operation, const QString &text1, int value, const QString &text2);
    void closeGauge();

    // The write, on a worker thread. `progress` receives each value reported, on this thread;
    // `finished` receives the outcome once the work has ended and no progress call is under way
    // (the gauge lets pending events run while it repaints).
    //
    // Every page into one PDF file: a searchable one when the kind needs OCR (the values are then
    // percentages of the recognition and the writing together), else a plain one in one pass
    // (each value is the index in pages(), from 1, of the page it starts).
    void writeOneFile(const QString &fileName, const Progress &progress, const Finished &finished);
    // Each page into a file of its own named by `fileNameOf`, one after the other (each value is
    // the number of the page about to be written); a searchable page is recognised unless its
    // words are known, and a stop ends the recognition at its next word.
    void writeFilePerPage(
        const std::function<QString(const Page &)> &fileNameOf, const Progress &progress, const Finished &finished);
    // The files of writeFilePerPage, in page order, and how many of them were written.
    const QStringList &fileNames() const { return m_fileNames; }
    int filesWritten() const { return m_written->load(); }

    bool running() const { return m_task != nullptr; }
    // Asks the write to stop; it ends through its `finished`.
    void cancel();
    // Runs the event loop, the user's input held back, until the write has ended: the windows
    // keep repainting, and nothing can start under it.
    void waitForEnd();

    // What a run gives its caller: xxresKO when it was stopped, otherwise the write's result.
    static TxxResult resultOf(const Outcome &outcome);
    // The end of a run as the dialogs tell it: the stop logged, or the failure shown under
    // `failureTitle` with the error as its text and logged; then the gauge at "Traitement
    // terminé.". Nothing more for a write that succeeded.
    void recordEnd(const Outcome &outcome, const QString &failureTitle);

Q_SIGNALS:
    // The write has ended and its `finished` has run.
    void ended();

private:
    void start(BackgroundTask::Work work, const Progress &progress, const Finished &finished);

    OutputKind m_kind = OutputKind::Pdf;
    bool m_ownsGauge;
    ProgressGauge *m_gauge = nullptr;
    std::unique_ptr<ProgressGauge> m_ownGauge;
    QList<Page> m_pages;
    int m_selected = 0;
    QStringList m_log;
    QStringList m_fileNames;
    std::shared_ptr<std::atomic<int>> m_written = std::make_shared<std::atomic<int>>(0);
    BackgroundTask *m_task = nullptr;
    int m_inProgress = 0;
};
