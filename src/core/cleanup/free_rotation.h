#pragma once

// Turning a page by any angle, with bilinear filtering, keeping its page kind: a black-and-white
// page stays black and white, a grey page grey, a palette page keeps its palette.

#include "core/cleanup/page_background.h"
#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

// What the turned page's frame is.
enum class TRotationFrame {
    KeepSize, // the page's own size: the corners that leave it are cut (straightening)
    FitWhole, // large enough for the whole turned page
};

// Turns `source` by `degrees` (positive clockwise as seen on the screen) into `dest`, filling what
// the turn uncovers with `fill`. Colour and grey pages (and 16-grey palettes) are filtered
// bilinearly, black-and-white pages filtered then thresholded at half, colour palettes sampled
// from the nearest pixel. A turn by a multiple of 90 degrees is exact, whatever the frame (the
// page's turned size). For the palette kinds, `fill.index` is the entry used. `dest` must be another
// object than `source`; its buffer is reused when it fits. Cancelled through `progress`; TooLarge
// when the memory cannot be had; Refused for an empty page.
Outcome RotatePage(const TDibGraphic &source, TDibGraphic &dest, double degrees, TRotationFrame frame,
    const TPageBackground &fill, const TImageProgress &progress = {});

// Same, filled with the page's own background (FindPageBackground).
Outcome RotatePage(const TDibGraphic &source, TDibGraphic &dest, double degrees, TRotationFrame frame,
    const TImageProgress &progress = {});

// The size of the frame `frame` gives a `width` x `height` page turned by `degrees`.
QSize rotatedFrameSize(int width, int height, double degrees, TRotationFrame frame);
