#pragma once

// "Copier vers le presse-papier": the document's page, or the rectangle selected on it, goes to
// the system clipboard as an image.

#include "core/common/result.h"
#include "ui/documents/document_workspace.h"

class ImageView;

// Puts the selected rectangle of the view's image on the clipboard, or the whole image when
// nothing is selected; without an image, only a selection could be copied and there is none.
// Success: "Copie dans le presse-papier réussie !" and xxresOK. Failure: "Echec de la copie dans
// le presse-papier !" with the reason as detail, and xxresERROR.
TxxResult CopyDocumentToClipboard(ImageView *view);

// Gives the document windows their copy command.
void AddClipboardCommands(DocumentWorkspace::Commands &commands);
