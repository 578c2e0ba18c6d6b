// BMP files (Windows and OS/2 headers; 1, 4, 8, 16, 24 and 32 bits; RLE4, RLE8 and bit fields),
// read here: every declared size is checked against the file before anything is allocated.

#include "core/imaging/image_reader.h"

#include "core/imaging/dib_graphic.h"

#include <QList>
#include <QRgb>

#include <bit>
#include <cstring>

namespace imagefile::detail {
namespace {

enum : quint32 { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6 };

quint32 u32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
quint16 u16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

bool refuse(QString *error, const QString &why)
{
    if (error)
        *error = QStringLiteral("Image BMP illisible : %1").arg(why);
    return false;
}

// A colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    quint32 mask = 0;
    int shift = 0;
    quint32 max = 0;
    explicit Channel(quint32 m = 0)
        : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    int value(quint32 pixel) const
    {
        if (!max)
            return 0;
        return int((quint64((pixel & mask) >> shift) * 255 + max / 2) / max);
    }
};

// Where run-length data stopped: `cut` when it ran out before its end-of-bitmap code and before
// its last pixel; `x` and `row` (counted as stored) are then the first pixel it did not reach.
struct RleStop {
    bool cut = false;
    int x = 0;
    int row = 0;
};

// Decodes RLE8 or RLE4 data into 8-bit indices, bottom row first as stored; pixels skipped by
// a delta or an end of line keep index 0, and so do those after data that ends early, which
// `stop` tells. False when a run goes past the end of its row or a delta past the image: the
// file is damaged and there is no telling where its pixels belong.
bool decodeRle(
    const uchar *p, const uchar *end, bool rle4, int width, int height, QImage &indices, bool bottomUp, RleStop &stop)
{
    int x = 0, row = 0;
    auto put = [&](int index) {
        if (x < width && row < height)
            indices.scanLine(bottomUp ? height - 1 - row : row)[x] = uchar(index);
        ++x;
    };
    while (p + 2 <= end && row < height) {
        const int count = p[0];
        const int value = p[1];
        p += 2;
        if (count > 0) {
            if (x + count > width)
                return false;
            for (int i = 0; i < count; ++i)
                put(rle4 ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++row;
        } else if (value == 1) { // end of bitmap
            stop = { false, x, row };
            return true;
        } else if (value == 2) { // delta
            if (p + 2 > end)
                break;
            x += p[0];
            row += p[1];
            p += 2;
            if (x > width || row > height)
                return false;
        } else { // absolute run
            const int bytes = rle4 ? (value + 1) / 2 : value;
            const int padded = (bytes + 1) & ~1;
            // A run the data cuts gives the pixels it holds.
            const int held = p + bytes > end ? int(rle4 ? 2 * (end - p) : end - p) : value;
            if (held == value && x + value > width)
                return false;
            for (int i = 0; i < held; ++i)
                put(rle4 ? ((i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) : p[i]);
            if (held < value) {
                x = qMin(x, width);
                break;
            }
            p += qMin<qint64>(padded, end - p);
        }
    }
    // Data that runs out once the last row is full is whole, end-of-bitmap code or not.
    stop = { row < height && (row < height - 1 || x < width), x, row };
    return true;
}

} // namespace

bool readBmp(const QByteArray &data, Page &out, QString *error, const Limits &limits)
{
    const auto *file = reinterpret_cast<const uchar *>(data.constData());
    const qint64 size = data.size();
    if (size < 14 + 12)
        return refuse(error, QStringLiteral("le fichier est trop court."));
    const quint32 offset = u32(file + 10);
    const quint32 headerSize = u32(file + 14);
    if (headerSize < 12 || 14 + qint64(headerSize) > size)
        return refuse(error, QStringLiteral("son en-tête est invalide."));
    const uchar *h = file + 14;
    qint64 width = 0, height = 0;
    int bits = 0;
    quint32 compression = kRgb, colorsUsed = 0;
    int paletteEntrySize = 4;
    quint32 masks[4] = {};
    int xdpm = 0, ydpm = 0;
    if (headerSize == 12) { // OS/2 1.x
        width = u16(h + 4);
        height = qint16(u16(h + 6));
        bits = u16(h + 10);
        paletteEntrySize = 3;
    } else {
        if (headerSize < 16)
            return refuse(error, QStringLiteral("son en-tête est invalide."));
        width = qint32(u32(h + 4));
        height = qint32(u32(h + 8));
        bits = u16(h + 14);
        if (headerSize >= 20)
            compression = u32(h + 16);
        if (headerSize >= 32) {
            xdpm = int(qint32(u32(h + 24)));
            ydpm = int(qint32(u32(h + 28)));
        }
        if (headerSize >= 36)
            colorsUsed = u32(h + 32);
        if (headerSize >= 52) {
            masks[0] = u32(h + 40);
            masks[1] = u32(h + 44);
            masks[2] = u32(h + 48);
        }
        if (headerSize >= 56)
            masks[3] = u32(h + 52);
        // Masks that follow a 40-byte header.
        if (headerSize == 40 && (compression == kBitFields || compression == kAlphaBitFields)) {
            const int count = compression == kAlphaBitFields ? 4 : 3;
            if (14 + 40 + 4 * count > size)
                return refuse(error, QStringLiteral("le fichier est trop court."));
            for (int i = 0; i < count; ++i)
                masks[i] = u32(h + 40 + 4 * i);
        }
    }
    const bool bottomUp = height > 0;
    if (height < 0)
        height = -height;
    if (width <= 0 || height <= 0)
        return refuse(error, QStringLiteral("ses dimensions (%1 x %2) sont invalides.").arg(width).arg(height));
    if (width * height > limits.maxPixels)
        return refuse(error,
            QStringLiteral("ses dimensions (%1 x %2 pixels) dépassent la taille admise.").arg(width).arg(height));
    if (compression == kJpeg || compression == kPng)
        return refuse(error, QStringLiteral("une image JPEG ou PNG enfermée dans un BMP n'est pas prise en charge."));
    const bool rle = compression == kRle8 || compression == kRle4;
    if (rle && !((compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4)))
        return refuse(error, QStringLiteral("son codage ne correspond pas à sa profondeur de couleur."));
    if (compression > kAlphaBitFields)
        return refuse(error, QStringLiteral("son type de compression (%1) n'est pas pris en charge.").arg(compression));
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refuse(error, QStringLiteral("sa profondeur de couleur (%1 bits) n'est pas prise en charge.").arg(bits));
    // The colour table follows the header (and the masks of a 40-byte header). A table whose
    // size the header gives outright is read whole, and pixels never start inside it: an offset
    // pointing there is wrong. Without that size, an offset before the end of a full table cuts
    // the table short (OS/2 files with fewer colours than their depth allows).
    qint64 tablePos = 14 + qint64(headerSize);
    if (headerSize == 40 && (compression == kBitFields || compression == kAlphaBitFields))
        tablePos += compression == kAlphaBitFields ? 16 : 12;
    qint64 tableEntries = 0;
    qint64 pixelStart = offset;
    if (bits <= 8) {
        tableEntries = qMin<qint64>(colorsUsed ? qint64(colorsUsed) : (qint64(1) << bits), qint64(1) << bits);
        const qint64 tableEnd = tablePos + tableEntries * paletteEntrySize;
        if (colorsUsed && offset < tableEnd && tableEnd <= size)
            pixelStart = tableEnd;
        tableEntries = qMax<qint64>(
            0, qMin<qint64>(tableEntries, (qMin<qint64>(pixelStart, size) - tablePos) / paletteEntrySize));
    }
    if (pixelStart >= size)
        return refuse(error, QStringLiteral("les pixels manquent."));
    const qint64 stride = ((width * bits + 31) / 32) * 4;
    const qint64 available = size - pixelStart;
    // A file whose pixels stop early keeps the rows it holds, as a JPEG cut short does, the rest
    // of the page white; the last row stored needs no padding after its pixels. A file holding
    // less than a hundredth of its pixels is refused: a forged header must not make a few bytes
    // take a page's memory. Run-length data shows where it stops only once decoded: the same
    // rules are applied to it there.
    bool truncated = !rle && stride * (height - 1) + (width * bits + 7) / 8 > available;
    const auto incomplete = [&] {
        return refuse(error,
            QStringLiteral("le fichier est incomplet (%1 x %2 pixels annoncés, données pour moins).")
                .arg(width)
                .arg(height));
    };
    if (truncated && available * 100 < stride * height)
        return incomplete();
    // RLE data can describe at most a few hundred pixels per byte outside forged files.
    if (rle && width * height > 1'000'000 && width * height > available * 1024)
        return refuse(error,
            QStringLiteral("ses dimensions (%1 x %2 pixels) ne correspondent pas à la taille du fichier.")
                .arg(width)
                .arg(height));

    QList<QRgb> palette;
    if (bits <= 8) {
        for (qint64 i = 0; i < tableEntries; ++i) {
            const uchar *e = file + tablePos + i * paletteEntrySize;
            palette.append(qRgb(e[2], e[1], e[0]));
        }
        // Indices past the table have no colour of their own: they show the grey of their
        // number, as other readers do.
        while (palette.size() < (1 << bits))
            palette.append(qRgb(int(palette.size()), int(palette.size()), int(palette.size())));
    }

    QImage image;
    const uchar *pixels = file + pixelStart;
    RleStop rleStop;
    // Pixels of page row `y` the file holds (for run-length data, those it reaches): all of them
    // but in a file cut short.
    const auto pixelsHeld = [&](qint64 y) -> qint64 {
        const qint64 stored = bottomUp ? height - 1 - y : y;
        if (rle)
            return !truncated || stored < rleStop.row ? width : stored == rleStop.row ? rleStop.x : 0;
        const qint64 bytes = available - stored * stride;
        return bytes <= 0 ? 0 : qMin(width, bytes * 8 / bits);
    };
    if (bits <= 8) {
        image = QImage(int(width), int(height), QImage::Format_Indexed8);
        if (image.isNull())
            return refuse(error, QStringLiteral("mémoire insuffisante."));
        image.setColorTable(palette);
        if (rle) {
            image.fill(0);
            if (!decodeRle(
                    pixels, file + size, compression == kRle4, int(width), int(height), image, bottomUp, rleStop))
                return refuse(
                    error, QStringLiteral("ses données compressées débordent de l'image (fichier endommagé)."));
            truncated = rleStop.cut;
            if (truncated && (qint64(rleStop.row) * width + rleStop.x) * 100 < width * height)
                return incomplete();
        }
        // Missing pixels take the table's white, one more entry when it has none and room for
        // it, else the page becomes true colour below.
        int white = -1;
        if (truncated) {
            white = int(palette.indexOf(qRgb(255, 255, 255)));
            if (white < 0 && palette.size() < 256) {
                palette.append(qRgb(255, 255, 255));
                image.setColorTable(palette);
                white = int(palette.size()) - 1;
            }
        }
        if (rle && white >= 0) {
            for (qint64 y = 0; y < height; ++y) {
                const qint64 held = pixelsHeld(y);
                std::memset(image.scanLine(int(y)) + held, white, size_t(width - held));
            }
        } else if (!rle) {
            for (qint64 y = 0; y < height; ++y) {
                const uchar *s = pixels + (bottomUp ? height - 1 - y : y) * stride;
                uchar *d = image.scanLine(int(y));
                const qint64 held = pixelsHeld(y);
                for (qint64 x = 0; x < held; ++x) {
                    const qint64 bit = x * bits;
                    d[x] = uchar((s[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1));
                }
                std::memset(d + held, qMax(white, 0), size_t(width - held));
            }
        }
        if (truncated && white < 0) {
            image = image.convertToFormat(QImage::Format_RGB888);
            if (image.isNull())
                return refuse(error, QStringLiteral("mémoire insuffisante."));
            for (qint64 y = 0; y < height; ++y) {
                const qint64 held = pixelsHeld(y);
                std::memset(image.scanLine(int(y)) + 3 * held, 0xFF, size_t(3 * (width - held)));
            }
        }
        // A table of two greys in one bit is a bilevel page; two colours stay colours.
        if (bits == 1 && palette.size() == 2 && isGreyPalette(palette) && image.format() == QImage::Format_Indexed8)
            image = image.convertToFormat(QImage::Format_Mono, palette);
    } else {
        image = QImage(int(width), int(height), QImage::Format_RGB888);
        if (image.isNull())
            return refuse(error, QStringLiteral("mémoire insuffisante."));
        const bool fields = compression == kBitFields || compression == kAlphaBitFields;
        if (!fields) {
            masks[0] = bits == 16 ? 0x7C00 : 0xFF0000;
            masks[1] = bits == 16 ? 0x03E0 : 0x00FF00;
            masks[2] = bits == 16 ? 0x001F : 0x0000FF;
            masks[3] = 0; // the fourth byte of 32-bit pixels is unused without bit fields
        }
        if (bits == 24 && fields)
            return refuse(error, QStringLiteral("des champs de bits sur 24 bits ne sont pas pris en charge."));
        const Channel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
        for (qint64 y = 0; y < height; ++y) {
            const uchar *s = pixels + (bottomUp ? height - 1 - y : y) * stride;
            uchar *d = image.scanLine(int(y));
            const qint64 held = pixelsHeld(y);
            std::memset(d + 3 * held, 0xFF, size_t(3 * (width - held)));
            for (qint64 x = 0; x < held; ++x, d += 3) {
                if (bits == 24) {
                    d[0] = s[3 * x + 2];
                    d[1] = s[3 * x + 1];
                    d[2] = s[3 * x];
                    continue;
                }
                const quint32 pixel = bits == 16 ? u16(s + 2 * x) : u32(s + 4 * x);
                const int alpha = a.mask ? a.value(pixel) : 255;
                const int rgb[3] = { r.value(pixel), g.value(pixel), b.value(pixel) };
                for (int c = 0; c < 3; ++c)
                    d[c] = uchar((rgb[c] * alpha + 255 * (255 - alpha) + 127) / 255);
            }
        }
    }
    out.xDotsPerInch = xdpm > 0 ? int(xdpm * 0.0254 + 0.5) : 0;
    out.yDotsPerInch = ydpm > 0 ? int(ydpm * 0.0254 + 0.5) : 0;
    if (truncated)
        out.warning = QStringLiteral("L'image est incomplète : la fin du fichier manque.");
    out.image = std::move(image);
    return true;
}

} // namespace imagefile::detail
