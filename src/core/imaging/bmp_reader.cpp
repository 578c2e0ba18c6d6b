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

Failure refuse(FailureKind kind, const QString &why)
{
    return fail(kind, QStringLiteral("Image BMP illisible : %1").arg(why));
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

// What the file and info headers give. `height` is the number of rows, `bottomUp` their order.
struct BmpHeader {
    quint32 offset = 0;
    quint32 headerSize = 0;
    qint64 width = 0;
    qint64 height = 0;
    bool bottomUp = true;
    int bits = 0;
    quint32 compression = kRgb;
    quint32 colorsUsed = 0;
    int paletteEntrySize = 4;
    quint32 masks[4] = {};
    int xdpm = 0;
    int ydpm = 0;

    bool rle() const { return compression == kRle8 || compression == kRle4; }
    bool bitFields() const { return compression == kBitFields || compression == kAlphaBitFields; }
    // A 40-byte header followed by its bit-field masks.
    bool masksAfterHeader() const { return headerSize == 40 && bitFields(); }
};

// Where the colour table and the pixels lie in the file.
struct BmpLayout {
    qint64 tablePos = 0;
    qint64 tableEntries = 0;
    qint64 pixelStart = 0;
};

// The stored pixels and how much of them the file holds.
struct BmpPixels {
    const uchar *start = nullptr;
    qint64 available = 0;
    qint64 stride = 0;
    bool truncated = false;
    RleStop rleStop;
};

Failure refuseIncomplete(const BmpHeader &h)
{
    return refuse(FailureKind::Damaged,
        QStringLiteral("le fichier est incomplet (%1 x %2 pixels annoncés, données pour moins).")
            .arg(h.width)
            .arg(h.height));
}

// The OS/2 1.x header or the Windows ones, with the masks that follow a 40-byte header.
Outcome readHeaders(const uchar *file, qint64 size, BmpHeader &h)
{
    if (size < 14 + 12)
        return refuse(FailureKind::Damaged, QStringLiteral("le fichier est trop court."));
    h.offset = u32(file + 10);
    h.headerSize = u32(file + 14);
    if (h.headerSize < 12 || 14 + qint64(h.headerSize) > size)
        return refuse(FailureKind::Damaged, QStringLiteral("son en-tête est invalide."));
    const uchar *info = file + 14;
    if (h.headerSize == 12) { // OS/2 1.x
        h.width = u16(info + 4);
        h.height = qint16(u16(info + 6));
        h.bits = u16(info + 10);
        h.paletteEntrySize = 3;
    } else {
        if (h.headerSize < 16)
            return refuse(FailureKind::Damaged, QStringLiteral("son en-tête est invalide."));
        h.width = qint32(u32(info + 4));
        h.height = qint32(u32(info + 8));
        h.bits = u16(info + 14);
        if (h.headerSize >= 20)
            h.compression = u32(info + 16);
        if (h.headerSize >= 32) {
            h.xdpm = int(qint32(u32(info + 24)));
            h.ydpm = int(qint32(u32(info + 28)));
        }
        if (h.headerSize >= 36)
            h.colorsUsed = u32(info + 32);
        if (h.headerSize >= 52) {
            h.masks[0] = u32(info + 40);
            h.masks[1] = u32(info + 44);
            h.masks[2] = u32(info + 48);
        }
        if (h.headerSize >= 56)
            h.masks[3] = u32(info + 52);
        if (h.masksAfterHeader()) {
            const int count = h.compression == kAlphaBitFields ? 4 : 3;
            if (14 + 40 + 4 * count > size)
                return refuse(FailureKind::Damaged, QStringLiteral("le fichier est trop court."));
            for (int i = 0; i < count; ++i)
                h.masks[i] = u32(info + 40 + 4 * i);
        }
    }
    h.bottomUp = h.height > 0;
    if (h.height < 0)
        h.height = -h.height;
    return Done {};
}

// Sizes, compressions and depths this reader does not take.
Outcome checkSupported(const BmpHeader &h, const Limits &limits)
{
    if (h.width <= 0 || h.height <= 0)
        return refuse(FailureKind::Damaged,
            QStringLiteral("ses dimensions (%1 x %2) sont invalides.").arg(h.width).arg(h.height));
    if (h.width * h.height > limits.maxPixels)
        return refuse(FailureKind::TooLarge,
            QStringLiteral("ses dimensions (%1 x %2 pixels) dépassent la taille admise.").arg(h.width).arg(h.height));
    if (h.compression == kJpeg || h.compression == kPng)
        return refuse(FailureKind::Unsupported,
            QStringLiteral("une image JPEG ou PNG enfermée dans un BMP n'est pas prise en charge."));
    if (h.rle() && !((h.compression == kRle8 && h.bits == 8) || (h.compression == kRle4 && h.bits == 4)))
        return refuse(FailureKind::Damaged, QStringLiteral("son codage ne correspond pas à sa profondeur de couleur."));
    if (h.compression > kAlphaBitFields)
        return refuse(FailureKind::Unsupported,
            QStringLiteral("son type de compression (%1) n'est pas pris en charge.").arg(h.compression));
    const int bits = h.bits;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refuse(FailureKind::Unsupported,
            QStringLiteral("sa profondeur de couleur (%1 bits) n'est pas prise en charge.").arg(bits));
    return Done {};
}

// The colour table follows the header (and the masks of a 40-byte header). A table whose size
// the header gives outright is read whole, and pixels never start inside it: an offset pointing
// there is wrong. Without that size, an offset before the end of a full table cuts the table
// short (OS/2 files with fewer colours than their depth allows).
BmpLayout locate(const BmpHeader &h, qint64 size)
{
    BmpLayout layout;
    layout.tablePos = 14 + qint64(h.headerSize);
    if (h.masksAfterHeader())
        layout.tablePos += h.compression == kAlphaBitFields ? 16 : 12;
    layout.pixelStart = h.offset;
    if (h.bits <= 8) {
        const qint64 full = qint64(1) << h.bits;
        qint64 entries = qMin<qint64>(h.colorsUsed ? qint64(h.colorsUsed) : full, full);
        const qint64 tableEnd = layout.tablePos + entries * h.paletteEntrySize;
        if (h.colorsUsed && h.offset < tableEnd && tableEnd <= size)
            layout.pixelStart = tableEnd;
        layout.tableEntries = qMax<qint64>(
            0, qMin<qint64>(entries, (qMin<qint64>(layout.pixelStart, size) - layout.tablePos) / h.paletteEntrySize));
    }
    return layout;
}

// A file whose pixels stop early keeps the rows it holds, as a JPEG cut short does, the rest of
// the page white; the last row stored needs no padding after its pixels. A file holding less
// than a hundredth of its pixels is refused: a forged header must not make a few bytes take a
// page's memory. Run-length data shows where it stops only once decoded: the same rules are
// applied to it there.
Outcome measurePixels(const uchar *file, qint64 size, const BmpHeader &h, const BmpLayout &layout, BmpPixels &pixels)
{
    if (layout.pixelStart >= size)
        return refuse(FailureKind::Damaged, QStringLiteral("les pixels manquent."));
    pixels.start = file + layout.pixelStart;
    pixels.stride = ((h.width * h.bits + 31) / 32) * 4;
    pixels.available = size - layout.pixelStart;
    pixels.truncated = !h.rle() && pixels.stride * (h.height - 1) + (h.width * h.bits + 7) / 8 > pixels.available;
    if (pixels.truncated && pixels.available * 100 < pixels.stride * h.height)
        return refuseIncomplete(h);
    // RLE data can describe at most a few hundred pixels per byte outside forged files.
    const qint64 area = h.width * h.height;
    if (h.rle() && area > 1'000'000 && area > pixels.available * 1024)
        return refuse(FailureKind::Damaged,
            QStringLiteral("ses dimensions (%1 x %2 pixels) ne correspondent pas à la taille du fichier.")
                .arg(h.width)
                .arg(h.height));
    return Done {};
}

// Pixels of page row `y` the file holds (for run-length data, those it reaches): all of them
// but in a file cut short.
qint64 pixelsHeld(const BmpHeader &h, const BmpPixels &pixels, qint64 y)
{
    const qint64 stored = h.bottomUp ? h.height - 1 - y : y;
    if (h.rle()) {
        if (!pixels.truncated || stored < pixels.rleStop.row)
            return h.width;
        return stored == pixels.rleStop.row ? pixels.rleStop.x : 0;
    }
    const qint64 bytes = pixels.available - stored * pixels.stride;
    return bytes <= 0 ? 0 : qMin(h.width, bytes * 8 / h.bits);
}

const uchar *storedRow(const BmpHeader &h, const BmpPixels &pixels, qint64 y)
{
    return pixels.start + (h.bottomUp ? h.height - 1 - y : y) * pixels.stride;
}

QList<QRgb> readPalette(const uchar *file, const BmpHeader &h, const BmpLayout &layout)
{
    QList<QRgb> palette;
    for (qint64 i = 0; i < layout.tableEntries; ++i) {
        const uchar *e = file + layout.tablePos + i * h.paletteEntrySize;
        palette.append(qRgb(e[2], e[1], e[0]));
    }
    // Indices past the table have no colour of their own: they show the grey of their number,
    // as other readers do.
    while (palette.size() < (1 << h.bits))
        palette.append(qRgb(int(palette.size()), int(palette.size()), int(palette.size())));
    return palette;
}

// Unpacks the stored indices of 1, 2, 4 and 8 bits; pixels the file lacks take `missing`.
void unpackIndices(const BmpHeader &h, const BmpPixels &pixels, int missing, QImage &image)
{
    const int bits = h.bits;
    for (qint64 y = 0; y < h.height; ++y) {
        const uchar *s = storedRow(h, pixels, y);
        uchar *d = image.scanLine(int(y));
        const qint64 held = pixelsHeld(h, pixels, y);
        for (qint64 x = 0; x < held; ++x) {
            const qint64 bit = x * bits;
            d[x] = uchar((s[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1));
        }
        std::memset(d + held, missing, size_t(h.width - held));
    }
}

// A page of 1 to 8 bits: indices into the colour table, or true colour when pixels are
// missing and the table has no room for their white.
Outcome readIndexed(
    const uchar *file, qint64 size, const BmpHeader &h, QList<QRgb> palette, BmpPixels &pixels, QImage &image)
{
    const qint64 width = h.width;
    const qint64 height = h.height;
    image = QImage(int(width), int(height), QImage::Format_Indexed8);
    if (image.isNull())
        return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante."));
    image.setColorTable(palette);
    const bool rle = h.rle();
    if (rle) {
        image.fill(0);
        if (!decodeRle(pixels.start, file + size, h.compression == kRle4, int(width), int(height), image, h.bottomUp,
                pixels.rleStop))
            return refuse(FailureKind::Damaged,
                QStringLiteral("ses données compressées débordent de l'image (fichier endommagé)."));
        pixels.truncated = pixels.rleStop.cut;
        if (pixels.truncated && (qint64(pixels.rleStop.row) * width + pixels.rleStop.x) * 100 < width * height)
            return refuseIncomplete(h);
    }
    // Missing pixels take the table's white, one more entry when it has none and room for it,
    // else the page becomes true colour below.
    int white = -1;
    if (pixels.truncated) {
        white = int(palette.indexOf(qRgb(255, 255, 255)));
        if (white < 0 && palette.size() < 256) {
            palette.append(qRgb(255, 255, 255));
            image.setColorTable(palette);
            white = int(palette.size()) - 1;
        }
    }
    if (rle && white >= 0) {
        for (qint64 y = 0; y < height; ++y) {
            const qint64 held = pixelsHeld(h, pixels, y);
            std::memset(image.scanLine(int(y)) + held, white, size_t(width - held));
        }
    } else if (!rle) {
        unpackIndices(h, pixels, qMax(white, 0), image);
    }
    if (pixels.truncated && white < 0) {
        image = image.convertToFormat(QImage::Format_RGB888);
        if (image.isNull())
            return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante."));
        for (qint64 y = 0; y < height; ++y) {
            const qint64 held = pixelsHeld(h, pixels, y);
            std::memset(image.scanLine(int(y)) + 3 * held, 0xFF, size_t(3 * (width - held)));
        }
    }
    // A table of two greys in one bit is a bilevel page; two colours stay colours.
    if (h.bits == 1 && palette.size() == 2 && isGreyPalette(palette) && image.format() == QImage::Format_Indexed8)
        image = image.convertToFormat(QImage::Format_Mono, palette);
    return Done {};
}

// A page of 16, 24 or 32 bits, through its bit fields (or the default ones), alpha laid on white.
Outcome readTrueColour(BmpHeader h, const BmpPixels &pixels, QImage &image)
{
    const qint64 width = h.width;
    const qint64 height = h.height;
    const int bits = h.bits;
    image = QImage(int(width), int(height), QImage::Format_RGB888);
    if (image.isNull())
        return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante."));
    const bool fields = h.bitFields();
    if (!fields) {
        h.masks[0] = bits == 16 ? 0x7C00 : 0xFF0000;
        h.masks[1] = bits == 16 ? 0x03E0 : 0x00FF00;
        h.masks[2] = bits == 16 ? 0x001F : 0x0000FF;
        h.masks[3] = 0; // the fourth byte of 32-bit pixels is unused without bit fields
    }
    if (bits == 24 && fields)
        return refuse(
            FailureKind::Unsupported, QStringLiteral("des champs de bits sur 24 bits ne sont pas pris en charge."));
    const Channel r(h.masks[0]), g(h.masks[1]), b(h.masks[2]), a(h.masks[3]);
    for (qint64 y = 0; y < height; ++y) {
        const uchar *s = storedRow(h, pixels, y);
        uchar *d = image.scanLine(int(y));
        const qint64 held = pixelsHeld(h, pixels, y);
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
    return Done {};
}

} // namespace

Result<Page> readBmp(const QByteArray &data, const Limits &limits)
{
    const auto *file = reinterpret_cast<const uchar *>(data.constData());
    const qint64 size = data.size();
    BmpHeader h;
    if (Outcome known = readHeaders(file, size, h); !known)
        return known.failure();
    if (Outcome supported = checkSupported(h, limits); !supported)
        return supported.failure();
    const BmpLayout layout = locate(h, size);
    BmpPixels pixels;
    if (Outcome measured = measurePixels(file, size, h, layout, pixels); !measured)
        return measured.failure();

    Page page;
    const Outcome read = h.bits <= 8 ? readIndexed(file, size, h, readPalette(file, h, layout), pixels, page.image)
                                     : readTrueColour(h, pixels, page.image);
    if (!read)
        return read.failure();
    page.xDotsPerInch = h.xdpm > 0 ? int(h.xdpm * 0.0254 + 0.5) : 0;
    page.yDotsPerInch = h.ydpm > 0 ? int(h.ydpm * 0.0254 + 0.5) : 0;
    if (pixels.truncated)
        page.warning = QStringLiteral("L'image est incomplète : la fin du fichier manque.");
    return page;
}

} // namespace imagefile::detail
