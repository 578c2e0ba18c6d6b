#pragma once

// Image files and PDF pages opened as new document windows.

#include "core/common/result.h"
#include "core/import/image_file_loader.h"

#include <QString>
#include <QStringList>

class QWidget;
class DocumentWorkspace;
class DocumentWindow;

// The detail of the import error box for a failure of the image file loader.
QString importFailureDetail(const Failure &failure);

// The image loader: with an empty `fileName` asks for a file with `filter` (the loader's own
// default when empty), then reads it with the reader its extension selects. Failures are
// reported in an error box. True when `image` was loaded; `fileName` then holds the file read.
bool LoadImportImage(QWidget *owner, const QString &filter, QString &fileName, TImportedImage &image);

// Opens an image file (BMP, JPEG, PNG, TIFF) as a new document window of the active skin in
// `workspace`; a TIFF of several pages opens a window per page, in order, under one gauge, and
// `window` receives the first. Empty
// `fileName`: the user chooses it (cancel or failure gives xxresKO). Given but missing, or
// unreadable: reported, xxresERROR. Empty `title`: the caption is the full path and the tab
// the bare file name. `window` receives the new window on xxresOK.
TxxResult OpenFileDocument(DocumentWorkspace &workspace, const QString &title, const QString &fileName,
    bool startHintTimer, bool showSaveHint, DocumentWindow **window = nullptr);

// Converts a page of a PDF file the user chooses (file and page asked by the vlcnv library)
// and opens it as a new document window, recorded at 120 dots per inch. Cancelled: xxresKO,
// silently; a conversion error is shown with the library's message as detail: xxresERROR.
// With `pdfFileName`, that file is converted (the page is still asked when it has several).
TxxResult OpenPdfPageDocument(DocumentWorkspace &workspace, const QString &title, bool startHintTimer,
    bool showSaveHint, DocumentWindow **window = nullptr, const QString &pdfFileName = QString());

// The files the program is started with (the desktop's "open with"): each opens as a document
// window, images as "Image..." opens them, PDF files (by content) as "Page d'un fichier PDF..."
// does. Failures are reported as those commands report them. Returns how many were opened.
int OpenStartupFiles(DocumentWorkspace &workspace, const QStringList &fileNames);

// The main window's import commands: "Image..." and "Page d'un fichier PDF...".
TxxResult ImportImageCommand(DocumentWorkspace &workspace);
TxxResult ImportPdfPageCommand(DocumentWorkspace &workspace);
