#pragma once

// Printing of a document: the printer set-up dialog, then one print job holding the page fitted
// to the printable area. The page is prepared and painted on a worker thread from the document's
// own pixels, so the window keeps working while a large page prints; jobs run one after the
// other, in the order they were asked.

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "ui/documents/document_workspace.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class DocumentWindow;
class QPrinter;

// The rectangle (from the top left corner of the printable area, in printer pixels) an image of
// `image` pixels is stretched into: the full printable width and the height scaled alike, or,
// when that height would reach the printable height, the full printable height and the width
// scaled alike. Empty for an empty image or area.
QRect FittedPrintRect(const QSize &image, const QSize &printable);

// Paints `image` on `printer` (already set up) into the fitted rectangle, once per copy when the
// printer does not make copies itself, and ends the job. `progress` (optional) returns false to
// abort the job. Cancelled when aborted; otherwise a failure's detail is the French text of the
// error box: Internal for an empty image, OutOfMemory when the page could not be prepared,
// DeviceError when the printer has no printable area or refused the job. Safe on a worker thread
// as long as nothing else uses `printer`.
Outcome PrintImage(const TDibGraphic &image, QPrinter &printer, const std::function<bool(int)> &progress = {});

// Receives the end of a print job on the user-interface thread (the error text with xxresERROR).
using TPrintDone = std::function<void(TxxResult result, const QString &error)>;

// The print command: hourglass, printer set-up dialog (xxresKO when cancelled, nothing printed),
// the orientation chosen by the page (landscape when wider than high), the job titled
// "Édition " + the application title, handed to the print queue; xxresOK once it is queued.
// A job that fails is reported to the user (and to the general log) when it ends; `done`, when
// given, then receives its result.
TxxResult PrintDocument(DocumentWindow *window, const TPrintDone &done = {});

// Print jobs queued or running.
int PendingPrintJobs();

// Gives the document windows their print command and the photocopy's print operation.
void AddPrintCommands(DocumentWorkspace::Commands &commands);
