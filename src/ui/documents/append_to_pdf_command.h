#pragma once

// "Ajouter à un PDF existant...": the document's page becomes the last page of a PDF file the
// user picks. The append runs in the background and replaces the file atomically: its pages
// are kept as they are, and an error leaves the file untouched.

#include "core/common/result.h"
#include "ui/documents/document_workspace.h"

#include <functional>

class DocumentWindow;

// Runs the command on `window`. While an append of this window runs: the balloon "Traitement en
// cours" on the status bar and nothing else. Otherwise the save dialog ("Sélectionnez le PDF
// auquel ajouter"); then appendRunning(), the hourglass and the progress panel until the append
// ends; then the question "Afficher le fichier PDF résultant ?" (Yes opens the file, or says
// that the desktop could not), or the error box "Erreur durant le traitement !" with the error
// text. Returns xxresOK once the append has
// started, xxresKO when refused or cancelled; `done` receives the final result on the
// user-interface thread (at once when nothing started).
TxxResult AppendDocumentToPdf(DocumentWindow *window, const std::function<void(TxxResult)> &done = {});

// Gives the document windows the append command.
void AddAppendToPdfCommands(DocumentWorkspace::Commands &commands);
