#pragma once

#include "ui/app/main_window.h"

#include <QStringList>

#include <memory>

class AcquisitionService;
class DocumentRecovery;
class DocumentWorkspace;

// The acquisition service of the program: the SANE component with the program's dialogs.
// Made in main before the main window and destroyed after it (the chosen source is then
// written back).
std::unique_ptr<AcquisitionService> CreateScanningService();

// The documents of the program, with the commands of their windows. Made in main before the
// main window and destroyed after it.
std::unique_ptr<DocumentWorkspace> CreateDocumentWorkspace();

// The program's composition root: what the main window and the document windows are given to
// work with, the scanning commands going to `scanning` and the documents to `documents`; the
// problems of `recovery` show in the main window's alert. All three outlive the main window.
// Called once by main, before the main window is made (its start-up steps run in its
// constructor).
MainWindow::Services MakeMainWindowServices(
    AcquisitionService &scanning, DocumentWorkspace &documents, DocumentRecovery &recovery);

// Opens each file of `files` as a document window, in order: images as the image import does,
// PDF files (known by their content) as the PDF page import does. A file that cannot be read is
// reported as the import command reports it and the others still open.
void OpenFilesFromCommandLine(DocumentWorkspace &documents, const QStringList &files);

// The copies of the unsaved documents of `documents` for after a crash, kept under `root`. Made
// in main after the workspace, ended (finish) after the main window.
std::unique_ptr<DocumentRecovery> CreateDocumentRecovery(DocumentWorkspace &documents, const QString &root);
