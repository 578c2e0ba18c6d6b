#pragma once

// Export of one document: the user picks a file name for a format and the document's image is
// written there with the writer registered for the file's extension.

#include "core/common/result.h"
#include "core/output/output_kind.h"
#include "ui/documents/document_workspace.h"

#include <QString>

#include <functional>

class DocumentWindow;

// Receives the final result of an export on the user-interface thread, exactly once, with the
// written path on success.
using TExportDone = std::function<void(TxxResult result, const QString &path)>;

// Writes the page of the window's document to a file of `kind` the user chooses in a Save dialog
// (for the searchable PDF, a ".PDF" file with the page's text as an invisible layer: the words of
// an earlier OCR run on the page as it is now, or else recognised in the background), proposing
// "Mon document" + the kind's extension. The
// write runs in the background (the window's progress panel shows it and can cancel it); the file
// replaces its target atomically and the document remembers the written path. Returns xxresOK once
// the write has started, xxresKO when the dialog was cancelled or another document task runs
// ("Traitement en cours !"). `done` then receives: xxresOK with the path; xxresKO when refused,
// cancelled in the dialog or stopped by the user (the old file untouched, no temporary file
// left); xxresERROR after "Echec de l'exportation !" with the error text as detail.
TxxResult ExportDocument(DocumentWindow *window, OutputKind kind, const TExportDone &done = {});

// The kind exported by "Enregistrer le document" for a DefaultSaveFormat setting: the one it
// names exactly (outputKindOfSetting); any other value gives the JPEG images.
OutputKind DefaultExportKind(const QString &defaultSaveFormat);

// The window command "export in one format": ExportDocument; when it has ended, the failure box,
// or the document marked saved (the modern skin's caption becoming the path on the first
// export) and the success box with the path; then the window's exportFinished. Returns as
// ExportDocument does (a refusal while another task runs shows only the busy message).
TxxResult ExportDocumentAs(DocumentWindow *window, OutputKind kind);

// The window command "Enregistrer le document": export in the settings' default format.
TxxResult SaveDocumentInDefaultFormat(DocumentWindow *window);

// Gives the document windows the two commands above as their save and export operations.
void AddExportCommands(DocumentWorkspace::Commands &commands);
