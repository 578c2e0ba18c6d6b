#pragma once

#include "ui/output/document_list_dialog.h"

class DocumentWorkspace;
class QCheckBox;

// "Concaténer les documents": picks, among the open documents of the workspace, those that
// become the pages of a new PDF file and their order, and writes the file in one pass.
class AssembleDialog : public TDocumentListDialog
{
    Q_OBJECT
public:
    explicit AssembleDialog(DocumentWorkspace &workspace, QWidget *parent = nullptr);

    // Preparation over the candidate documents, the topmost first: 1 when the dialog may be
    // shown, 0 after the "not enough documents" error.
    int Prepare(const QList<Document *> &documents);

    QCheckBox *closeAfterBox() const { return m_closeAfter; }
    QCheckBox *openInViewerBox() const { return m_openInViewer; }
    // The file of the last validation that got one.
    QString outputFileName() const { return m_fileName; }

private:
    void checkValidity(bool &valid);
    void validate();
    void finish(OutputJob &job, const Outcome &outcome);
    void updatePage(OutputJob &job, int page);

    QCheckBox *m_closeAfter;
    QCheckBox *m_openInViewer;
    // The run in progress.
    QList<Entry> m_selection;
    QString m_fileName;
    int m_step = 0;
    int m_lastPage = 0;
};

// "Assembler...": the dialog over the open documents (nothing more than the error box when
// there are fewer than two).
void AssembleDocumentsCommand(DocumentWorkspace &workspace, QWidget *mainWindow);
