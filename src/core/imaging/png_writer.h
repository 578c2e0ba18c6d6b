#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

#include <QIODevice>

// PNG file writer: zlib level 6, Adam7 interlaced, no transparency, resolution in a pHYs chunk.
// Indexed formats keep their palette (1, 4 or 8 bits), 256 greys are 8-bit grey, true colour RGB.
// Fails with WriteFailed when the device refuses the data or libpng fails, OutOfMemory when
// libpng cannot start, Cancelled through `progress`, Internal for an empty image.
namespace pngfile {

constexpr int CompressionLevel = 6;

Outcome writeImage(const TDibGraphic &image, QIODevice &device, const TImageProgress &progress);

} // namespace pngfile
