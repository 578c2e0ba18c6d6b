#pragma once

#include "core/common/background_task.h"
#include "core/documents/document.h"
#include "ui/dialogs/editing_dialog.h"

#include <QList>
#include <QPointer>

#include <functional>

class QHBoxLayout;
class QListWidget;
class QToolButton;
class QVBoxLayout;
class DocumentWorkspace;

// The common part of the dialogs that treat several open documents: the check list of the
// documents (LB_PAGES) with its column of list buttons, and the run of the treatment as a
// background task while the dialog stays modal and the gauge moves. The documents' windows are
// brought forward or closed through their workspace.
class TDocumentListDialog : public EditingDialog
{
    Q_OBJECT
public:
    struct Entry {
        QString caption;
        QPointer<Document> document;
    };

    QListWidget *pages() const { return m_list; }
    // Adds an unchecked item for the document, text = its caption.
    void addDocument(Document *document);
    int checkedCount() const;
    // The checked items in list order.
    QList<Entry> checkedEntries() const;
    // The document of item `row` (null when it was closed meanwhile).
    Document *documentAt(int row) const;

    // List commands.
    void moveSelected(int delta);
    void checkAll();
    void invertOrder();
    void focusSelected();

    // A treatment is running.
    bool isRunning() const { return m_task != nullptr; }
    // Asks the running treatment to stop (it ends through its usual hand-over).
    void cancelRun();

Q_SIGNALS:
    // A validation has ended (xxresOK done, xxresKO stopped before or during the run,
    // xxresERROR failed); emitted after the dialog was closed on success.
    void runEnded(TxxResult result);

protected:
    TDocumentListDialog(DocumentWorkspace &workspace, const QString &formName, const QString &caption,
        const QSize &clientSize, bool withOrderButtons, QWidget *parent);
    ~TDocumentListDialog() override;

    // The right-hand column (to add more buttons) and the panel below the list.
    QVBoxLayout *buttonColumn() const { return m_column; }
    QWidget *bottomPanel() const { return m_bottom; }

    // Runs `work` on a worker thread. Each value it reports reaches `progress` on this thread (the
    // gauge may be updated there); `finished` gets the outcome once the work has ended. The
    // dialog refuses to close meanwhile: its close button asks the work to stop instead.
    void startRun(BackgroundTask::Work work, const std::function<void(int value)> &progress,
        const std::function<void(const BackgroundTask::Outcome &)> &finished);

    // Marks the documents as saved; when `close`, closes each one through its own close question.
    void markSavedAndClose(const QList<Entry> &entries, bool close) const;

    // Writes the lines to the log folder under `fileName`.
    static void writeLog(const QString &fileName, const QStringList &lines);

    bool formCloseQuery() override;

private:
    QToolButton *addListButton(const QString &name, const QString &hint, const QIcon &icon);
    void setControlsEnabled(bool enabled);

    QListWidget *m_list;
    QVBoxLayout *m_column;
    QWidget *m_bottom;
    DocumentWorkspace &m_workspace;
    QList<QPointer<Document>> m_documents; // by the index stored in each item
    BackgroundTask *m_task = nullptr;
    int m_inProgress = 0;
};
