// PNG files through libpng, with its limits on chunk sizes and image dimensions set so that a
// forged header or chunk is refused before memory is taken.

#include "core/imaging/image_reader.h"

#include "core/imaging/dib_graphic.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace imagefile::detail {
namespace {

struct PngSource {
    const QByteArray *data = nullptr;
    qint64 pos = 0;
    QString firstError;
};

void readData(png_structp png, png_bytep out, png_size_t length)
{
    auto *src = static_cast<PngSource *>(png_get_io_ptr(png));
    if (src->pos + qint64(length) > src->data->size())
        png_error(png, "Read Error: file truncated");
    std::memcpy(out, src->data->constData() + src->pos, length);
    src->pos += qint64(length);
}

void onError(png_structp png, png_const_charp message)
{
    auto *src = static_cast<PngSource *>(png_get_error_ptr(png));
    logLibraryMessage(QStringLiteral("libpng"), QString::fromUtf8(message));
    if (src->firstError.isEmpty())
        src->firstError = QString::fromUtf8(message);
    png_longjmp(png, 1);
}

// The largest chunk accepted; image data may be as large as the page needs.
constexpr png_alloc_size_t kChunkLimit = 8 * 1024 * 1024;

void onWarning(png_structp png, png_const_charp message)
{
    // libpng only warns about a chunk longer than its limit, and then takes memory for all of
    // it: such a chunk is an error here.
    if (std::strstr(message, "chunk data is too large"))
        png_error(png, message);
    logLibraryMessage(QStringLiteral("libpng"), QString::fromUtf8(message));
}

// What the user reads for a libpng error (which is English and technical), and its kind.
Failure explain(const QString &libpngError)
{
    const auto refused = [](FailureKind kind, const QString &why) {
        return fail(kind, QStringLiteral("Image PNG illisible : %1").arg(why));
    };
    if (libpngError.contains(QLatin1String("truncated")) || libpngError.contains(QLatin1String("Not enough")))
        return refused(FailureKind::Damaged, QStringLiteral("le fichier est incomplet."));
    if (libpngError.contains(QLatin1String("too large")) || libpngError.contains(QLatin1String("exceeds"))
        || libpngError.contains(QLatin1String("Insufficient memory")) || libpngError.contains(QLatin1String("limit")))
        return refused(FailureKind::TooLarge, QStringLiteral("un bloc de données dépasse la taille admise."));
    if (libpngError.contains(QLatin1String("CRC")))
        return refused(
            FailureKind::Damaged, QStringLiteral("une somme de contrôle est fausse, le fichier est endommagé."));
    return refused(FailureKind::Damaged, QStringLiteral("le fichier est endommagé."));
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Bytes of compressed pixel data (all IDAT chunks) the file holds.
qint64 compressedPixelBytes(const QByteArray &data)
{
    qint64 total = 0;
    qint64 pos = 8;
    while (pos + 12 <= data.size()) {
        const auto *p = reinterpret_cast<const uchar *>(data.constData() + pos);
        const quint32 length = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
        if (std::memcmp(p + 4, "IDAT", 4) == 0)
            total += qMin<qint64>(length, data.size() - pos - 8);
        pos += 12 + qint64(length);
    }
    return total;
}

uchar onWhite(unsigned value, unsigned alpha)
{
    return uchar((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Libpng's structures with their limits: every chunk is bounded, and the chunks that are not
// used are skipped unread.
bool createReader(PngReader &r, PngSource &src)
{
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, &onError, &onWarning);
    if (r.png)
        r.info = png_create_info_struct(r.png);
    if (!r.png || !r.info)
        return false;
    // Ancillary chunks (text, profiles, calibrations, palettes of suggestions) are small in real
    // files; the image data may be as large as the page needs.
    png_set_chunk_malloc_max(r.png, kChunkLimit);
    png_set_chunk_cache_max(r.png, 1000);
    png_set_user_limits(r.png, 1'000'000, 1'000'000);
    // The chunks of text, profiles and metadata are not used: libpng skips them unread, rather
    // than taking memory for a forged length it only warns about.
    static const png_byte unused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0";
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, unused, 6);
    png_set_read_fn(r.png, &src, &readData);
    return true;
}

// Refuses a page larger than the limits, or larger than its compressed data can hold: deflate
// packs at most about 1032 bytes into one, and pixels the data cannot hold are refused before
// memory is taken for them.
Outcome checkDimensions(const PngReader &r, const QByteArray &data, const Limits &limits)
{
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    if (qint64(width) * qint64(height) > limits.maxPixels
        || qint64(width) * qint64(height) * 7 > limits.maxWorkBytes + limits.maxPixels * 3)
        return fail(FailureKind::TooLarge,
            QStringLiteral("Image PNG refusée : ses dimensions (%1 x %2 pixels) dépassent la taille admise.")
                .arg(width)
                .arg(height));
    const qint64 rawBytes = qint64(height) * (1 + qint64(png_get_rowbytes(r.png, r.info)));
    if (rawBytes > compressedPixelBytes(data) * 1100 + 65536)
        return fail(FailureKind::Damaged,
            QStringLiteral("Image PNG illisible : ses dimensions (%1 x %2 pixels) ne correspondent pas à la "
                           "taille du fichier.")
                .arg(width)
                .arg(height));
    return Done {};
}

// What the page is made of and how the decoded samples become its pixels.
struct PngKind {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    bool indexed = false;
    bool grey = false;
    bool alpha = false;
    png_color_16p transparent = nullptr;
    bool transparentColour = false;
    int paletteSize = 0;
    bool bilevel = false;
    bool greyRamp = false;
    // A grey level of 2 bits is entry 5 times it of the 16-grey ramp.
    unsigned rampStep = 1;
    // 16-bit samples compared whole with a transparent colour.
    bool wide = false;
    QImage::Format format = QImage::Format_RGB888;
    // Known once libpng's transforms are set.
    size_t channels = 0;
    bool direct = false;
    size_t decodedRowBytes = 0;
};

// The page keeps the kind of the file: bilevel pages stay 1 bit, grey pages grey (2 and 4 bits
// on the 16-grey ramp, 8 and 16 bits as 256 greys), palette pages indexed, the rest RGB.
// Transparency is laid on white: into the colour table where there is one, else pixel by pixel.
PngKind describePage(const PngReader &r, QList<QRgb> &table)
{
    PngKind k;
    k.width = png_get_image_width(r.png, r.info);
    k.height = png_get_image_height(r.png, r.info);
    const int colorType = png_get_color_type(r.png, r.info);
    k.bitDepth = png_get_bit_depth(r.png, r.info);
    k.indexed = colorType == PNG_COLOR_TYPE_PALETTE;
    k.grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    k.alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    png_bytep paletteAlphas = nullptr;
    int alphaCount = 0;
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS))
        png_get_tRNS(r.png, r.info, &paletteAlphas, &alphaCount, &k.transparent);
    k.transparentColour = !k.indexed && k.transparent != nullptr;
    if (k.indexed) {
        png_colorp palette = nullptr;
        png_get_PLTE(r.png, r.info, &palette, &k.paletteSize);
        for (int i = 0; i < k.paletteSize; ++i) {
            const unsigned a = paletteAlphas && i < alphaCount ? paletteAlphas[i] : 255;
            table.append(qRgb(onWhite(palette[i].red, a), onWhite(palette[i].green, a), onWhite(palette[i].blue, a)));
        }
    }
    // A palette of two greys in one bit is a bilevel page; two colours stay colours.
    k.bilevel = k.bitDepth == 1 && (k.grey || (k.paletteSize == 2 && isGreyPalette(table)));
    k.greyRamp = k.grey && (k.bitDepth == 2 || k.bitDepth == 4);
    if (k.grey && (k.bitDepth == 1 || k.greyRamp)) {
        const int levels = k.bitDepth == 1 ? 2 : 16;
        for (int i = 0; i < levels; ++i)
            table.append(qRgb(255 * i / (levels - 1), 255 * i / (levels - 1), 255 * i / (levels - 1)));
    }
    k.rampStep = k.greyRamp ? 15u / ((1u << k.bitDepth) - 1) : 1u;
    if (k.grey && k.bitDepth < 8 && k.transparentColour && k.transparent->gray < (1u << k.bitDepth))
        table[int(k.transparent->gray * k.rampStep)] = qRgb(255, 255, 255);
    // 16-bit samples are cut to their high byte, except where a transparent colour is given:
    // it is compared at full depth (libpng's own cut compares after it).
    k.wide = k.bitDepth == 16 && k.transparentColour;
    if (k.bilevel)
        k.format = QImage::Format_Mono;
    else if (k.indexed || k.greyRamp)
        k.format = QImage::Format_Indexed8;
    else if (k.grey)
        k.format = QImage::Format_Grayscale8;
    return k;
}

// Sets libpng's transforms for the page and checks the rows it will decode. Holds nothing that
// a libpng error must destroy: the error leaves through here.
void setTransforms(const PngReader &r, PngKind &k)
{
    if (k.bitDepth == 16 && !k.wide)
        png_set_strip_16(r.png);
    // Indices and grey levels below 8 bits one a byte (bilevel pages apart): indices past the
    // palette are seen, and the rows are laid out as the page's.
    if (k.bitDepth < 8 && !k.bilevel)
        png_set_packing(r.png);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);

    // Rows whose decoded samples are laid out as the page's are decoded into the page and
    // finished there; the others (alpha, 16-bit samples compared whole) pass through a buffer.
    const size_t pageRowBytes
        = k.bilevel ? (size_t(k.width) + 7) / 8 : size_t(k.width) * (k.format == QImage::Format_RGB888 ? 3 : 1);
    k.direct = !k.alpha && !k.wide;
    k.channels = png_get_channels(r.png, r.info);
    k.decodedRowBytes = k.direct ? pageRowBytes : size_t(k.width) * k.channels * (k.wide ? 2 : 1);
    if (png_get_rowbytes(r.png, r.info) != k.decodedRowBytes)
        png_error(r.png, "unexpected row size");
}

// Finishes one row of the page from its decoded samples `s` into `d`: false for an index past
// the palette.
bool finishRow(const PngKind &k, const uchar *s, uchar *d)
{
    const png_uint_32 width = k.width;
    if (k.indexed && !k.bilevel) {
        for (png_uint_32 x = 0; x < width; ++x)
            if (s[x] >= k.paletteSize)
                return false;
    } else if (k.greyRamp && k.rampStep != 1) {
        for (png_uint_32 x = 0; x < width; ++x)
            d[x] = uchar(s[x] * k.rampStep);
    } else if (k.alpha) {
        const size_t colours = k.channels - 1;
        for (png_uint_32 x = 0; x < width; ++x, s += k.channels, d += colours)
            for (size_t c = 0; c < colours; ++c)
                d[c] = onWhite(s[c], s[colours]);
    } else if (k.wide) {
        // Samples of two bytes, the high one first.
        const size_t colours = k.channels;
        const png_color_16p t = k.transparent;
        const unsigned key[3] = { k.grey ? t->gray : t->red, t->green, t->blue };
        for (png_uint_32 x = 0; x < width; ++x, s += 2 * colours, d += colours) {
            bool clear = true;
            for (size_t c = 0; c < colours; ++c)
                clear = clear && ((unsigned(s[2 * c]) << 8) | s[2 * c + 1]) == key[c];
            for (size_t c = 0; c < colours; ++c)
                d[c] = clear ? 255 : s[2 * c];
        }
    } else if (k.transparentColour && !k.bilevel && !k.greyRamp) {
        const png_color_16p t = k.transparent;
        if (k.grey) {
            for (png_uint_32 x = 0; x < width; ++x)
                if (d[x] == t->gray)
                    d[x] = 255;
        } else {
            for (png_uint_32 x = 0; x < width; ++x, d += 3)
                if (d[0] == t->red && d[1] == t->green && d[2] == t->blue)
                    d[0] = d[1] = d[2] = 255;
        }
    }
    return true;
}

// Decodes the rows into the page, through `samples` where they are not laid out as its own;
// false for an index past the palette. Like setTransforms, holds nothing a libpng error must
// destroy.
bool decodeRows(
    const PngReader &r, const PngKind &k, QImage &image, std::vector<uchar> &samples, std::vector<png_bytep> &rows)
{
    if (png_get_interlace_type(r.png, r.info) == PNG_INTERLACE_NONE) {
        // Row by row: the decoded samples never take a page of their own.
        if (!k.direct)
            samples.resize(k.decodedRowBytes);
        for (png_uint_32 y = 0; y < k.height; ++y) {
            uchar *row = image.scanLine(int(y));
            uchar *decoded = k.direct ? row : samples.data();
            png_read_row(r.png, decoded, nullptr);
            if (!finishRow(k, decoded, row))
                return false;
        }
        return true;
    }
    // An interlaced page comes in seven passes over the whole page.
    if (!k.direct)
        samples.resize(k.decodedRowBytes * k.height);
    rows.resize(k.height);
    for (png_uint_32 y = 0; y < k.height; ++y)
        rows[y] = k.direct ? image.scanLine(int(y)) : samples.data() + size_t(y) * k.decodedRowBytes;
    png_read_image(r.png, rows.data());
    for (png_uint_32 y = 0; y < k.height; ++y)
        if (!finishRow(k, rows[y], image.scanLine(int(y))))
            return false;
    return true;
}

} // namespace

int pngFrameCount(const QByteArray &data)
{
    // The frame count is in the acTL chunk, which comes before the first IDAT.
    qint64 pos = 8;
    while (pos + 12 <= data.size()) {
        const auto *p = reinterpret_cast<const uchar *>(data.constData() + pos);
        const quint32 length = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
        if (std::memcmp(p + 4, "IDAT", 4) == 0)
            return 1;
        if (std::memcmp(p + 4, "acTL", 4) == 0 && length >= 8 && pos + 16 <= data.size())
            return int(
                qMin<quint32>((quint32(p[8]) << 24) | (quint32(p[9]) << 16) | (quint32(p[10]) << 8) | p[11], 1u << 30));
        pos += 12 + qint64(length);
    }
    return 1;
}

Result<Page> readPng(const QByteArray &data, const Limits &limits)
{
    const Failure noMemory
        = fail(FailureKind::OutOfMemory, QStringLiteral("Image PNG illisible : mémoire insuffisante."));
    PngSource src;
    src.data = &data;
    PngReader r;
    if (!createReader(r, src))
        return noMemory;

    // Everything that outlives a libpng error is made before setjmp.
    Page page;
    QList<QRgb> table;
    std::vector<uchar> samples;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(r.png)))
        return explain(src.firstError);
    png_read_info(r.png, r.info);
    if (Outcome fits = checkDimensions(r, data, limits); !fits)
        return fits.failure();
    PngKind kind = describePage(r, table);
    setTransforms(r, kind);

    QImage &image = page.image;
    image = QImage(int(kind.width), int(kind.height), kind.format);
    if (image.isNull())
        return noMemory;
    if (!table.isEmpty())
        image.setColorTable(table);
    if (!decodeRows(r, kind, image, samples, rows))
        return fail(FailureKind::Damaged,
            QStringLiteral("Image PNG illisible : des pixels désignent des couleurs absentes de sa palette."));
    png_read_end(r.png, nullptr);
    png_uint_32 xres = 0, yres = 0;
    int unit = 0;
    if (png_get_pHYs(r.png, r.info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER) {
        page.xDotsPerInch = int(xres * 0.0254 + 0.5);
        page.yDotsPerInch = int(yres * 0.0254 + 0.5);
    }
    return page;
}

} // namespace imagefile::detail
