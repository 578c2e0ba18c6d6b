#pragma once

#include "core/common/result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// JPEG encoding and decoding through TurboJPEG, in memory.
namespace jpeg {

struct EncodeOptions {
    int quality = 80; // 1..100
    bool progressive = false; // baseline unless asked
    int dotsPerInchX = 0; // written into the JFIF header when > 0
    int dotsPerInchY = 0;
};

// Encodes an 8-bit grey image (Format_Grayscale8, or Format_Indexed8 with a grey ramp) as one
// component and anything else as 3-component YCbCr 4:2:0. RGB888 and RGB32 are read in place;
// other formats are converted first. Fails with Internal for an empty image or a refusal of the
// encoder, Unavailable when the encoder cannot be started; the detail is the library's text.
Result<QByteArray> encode(const QImage &image, const EncodeOptions &options = {});

struct Header {
    int width = 0;
    int height = 0;
    int components = 0; // 1 grey, 3 colour, 4 CMYK
    int dotsPerInchX = 0; // 0 when the file records none
    int dotsPerInchY = 0;
};

// Reads the size, component count and JFIF density without decoding. Fails with Damaged (the
// library's text as detail) when the data has no readable header, Unavailable when the decoder
// cannot be started.
Result<Header> readHeader(const QByteArray &data);

// Decodes to Format_Grayscale8 (one component) or Format_RGB888. The resolution recorded in the
// JFIF header (if any) is set on the image. Fails as readHeader() does, with TooLarge for a size
// above `maxPixels` (refused before allocating) or empty, OutOfMemory when the image cannot be had
// and Damaged when the data cannot be decoded.
Result<QImage> decode(const QByteArray &data, qint64 maxPixels = 400'000'000);

// True for an 8-bit indexed image whose colour table is the identity grey ramp (or a subset of
// it that maps index i to grey i).
bool isGreyRamp(const QImage &image);

} // namespace jpeg
