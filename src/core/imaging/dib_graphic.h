#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRgb>

// The six pixel formats a page can be held in.
enum TImageFormat : int {
    ifBlackWhite = 0, // 1 bit, two-entry palette (QImage::Format_Mono)
    ifGray16 = 1, // 16 greys (Format_Indexed8, grey palette of at most 16 entries)
    ifGray256 = 2, // 256 greys (Format_Grayscale8, value = grey level)
    ifColor16 = 3, // 16 colours (Format_Indexed8, at most 16 palette entries)
    ifColor256 = 4, // 256 colours (Format_Indexed8, at most 256 palette entries)
    ifTrueColor = 5, // 24-bit RGB (Format_RGB888, bytes R, G, B)
};

// Name of a format for logs and test messages ("ifTrueColor", ...).
const char *imageFormatName(TImageFormat format);

// A device-independent page image: pixels in one of the six formats and a resolution in dots
// per inch. Copies share the pixels until one of them is written (QImage's implicit sharing).
class TDibGraphic
{
public:
    // Resolution given to an image that arrives without one (the display's logical resolution).
    static constexpr quint16 DefaultDotsPerInch = 96;

    TDibGraphic() = default;

    // Blank image (all pixels 0) in the given format with its standard palette: black/white,
    // the 16-grey ramp, the 16 colours of the classic VGA palette, or the 6x6x6 colour cube
    // plus greys for 256 colours.
    TDibGraphic(int width, int height, TImageFormat format, quint16 xdpi = DefaultDotsPerInch,
        quint16 ydpi = DefaultDotsPerInch);

    // Takes any QImage and holds it in the nearest of the six formats: 1-bit images stay 1 bit,
    // indexed images with an all-grey palette become ifGray16 (<= 16 entries) or ifGray256,
    // other indexed images ifColor16 / ifColor256 by palette size, 8-bit grey stays grey, every
    // other format becomes true colour (transparent pixels composed over white). The resolution
    // is read from the image's dots per metre; an image without one (Qt's default or 0) gets 96.
    static TDibGraphic fromImage(const QImage &image);

    // Same, with an explicit resolution (a scanned page carries the scanner's).
    static TDibGraphic fromImage(const QImage &image, quint16 xdpi, quint16 ydpi);

    bool isNull() const { return m_image.isNull(); }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    TImageFormat ImageFormat() const { return m_format; }
    quint16 XDotsPerInch() const { return m_xdpi; }
    quint16 YDotsPerInch() const { return m_ydpi; }
    void setDotsPerInch(quint16 xdpi, quint16 ydpi);

    // Palette (empty for ifGray256 and ifTrueColor).
    QList<QRgb> palette() const { return m_image.colorTable(); }

    // The pixels. The QImage is always in the format listed beside TImageFormat above and
    // carries the resolution as dots per metre.
    const QImage &image() const { return m_image; }

    // Writable access for code that fills the pixels in place. The caller keeps the format,
    // size and palette rules of the enum above.
    QImage &mutableImage() { return m_image; }

    // Copy of a rectangle (clipped to the image), same format, palette and resolution.
    TDibGraphic copyRect(const QRect &rect) const;

    // Copies `source` into this image, reusing this image's pixel buffer when it has the same
    // size and format and is not shared; otherwise a new buffer is taken. The result is a deep
    // copy: writing one never changes the other.
    void assignDeepCopy(const TDibGraphic &source);

    // Makes this image `width` x `height` in `format` with `palette`, keeping the current
    // buffer when it already fits and is not shared with any other image. Pixel contents are
    // unspecified afterwards. Returns false when the memory cannot be had.
    bool reshape(int width, int height, TImageFormat format, const QList<QRgb> &palette = {});

    // True when both share one pixel buffer (a write to either would copy it first).
    bool sharesPixelsWith(const TDibGraphic &other) const;

    // Standard palettes of the indexed formats.
    static QList<QRgb> standardPalette(TImageFormat format);

private:
    QImage m_image;
    TImageFormat m_format = ifTrueColor;
    quint16 m_xdpi = DefaultDotsPerInch;
    quint16 m_ydpi = DefaultDotsPerInch;

    void syncImageResolution();
};

// Conversions used by the writers and the PDF output.
// 8-bit grey (ifGray256): grey palettes give their grey level, colour pixels and colour palette
// entries the luminance (299 R + 587 G + 114 B) / 1000.
TDibGraphic ConvertToGray256(const TDibGraphic &image);
// 24-bit RGB (ifTrueColor): palette lookup for indexed images.
TDibGraphic ConvertToTrueColor(const TDibGraphic &image);

// True when every palette entry is grey (r == g == b).
bool isGreyPalette(const QList<QRgb> &palette);
