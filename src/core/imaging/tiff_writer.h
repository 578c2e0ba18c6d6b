#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

#include <QDateTime>
#include <QIODevice>

// TIFF file writer: one page, no compression, every format as it is held (1 bit, 4 bits, 8-bit
// grey or palette, 24-bit RGB), resolution in dots per inch, the DateTime tag
// ("yyyy:MM:dd hh:mm:ss", time of writing) and the Software tag. Fails with WriteFailed when
// libtiff or the device fails, Cancelled through `progress`, Internal for an empty image.
namespace tifffile {

// Value of the Software tag.
extern const char *const SoftwareName;

Outcome writeImage(const TDibGraphic &image, QIODevice &device, const TImageProgress &progress);

// Same with a given time for the DateTime tag.
Outcome writeImageAt(
    const TDibGraphic &image, QIODevice &device, const QDateTime &when, const TImageProgress &progress);

} // namespace tifffile
