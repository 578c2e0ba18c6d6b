#pragma once

#include "core/imaging/image_reader.h"

#include <cstddef>
#include <cstdint>

// Feeds one input to the reader of `format`: it must give a page whose size matches what the
// reader accepted, or refuse with a message and a kind that says what was wrong with the input; a
// crash, a sanitizer report or a page without pixels is a fault and aborts. Every page a TIFF counts is read, up to a
// few.
void fuzzImageReader(imagefile::Format format, const uint8_t *data, size_t size);
