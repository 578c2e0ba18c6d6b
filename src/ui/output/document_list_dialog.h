#pragma once

#include "core/documents/document.h"
#include "ui/dialogs/editing_dialog.h"
#include "ui/output/output_job.h"

#include <QList>
#include <QPointer>

#include <memory>

class QHBoxLayout;
class QListWidget;
class QToolButton;
class QVBoxLayout;
class DocumentWorkspace;

// The common part of the dialogs that treat several open documents: the check list of the
// documents (LB_PAGES) with its column of list buttons, and the run of the treatment as an
// OutputJob while the dialog stays modal and the gauge moves. The documents' windows are brought
// forward or closed through their workspace.
class TDocumentListDialog : public EditingDialog
{
    Q_OBJECT
public:
    using Entry = OutputSource;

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
    bool isRunning() const { return m_job && m_job->running(); }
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

    // The job of a new treatment (the previous one goes): the dialog refuses to close while its
    // write runs, its close button asking the write to stop instead.
    OutputJob &newJob();
    // `finished` for the job's write: the controls are disabled until it is called.
    OutputJob::Finished whileRunning(OutputJob::Finished finished);

    // Marks the documents as saved; when `close`, closes each one through its own close question.
    void markSavedAndClose(const QList<Entry> &entries, bool close) const;

    bool formCloseQuery() override;

private:
    QToolButton *addListButton(const QString &name, const QString &hint, const QIcon &icon);
    void setControlsEnabled(bool enabled);

    QListWidget *m_list;
    QVBoxLayout *m_column;
    QWidget *m_bottom;
    DocumentWorkspace &m_workspace;
    QList<QPointer<Document>> m_documents; // by the index stored in each item
    std::unique_ptr<OutputJob> m_job;
};
