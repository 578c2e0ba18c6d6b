#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

#include <QDateTime>
#include <QIODevice>

// TIFF file writer: one page, no compression, every format as it is held (1 bit, 4 bits, 8-bit
// grey or palette, 24-bit RGB), resolution in dots per inch, the DateTime tag
// ("yyyy:MM:dd hh:mm:ss", time of writing) and the Software tag.
namespace tifffile {

// Value of the Software tag.
extern const char *const SoftwareName;

TxxResult writeImage(const TDibGraphic &image, QIODevice &device, const TImageProgress &progress, QString *error);

// Same with a given time for the DateTime tag.
TxxResult writeImageAt(
    const TDibGraphic &image, QIODevice &device, const QDateTime &when, const TImageProgress &progress, QString *error);

} // namespace tifffile
