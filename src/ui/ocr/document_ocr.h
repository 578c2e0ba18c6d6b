#pragma once

// The document window's OCR command: the page's text is recognised in French in the background
// (the gauge and the window's progress panel show it, the window's cancel button stops it), then
// handed to the word processor as a new document, or shown in the text viewer.

#include "core/common/result.h"
#include "ui/documents/document_workspace.h"

#include <QString>

#include <functional>

class DocumentWindow;

// Receives the final result on the user-interface thread, exactly once.
using TOcrDone = std::function<void(TxxResult result)>;

// Title of the text viewer that shows the result when no word processor takes it.
QString OcrResultViewerTitle();

// Recognises the text of the whole page of the window's document; its caption goes into the
// gauge's operation line. Returns xxresOK once started, xxresKO when another document task runs. `done` then gets:
// xxresERROR after "Échec de l'OCR du document !" (and its general-log line); xxresKO when the
// user stopped it; xxresOK after the "Aucun texte détecté !" warning, after the hand-over to the
// word processor, or after the viewer (no word processor, or the hand-over failed: logged). The
// words found stay with the document for a searchable export of the page as it is.
TxxResult RecognizeDocumentText(DocumentWindow *window, const TOcrDone &done = {});

// Gives the document windows their OCR command.
void AddOcrCommands(DocumentWorkspace::Commands &commands);
