#pragma once

// The properties panel of a document window and its "Propriétés..." button: the panel lists the
// document's file and kind and its size; the button shows the desktop's properties window for
// the file (the file manager's, over D-Bus), or a window of ours when the desktop has none.

#include "ui/documents/document_workspace.h"

#include <QDialog>
#include <QString>

class DocumentWindow;

// Rebuilds the panel GB_FLIP_PROP of `window` from its document: section "Document" ("Fichier : "
// + the file name or "(Document inconnu)", then "Image bitmap" or "Image non bitmap"), section
// "Informations" ("Dimensions en pixels : %d x %d", and with a file name "Taille : %d Ko", the
// size in bytes divided by 1024 rounded up, 0 when the file is not found). PB_PROPERTIES is
// enabled exactly when there is a file name.
void RebuildDocumentProperties(DocumentWindow *window);

// The kilobytes shown for a file: its size divided by 1024 rounded up; 0 when it is not found.
qint64 FileSizeInKilobytes(const QString &path);

// PB_PROPERTIES: the desktop's properties window of the document's file, or ours
// (TFilePropertiesDialog) when no file manager offers one. A file that no longer exists is told.
void ShowDocumentProperties(DocumentWindow *window);

// The properties of one file as the program shows them: path, type, size, dates, permissions.
class TFilePropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TFilePropertiesDialog(const QString &path, QWidget *parent = nullptr);
};

// Gives the document windows the panel and the properties command.
void AddPropertiesCommands(DocumentWorkspace::Commands &commands);
