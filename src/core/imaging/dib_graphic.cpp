/*
 * Holds a QImage with a format tag and a resolution in dots per inch, and builds, converts and
 * copies such images. Whatever layout comes in, fromImage() brings it down to one-bit, one-byte
 * indexed, 8-bit grey or RGB888 pixels. The tag and the QImage's own format have to change
 * together, and syncImageResolution() carries the resolution into the QImage once it is built or
 * replaced. A failed allocation shows as a null image, or as false from reshape().
 */
#include "core/imaging/dib_graphic.h"

#include "core/imaging/pixel_rows.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The 16-entry formats and ifColor256 share one layout, a byte per pixel, so the QImage format
// alone cannot tell them apart; this is why the tag is stored beside it.
QImage::Format qtFormatFor(TImageFormat format)
{
    switch (format) {
    case ifBlackWhite:
        return QImage::Format_Mono;
    case ifGray256:
        return QImage::Format_Grayscale8;
    case ifTrueColor:
        return QImage::Format_RGB888;
    case ifGray16:
    case ifColor16:
    case ifColor256:
        return QImage::Format_Indexed8;
    }
    return QImage::Format_RGB888;
}

quint16 dpiFromDotsPerMeter(int dpm)
{
    if (dpm <= 0)
        return TDibGraphic::DefaultDotsPerInch;
    // 11811 dots per metre give 299.9994, rounded to 300. The lower bound of 1 matters because 0
    // stands for the default resolution in this class, and the upper one keeps the value within
    // quint16.
    const long dpi = std::lround(dpm * 0.0254);
    return quint16(qBound(1L, dpi, 65535L));
}

int dotsPerMeterFromDpi(quint16 dpi)
{
    return int(std::lround(dpi / 0.0254));
}

// Composes an image with alpha over white into RGB888.
QImage composeOverWhite(const QImage &image)
{
    // ARGB32 holds colours not multiplied by alpha, which the blend below expects.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(argb.width(), argb.height(), QImage::Format_RGB888);
    if (out.isNull())
        return out;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        uchar *dst = out.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = src[x];
            const int a = qAlpha(c);
            const int inv = 255 - a;
            // Adding 127 rounds the division to the nearest value: red 0 at alpha 128 gives (0 +
            // 32385 + 127) / 255 = 127.
            dst[3 * x] = uchar((qRed(c) * a + 255 * inv + 127) / 255);
            dst[3 * x + 1] = uchar((qGreen(c) * a + 255 * inv + 127) / 255);
            dst[3 * x + 2] = uchar((qBlue(c) * a + 255 * inv + 127) / 255);
        }
    }
    return out;
}

// Finds the highest index in use. The scan ends after a row that reaches 255, since no byte can
// exceed it.
int maxIndex(const QImage &indexed)
{
    int best = 0;
    for (int y = 0; y < indexed.height() && best < 255; ++y) {
        const uchar *line = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x)
            best = qMax(best, int(line[x]));
    }
    return best;
}

} // namespace

const char *imageFormatName(TImageFormat format)
{
    switch (format) {
    case ifBlackWhite:
        return "ifBlackWhite";
    case ifGray16:
        return "ifGray16";
    case ifGray256:
        return "ifGray256";
    case ifColor16:
        return "ifColor16";
    case ifColor256:
        return "ifColor256";
    case ifTrueColor:
        return "ifTrueColor";
    }
    return "?";
}

// An empty palette counts as grey, so callers that care must test for that first.
bool isGreyPalette(const QList<QRgb> &palette)
{
    for (QRgb c : palette) {
        if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
            return false;
    }
    return true;
}

QList<QRgb> TDibGraphic::standardPalette(TImageFormat format)
{
    QList<QRgb> table;
    switch (format) {
    case ifBlackWhite:
        table = { qRgb(0, 0, 0), qRgb(255, 255, 255) };
        break;
    case ifGray16:
        for (int i = 0; i < 16; ++i)
            table.append(qRgb(17 * i, 17 * i, 17 * i));
        break;
    case ifColor16:
        table
            = { qRgb(0, 0, 0), qRgb(128, 0, 0), qRgb(0, 128, 0), qRgb(128, 128, 0), qRgb(0, 0, 128), qRgb(128, 0, 128),
                  qRgb(0, 128, 128), qRgb(192, 192, 192), qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0),
                  qRgb(255, 255, 0), qRgb(0, 0, 255), qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255) };
        break;
    case ifColor256:
        // The colour cube has 6 x 6 x 6 = 216 entries, with red, green, blue at index 36r + 6g +
        // b; the 40 greys after it bring the table to 256.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    table.append(qRgb(51 * r, 51 * g, 51 * b));
        for (int i = 0; i < 40; ++i) {
            // Spreads the greys evenly with rounding: i = 0 gives 0, i = 1 gives 275 / 39 = 7, i =
            // 39 gives 255.
            const int v = (i * 255 + 20) / 39;
            table.append(qRgb(v, v, v));
        }
        break;
    case ifGray256:
    case ifTrueColor:
        break;
    }
    return table;
}

TDibGraphic::TDibGraphic(int width, int height, TImageFormat format, quint16 xdpi, quint16 ydpi)
    : m_format(format)
    , m_xdpi(xdpi ? xdpi : DefaultDotsPerInch)
    , m_ydpi(ydpi ? ydpi : DefaultDotsPerInch)
{
    // An empty size leaves the image null, yet the format and resolution are already set.
    if (width <= 0 || height <= 0)
        return;
    m_image = QImage(width, height, qtFormatFor(format));
    if (m_image.isNull())
        return;
    // A new QImage has undefined pixels. Zero is black in every format here, because the standard
    // tables begin with black.
    m_image.fill(0);
    const QList<QRgb> table = standardPalette(format);
    if (!table.isEmpty())
        m_image.setColorTable(table);
    syncImageResolution();
}

TDibGraphic TDibGraphic::fromImage(const QImage &image)
{
    return fromImage(image, dpiFromDotsPerMeter(image.dotsPerMeterX()), dpiFromDotsPerMeter(image.dotsPerMeterY()));
}

TDibGraphic TDibGraphic::fromImage(const QImage &image, quint16 xdpi, quint16 ydpi)
{
    TDibGraphic g;
    g.m_xdpi = xdpi ? xdpi : DefaultDotsPerInch;
    g.m_ydpi = ydpi ? ydpi : DefaultDotsPerInch;
    if (image.isNull())
        return g;

    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
        g.m_image = image.format() == QImage::Format_Mono ? image : image.convertToFormat(QImage::Format_Mono);
        if (g.m_image.colorCount() != 2) {
            // A table of one entry gets black as its second, a longer one is cut to two, and an
            // absent one becomes black and white. Existing colours keep their order, so index 0 is
            // not necessarily black.
            QList<QRgb> table = g.m_image.colorTable();
            table.resize(2, qRgb(0, 0, 0));
            if (g.m_image.colorCount() == 0)
                table = standardPalette(ifBlackWhite);
            g.m_image.setColorTable(table);
        }
        g.m_format = ifBlackWhite;
        break;
    }
    case QImage::Format_Indexed8: {
        QList<QRgb> table = image.colorTable();
        if (table.isEmpty()) {
            // An indexed image without a palette: the index is the grey level.
            QImage grey(image.width(), image.height(), QImage::Format_Grayscale8);
            if (grey.isNull())
                return g;
            for (int y = 0; y < image.height(); ++y)
                std::memcpy(grey.scanLine(y), image.constScanLine(y), size_t(image.width()));
            g.m_image = grey;
            g.m_format = ifGray256;
            break;
        }
        // The table is extended with black to cover every index used, which keeps the lookup
        // further down in range: 20 entries with a highest index of 30 become 31. The extended
        // size also decides the format chosen below.
        const int needed = maxIndex(image) + 1;
        if (needed > table.size())
            table.resize(needed, qRgb(0, 0, 0));
        const bool grey = isGreyPalette(table);
        // More than 16 greys become real grey levels, each pixel taking its entry's value instead
        // of its index. Up to 16 greys stay indexed as ifGray16; other palettes give ifColor16 up
        // to 16 entries and ifColor256 from 17.
        if (grey && table.size() > 16) {
            const pixelrows::PaletteLut lut(table);
            QImage out(image.width(), image.height(), QImage::Format_Grayscale8);
            if (out.isNull())
                return g;
            for (int y = 0; y < image.height(); ++y) {
                const uchar *src = image.constScanLine(y);
                uchar *dst = out.scanLine(y);
                for (int x = 0; x < image.width(); ++x)
                    dst[x] = uchar(qRed(table[src[x]]));
            }
            g.m_image = out;
            g.m_format = ifGray256;
        } else {
            g.m_image = image;
            // Set only when the table was extended, as changing it on a shared QImage would copy
            // the pixels.
            if (table.size() != image.colorCount())
                g.m_image.setColorTable(table);
            g.m_format = grey ? ifGray16 : (table.size() <= 16 ? ifColor16 : ifColor256);
        }
        break;
    }
    case QImage::Format_Grayscale8:
        g.m_image = image;
        g.m_format = ifGray256;
        break;
    case QImage::Format_Grayscale16:
        g.m_image = image.convertToFormat(QImage::Format_Grayscale8);
        g.m_format = ifGray256;
        break;
    case QImage::Format_RGB888:
        g.m_image = image;
        g.m_format = ifTrueColor;
        break;
    default:
        // Transparency has no place in the formats kept here, so alpha is blended into white; the
        // rest is simply converted.
        g.m_image = image.hasAlphaChannel() ? composeOverWhite(image) : image.convertToFormat(QImage::Format_RGB888);
        g.m_format = ifTrueColor;
        break;
    }
    g.syncImageResolution();
    return g;
}

void TDibGraphic::setDotsPerInch(quint16 xdpi, quint16 ydpi)
{
    m_xdpi = xdpi ? xdpi : DefaultDotsPerInch;
    m_ydpi = ydpi ? ydpi : DefaultDotsPerInch;
    syncImageResolution();
}

// Values already right are left alone, because a setter called on a shared QImage can copy all its
// pixels.
void TDibGraphic::syncImageResolution()
{
    if (m_image.isNull())
        return;
    const int x = dotsPerMeterFromDpi(m_xdpi);
    const int y = dotsPerMeterFromDpi(m_ydpi);
    if (m_image.dotsPerMeterX() != x)
        m_image.setDotsPerMeterX(x);
    if (m_image.dotsPerMeterY() != y)
        m_image.setDotsPerMeterY(y);
}

TDibGraphic TDibGraphic::copyRect(const QRect &rect) const
{
    TDibGraphic g;
    g.m_format = m_format;
    g.m_xdpi = m_xdpi;
    g.m_ydpi = m_ydpi;
    // Clipping keeps the copy inside the image: 30 columns starting at -10 yield the first 20, if
    // the image is that wide. Without overlap the result stays null; the test is needed because
    // QImage::copy() takes a null rectangle to mean the whole image.
    const QRect r = rect.intersected(m_image.rect());
    if (!r.isEmpty())
        g.m_image = m_image.copy(r);
    g.syncImageResolution();
    return g;
}

// Prepares the buffer for new content, and the caller must write every pixel: a reused buffer
// still shows the old ones and a new one is undefined. On false the image is null while the format
// tag is unchanged.
bool TDibGraphic::reshape(int width, int height, TImageFormat format, const QList<QRgb> &palette)
{
    const QImage::Format qf = qtFormatFor(format);
    // The buffer is reused only if size and layout match and nobody shares it; writing to a shared
    // one would first copy pixels that are about to be replaced.
    if (m_image.isNull() || m_image.width() != width || m_image.height() != height || m_image.format() != qf
        || !m_image.isDetached()) {
        m_image = QImage(); // drop the old buffer first so that both never live at once
        m_image = QImage(width, height, qf);
        if (m_image.isNull())
            return false;
    }
    m_format = format;
    if (qf == QImage::Format_Mono || qf == QImage::Format_Indexed8)
        m_image.setColorTable(palette.isEmpty() ? standardPalette(format) : palette);
    syncImageResolution();
    return true;
}

// Fills the present buffer when reshape() can keep it, which spares an allocation for repeated
// copies of the same size. The result never shares pixels with the source.
void TDibGraphic::assignDeepCopy(const TDibGraphic &source)
{
    if (&source == this)
        return;
    if (source.isNull()) {
        *this = TDibGraphic();
        return;
    }
    // QImage::copy() makes a separate buffer when both already share one, and is a second attempt
    // when reshape() fails.
    if (sharesPixelsWith(source) || !reshape(source.Width(), source.Height(), source.m_format, source.palette())) {
        m_image = source.m_image.copy();
        m_format = source.m_format;
    } else {
        const qsizetype bpl = qMin(m_image.bytesPerLine(), source.m_image.bytesPerLine());
        // With equal strides the whole buffer goes in one copy; otherwise each row is copied over
        // the shorter stride.
        if (m_image.bytesPerLine() == source.m_image.bytesPerLine()) {
            std::memcpy(m_image.bits(), source.m_image.constBits(), size_t(source.m_image.sizeInBytes()));
        } else {
            for (int y = 0; y < source.Height(); ++y)
                std::memcpy(m_image.scanLine(y), source.m_image.constScanLine(y), size_t(bpl));
        }
    }
    m_xdpi = source.m_xdpi;
    m_ydpi = source.m_ydpi;
    syncImageResolution();
}

// Compares buffer addresses, not contents. Two null images do not count as sharing.
bool TDibGraphic::sharesPixelsWith(const TDibGraphic &other) const
{
    return !m_image.isNull() && m_image.constBits() == other.m_image.constBits();
}

// A null or already grey image comes back as it is. Otherwise the palette lookup is built once for
// all rows, and the resolution carries over.
TDibGraphic ConvertToGray256(const TDibGraphic &image)
{
    if (image.isNull() || image.ImageFormat() == ifGray256)
        return image;
    TDibGraphic out(image.Width(), image.Height(), ifGray256, image.XDotsPerInch(), image.YDotsPerInch());
    // A null result for a valid input means that memory ran out.
    if (out.isNull())
        return out;
    const pixelrows::PaletteLut lut(image.palette());
    QImage &dst = out.mutableImage();
    for (int y = 0; y < image.Height(); ++y)
        pixelrows::rowToGrey(image.image(), y, dst.scanLine(y), &lut);
    return out;
}

// Works like ConvertToGray256(), with three bytes written per pixel.
TDibGraphic ConvertToTrueColor(const TDibGraphic &image)
{
    if (image.isNull() || image.ImageFormat() == ifTrueColor)
        return image;
    TDibGraphic out(image.Width(), image.Height(), ifTrueColor, image.XDotsPerInch(), image.YDotsPerInch());
    if (out.isNull())
        return out;
    const pixelrows::PaletteLut lut(image.palette());
    QImage &dst = out.mutableImage();
    for (int y = 0; y < image.Height(); ++y)
        pixelrows::rowToRgb(image.image(), y, dst.scanLine(y), &lut);
    return out;
}
