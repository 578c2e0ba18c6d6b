#pragma once

// Export of one document: the user picks a file name for a format and the document's image is
// written there with the writer registered for the file's extension.

#include "core/common/result.h"

#include <QString>

class ImageView;
class TVL20WIMG;

// Writes the view's image to a file the user chooses in a Save dialog for `extension`
// (".PDF", ".BMP", ".JPG", ".PNG" or ".TIF"), proposing "Mon document" + extension. The file
// replaces its target atomically; the view remembers the written path. On success `path` holds
// it. Cancel: xxresKO. A failed write shows "Echec de l'exportation !" with the error text as
// detail and returns xxresERROR.
TxxResult ExportDocument(ImageView *view, const QString &extension, QString &path);

// The extension exported by "Enregistrer le document" for a DefaultSaveFormat setting: one of
// ".JPG", ".BMP", ".PNG", ".PDF", ".TIF" as written; any other value gives ".JPG".
QString DefaultExportExtension(const QString &defaultSaveFormat);

// The window command "export in one format": ExportDocument, then the failure box, or the
// document marked saved (the modern skin's caption becoming the path on the first export)
// and the success box with the path.
TxxResult ExportDocumentAs(TVL20WIMG *window, const QString &extension);

// The window command "Enregistrer le document": export in the settings' default format.
TxxResult SaveDocumentInDefaultFormat(TVL20WIMG *window);

// Installs the two commands above as the document windows' save and export operations.
void InstallExportCommands();
