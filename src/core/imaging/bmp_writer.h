#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

#include <QIODevice>

// Windows bitmap writer: 14-byte file header, 40-byte information header, the palette as held
// (4 bytes per entry; none for true colour) and the rows bottom-up, each padded to 4 bytes.
// 1 bit for black and white, 4 bits for the 16-entry formats, 8 bits for 256 greys (with a grey
// palette) and 256 colours, 24 bits (B, G, R) for true colour. Resolution in pixels per metre.
// Fails with TooLarge for an image past the format's 4 GB, WriteFailed when the device refuses
// the data, Cancelled through `progress`, Internal for an empty image.
namespace bmpfile {

Outcome writeImage(const TDibGraphic &image, QIODevice &device, const TImageProgress &progress);

} // namespace bmpfile
