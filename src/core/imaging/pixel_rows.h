#pragma once

// Row helpers shared by the conversions, transforms and writers of this folder.

#include <QImage>
#include <QRgb>

#include <array>
#include <cstdint>

namespace pixelrows {

// Grey level of a colour with the luminance weights in thousandths: (299 R + 587 G + 114 B) / 1000.
inline uchar luminance(int r, int g, int b)
{
    const int v = (299 * r + 587 * g + 114 * b) / 1000;
    return uchar(v > 255 ? 255 : v);
}

// 256-entry lookup tables built from a palette (entries past its end are black).
struct PaletteLut {
    std::array<uchar, 256 * 3> rgb {};
    std::array<uchar, 256> grey {};
    explicit PaletteLut(const QList<QRgb> &palette);
};

// Expands row y of a Mono, Indexed8, Grayscale8 or RGB888 image into packed R,G,B bytes.
// `lut` is required for the palette formats.
void rowToRgb(const QImage &image, int y, uchar *dst, const PaletteLut *lut);

// Expands row y into 8-bit grey (palette formats through the grey table of `lut`).
void rowToGrey(const QImage &image, int y, uchar *dst, const PaletteLut *lut);

// Packed R,G,B bytes to grey with luminance().
void rgbToGrey(const uchar *src, uchar *dst, int width);

} // namespace pixelrows
