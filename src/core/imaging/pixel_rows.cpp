/*
 * Turns one image row at a time into packed RGB or 8-bit grey, whatever the supported source
 * format. Palette formats go through a PaletteLut that the caller builds once and passes for each
 * row, which spares converting colours pixel by pixel. The caller provides `dst`, with three bytes
 * per pixel for RGB and one for grey.
 */
#include "core/imaging/pixel_rows.h"

#include <cstring>

namespace pixelrows {

PaletteLut::PaletteLut(const QList<QRgb> &palette)
{
    // Entries past the 256th are dropped; a shorter palette leaves zeros, so any 8-bit index stays
    // within the tables.
    const int n = int(qMin<qsizetype>(palette.size(), 256));
    for (int i = 0; i < n; ++i) {
        const QRgb c = palette[i];
        rgb[3 * i] = uchar(qRed(c));
        rgb[3 * i + 1] = uchar(qGreen(c));
        rgb[3 * i + 2] = uchar(qBlue(c));
        grey[i] = luminance(qRed(c), qGreen(c), qBlue(c));
    }
}

void rowToRgb(const QImage &image, int y, uchar *dst, const PaletteLut *lut)
{
    const uchar *src = image.constScanLine(y);
    const int w = image.width();
    switch (image.format()) {
    case QImage::Format_RGB888:
        // Copies by width, not by bytesPerLine, as QImage pads its rows to 4 bytes.
        std::memcpy(dst, src, size_t(w) * 3);
        break;
    case QImage::Format_Grayscale8:
        for (int x = 0; x < w; ++x) {
            dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
        }
        break;
    case QImage::Format_Indexed8:
        for (int x = 0; x < w; ++x) {
            std::memcpy(dst + 3 * x, lut->rgb.data() + 3 * src[x], 3);
        }
        break;
    case QImage::Format_Mono:
        for (int x = 0; x < w; ++x) {
            // The leftmost pixel is the high bit: x = 10 reads byte 1, bit 5.
            const int index = (src[x >> 3] >> (7 - (x & 7))) & 1;
            std::memcpy(dst + 3 * x, lut->rgb.data() + 3 * index, 3);
        }
        break;
    default:
        // Other formats give a black row rather than leaving `dst` unset.
        std::memset(dst, 0, size_t(w) * 3);
        break;
    }
}

void rowToGrey(const QImage &image, int y, uchar *dst, const PaletteLut *lut)
{
    const uchar *src = image.constScanLine(y);
    const int w = image.width();
    switch (image.format()) {
    case QImage::Format_RGB888:
        rgbToGrey(src, dst, w);
        break;
    case QImage::Format_Grayscale8:
        std::memcpy(dst, src, size_t(w));
        break;
    case QImage::Format_Indexed8:
        for (int x = 0; x < w; ++x)
            dst[x] = lut->grey[src[x]];
        break;
    case QImage::Format_Mono:
        for (int x = 0; x < w; ++x)
            dst[x] = lut->grey[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    default:
        std::memset(dst, 0, size_t(w));
        break;
    }
}

void rgbToGrey(const uchar *src, uchar *dst, int width)
{
    for (int x = 0; x < width; ++x) {
        // (299 r + 587 g + 114 b) never exceeds 255000, so the division by 1000 stays <= 255.
        const unsigned v = 299u * src[3 * x] + 587u * src[3 * x + 1] + 114u * src[3 * x + 2];
        // Truncates as luminance() does, so both paths agree: (200, 100, 50) gives 124200 / 1000 =
        // 124.
        dst[x] = uchar(v / 1000u);
    }
}

} // namespace pixelrows
