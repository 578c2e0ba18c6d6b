#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

#include <QIODevice>

// JPEG file writer: baseline, quality 80, not optimised; 256 greys stay one component, every
// other format is written as true colour; the JFIF density holds the image's dots per inch.
// Fails with WriteFailed when the encoder or the device fails, OutOfMemory when the image cannot
// be converted, Cancelled through `progress`, Internal for an empty image.
namespace jpegfile {

constexpr int Quality = 80;

Outcome writeImage(const TDibGraphic &image, QIODevice &device, const TImageProgress &progress);

} // namespace jpegfile
