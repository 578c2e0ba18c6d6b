#pragma once

#include "core/common/background_task.h"
#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/edit_history.h"
#include "core/imaging/image_progress.h"

#include <QPointer>
#include <QString>

#include <functional>

class ImageView;
class QWidget;
class DocumentWindow;

// An image edit, in the shape of the history's page operations: reads `source`, writes
// `destination` (whose buffer may be reused), reports its progress; Cancelled when stopped through
// the progress callback, or another failure whose detail is the error box's text. It runs on a
// worker thread and must touch nothing else.
using TEditTransform = TPageOperation;

// State shared by every document window of the process.
namespace documents {
// "Vellumio", stored by every window creation (print job title, mail subject).
QString &ApplicationTitle();
} // namespace documents

enum class TFlipAxis { LeftToRight, TopToBottom };
enum class TEditFilter {
    Despeckle,
    EmbossDark,
    EmbossLight,
    SharpenLess,
    SharpenMore,
    Smooth,
    Negative,
    GreyLevels,
};

// Receives the final result of an edit command on the user-interface thread, exactly once: at once
// when the command was refused or did its work in place (crop), otherwise when the background
// work has ended and its result was applied to the view.
using TEditDone = std::function<void(TxxResult result)>;

// Shows "Traitement en cours !" and returns true while a document task runs in any window of
// the workspace of `view`'s document.
bool RefuseWhenDocumentBusy(QWidget *view);

// The frame of every background work of a document window (edits, exports): busy flag and
// hourglass, the window's close refused, its progress panel and cancel button shown, the work
// run as a BackgroundTask owned by the window. When the work has ended, all that is undone and
// `finished` runs on the user-interface thread with the outcome. If the window goes away first,
// the work is stopped and waited for, and `finished` does not run. The caller has checked
// RefuseWhenDocumentBusy(window). With `stepText`, the progress gauge shows from the start and
// the status bar says what the work is doing at each percentage reported (from 0), until it ends.
void StartDocumentTask(DocumentWindow *window, BackgroundTask::Work work,
    std::function<void(const Outcome &outcome)> finished, const std::function<QString(int percent)> &stepText = {});

// The common edit frame of a window's document: busy guard, the transform in the background
// from the document's page into its edit buffer, with its progress in the status bar of the
// window, the error box. The command returns once the work has started (xxresOK) or was refused
// (its result); `done` then receives the final result: xxresOK, xxresKO when refused or
// cancelled (the page left as it was), xxresERROR after the error box. The window stays
// responsive; it refuses to close until the edit has ended. An edit that succeeds is handed to
// the document with the step of its history that undoes it (after the transform, the page before
// it is put aside on the worker unless the edit has an inverse: quarter turns and mirrors).
TxxResult ApplyImageTransform(DocumentWindow *window, const TEditTransform &transform, const TEditDone &done = {});
TxxResult ApplyImageTransform(DocumentWindow *window, TEditFilter filter, const TEditDone &done = {});
TxxResult RotateDocument(DocumentWindow *window, int angle, const TEditDone &done = {});
TxxResult FlipDocument(DocumentWindow *window, TFlipAxis axis, const TEditDone &done = {});
TxxResult ChangeBrightness(DocumentWindow *window, bool up, const TEditDone &done = {});
TxxResult ChangeContrast(DocumentWindow *window, bool up, const TEditDone &done = {});
// The page cut to the view's selection, at once once the question is answered.
TxxResult CropDocument(DocumentWindow *window, const TEditDone &done = {});
// Both -1: asks the size with the resize dialog.
TxxResult ResizeDocument(DocumentWindow *window, int height, int width, const TEditDone &done = {});
TxxResult SetDocumentZoom(ImageView *view, int percent);
TxxResult FitDocumentZoom(ImageView *view, bool capAt100);
// The zoom FitDocumentZoom would choose for a view of `viewSize` and an image of `imageSize`.
int FitZoomPercent(const QSize &viewSize, const QSize &imageSize, bool capAt100);

// Zoom steps of the window commands.
int NextZoomUp(int zoom);
int NextZoomDown(int zoom);
