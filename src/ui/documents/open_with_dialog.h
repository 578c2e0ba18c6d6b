#pragma once

// "Ouvrir" and "Ouvrir avec..." of a document window: the document's file opened with the
// desktop's default application, or with one the user picks among those the desktop declares
// for the file's type.

#include "core/common/desktop_applications.h"
#include "ui/documents/document_workspace.h"

#include <QDialog>
#include <QList>

class QListWidget;
class DocumentWindow;

// The chooser of "Ouvrir avec...": the applications for the file's type, the first selected.
class TOpenWithDialog : public QDialog
{
    Q_OBJECT
public:
    TOpenWithDialog(const QString &file, const QList<TDesktopApplication> &applications, QWidget *parent = nullptr);
    // The chosen application; valid after the dialog was accepted.
    TDesktopApplication chosen() const;
    QListWidget *list() const { return m_list; }

private:
    QList<TDesktopApplication> m_applications;
    QListWidget *m_list;
};

// "Ouvrir": the desktop's default application on the document's file. A missing file is not
// reported; a desktop that has no application for it is ("Ouverture impossible !").
void OpenDocumentFile(DocumentWindow *window);

// "Ouvrir avec...": the chooser (through `choose`, by default the modal TOpenWithDialog; it
// returns the index of the chosen application or -1), then the application started on the file.
// No application for the type, or one that cannot start, is told in French.
void OpenDocumentWith(DocumentWindow *window,
    const std::function<int(const QString &file, const QList<TDesktopApplication> &apps)> &choose = {});

// Gives the document windows the open and open-with commands.
void AddOpenCommands(DocumentWorkspace::Commands &commands);
