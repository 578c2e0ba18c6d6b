#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

#include <QPointer>
#include <QString>

#include <functional>

class ImageView;
class TVL20WIMG;

// An image edit: reads `source`, writes `destination` (whose buffer may be reused), reports its
// progress and returns xxresOK, xxresKO when stopped through the progress callback, or
// xxresERROR with a message. It runs on a worker thread and must touch nothing else.
using TEditTransform = std::function<TxxResult(
    const TDibGraphic &source, TDibGraphic &destination, const TImageProgress &progress, QString *error)>;

// State shared by every document window of the process.
namespace documents {
// An image edit is running; no other edit starts in any window meanwhile.
bool &ProcessingBusy();
// "Vellumio", stored by every window creation (print job title, mail subject).
QString &ApplicationTitle();
// The window that shows the progress of edits, or none.
QPointer<TVL20WIMG> &ProgressTarget();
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

// The common edit frame: busy guard, work copy, the transform on a worker thread with its
// progress in the status bar of the window that runs it, the redraw, the error box. The window
// stays responsive; it refuses to close until the edit has ended.
TxxResult ApplyImageTransform(ImageView *view, TDibGraphic &workImage, const TEditTransform &transform);
TxxResult ApplyImageTransform(ImageView *view, TDibGraphic &workImage, TEditFilter filter);
TxxResult RotateDocument(ImageView *view, TDibGraphic &workImage, int angle);
TxxResult FlipDocument(ImageView *view, TDibGraphic &workImage, TFlipAxis axis);
TxxResult ChangeBrightness(ImageView *view, TDibGraphic &workImage, bool up);
TxxResult ChangeContrast(ImageView *view, TDibGraphic &workImage, bool up);
TxxResult CropDocument(ImageView *view, TDibGraphic &workImage);
// Both -1: asks the size with the resize dialog.
TxxResult ResizeDocument(ImageView *view, TDibGraphic &workImage, int height, int width);
TxxResult SetDocumentZoom(ImageView *view, int percent);
TxxResult FitDocumentZoom(ImageView *view, bool capAt100);
// The zoom FitDocumentZoom would choose for a view of `viewSize` and an image of `imageSize`.
int FitZoomPercent(const QSize &viewSize, const QSize &imageSize, bool capAt100);

// Zoom steps of the window commands.
int NextZoomUp(int zoom);
int NextZoomDown(int zoom);
