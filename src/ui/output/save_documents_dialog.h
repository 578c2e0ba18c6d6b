#pragma once

#include "ui/output/document_list_dialog.h"

class DocumentWorkspace;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// "Sauvegarder les documents": saves several open documents, each into a file of its own in
// one folder, under a common name followed by a running counter, in one chosen format.
class SaveDocumentsDialog : public TDocumentListDialog
{
    Q_OBJECT
public:
    explicit SaveDocumentsDialog(DocumentWorkspace &workspace, QWidget *parent = nullptr);

    // Preparation over the candidate documents, the topmost first; they are listed from the
    // bottom of the z-order (the active document last): true when the dialog may be shown, false
    // after the error box.
    bool Prepare(const QList<Document *> &documents);

    QLineEdit *folderEdit() const { return m_folder; }
    QLineEdit *nameEdit() const { return m_name; }
    QComboBox *formatBox() const { return m_format; }
    QSpinBox *startEdit() const { return m_start; }
    QCheckBox *closeAfterBox() const { return m_closeAfter; }

private:
    void checkValidity(bool &valid);
    void validate();
    void chooseFolder();

    QLineEdit *m_folder;
    QLineEdit *m_name;
    QComboBox *m_format;
    QSpinBox *m_start;
    QCheckBox *m_closeAfter;
};

// "Sauvegarder..." of a document window's export menu.
void SaveDocumentsCommand(DocumentWorkspace &workspace, QWidget *parent);
