// PNG files through libpng, with its limits on chunk sizes and image dimensions set so that a
// forged header or chunk is refused before memory is taken.

#include "core/imaging/image_reader.h"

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

void onWarning(png_structp, png_const_charp message)
{
    logLibraryMessage(QStringLiteral("libpng"), QString::fromUtf8(message));
}

// What the user reads for a libpng error (which is English and technical).
QString explain(const QString &libpngError)
{
    if (libpngError.contains(QLatin1String("truncated")) || libpngError.contains(QLatin1String("Not enough")))
        return QStringLiteral("le fichier est incomplet.");
    if (libpngError.contains(QLatin1String("too large")) || libpngError.contains(QLatin1String("exceeds"))
        || libpngError.contains(QLatin1String("Insufficient memory")) || libpngError.contains(QLatin1String("limit")))
        return QStringLiteral("un bloc de données dépasse la taille admise.");
    if (libpngError.contains(QLatin1String("CRC")))
        return QStringLiteral("une somme de contrôle est fausse, le fichier est endommagé.");
    return QStringLiteral("le fichier est endommagé.");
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

bool readPng(const QByteArray &data, Page &out, QString *error, const Limits &limits)
{
    PngSource src;
    src.data = &data;
    PngReader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, &onError, &onWarning);
    if (r.png)
        r.info = png_create_info_struct(r.png);
    if (!r.png || !r.info) {
        if (error)
            *error = QStringLiteral("Image PNG illisible : mémoire insuffisante.");
        return false;
    }
    // Ancillary chunks (text, profiles, palettes of suggestions) are small in real files.
    png_set_chunk_malloc_max(r.png, 8 * 1024 * 1024);
    png_set_chunk_cache_max(r.png, 1000);
    png_set_user_limits(r.png, 1'000'000, 1'000'000);
    // The chunks of text, profiles and metadata are not used: libpng skips them unread, rather
    // than taking memory for a forged length it only warns about.
    static const png_byte unused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0";
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, unused, 6);
    png_set_read_fn(r.png, &src, &readData);

    QImage image;
    std::vector<uchar> rgba;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(r.png))) {
        if (error)
            *error = QStringLiteral("Image PNG illisible : %1").arg(explain(src.firstError));
        return false;
    }
    png_read_info(r.png, r.info);
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    if (qint64(width) * qint64(height) > limits.maxPixels
        || qint64(width) * qint64(height) * 7 > limits.maxWorkBytes + limits.maxPixels * 3) {
        if (error)
            *error = QStringLiteral("Image PNG refusée : ses dimensions (%1 x %2 pixels) dépassent la taille admise.")
                         .arg(width)
                         .arg(height);
        return false;
    }
    const int colorType = png_get_color_type(r.png, r.info);
    const int bitDepth = png_get_bit_depth(r.png, r.info);
    // Deflate packs at most about 1032 bytes into one: pixels the data cannot hold are refused
    // before memory is taken for them.
    const qint64 rawBytes = qint64(height) * (1 + qint64(png_get_rowbytes(r.png, r.info)));
    if (rawBytes > compressedPixelBytes(data) * 1100 + 65536) {
        if (error)
            *error = QStringLiteral("Image PNG illisible : ses dimensions (%1 x %2 pixels) ne correspondent pas à la "
                                    "taille du fichier.")
                         .arg(width)
                         .arg(height);
        return false;
    }
    // Every pixel becomes RGBA of 8 or 16 bits: palette and low grey depths expanded, the
    // transparent colour of tRNS made alpha. 16-bit samples are cut to their high byte below, after
    // the transparent colour was compared at full depth (libpng's own cut compares after it).
    const bool indexed = colorType == PNG_COLOR_TYPE_PALETTE;
    const bool transparentColour = png_get_valid(r.png, r.info, PNG_INFO_tRNS);
    if (indexed) {
        // Palette pages are read as one index a byte and coloured here, so that an index past
        // the end of the palette (an error of the file: no colour is right) is seen.
        png_set_packing(r.png);
    } else {
        png_set_expand(r.png);
        if (transparentColour)
            png_set_tRNS_to_alpha(r.png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(r.png);
        // An opaque alpha for pages without one (a filler on top of tRNS alpha would hide it).
        if (!transparentColour && !(colorType & PNG_COLOR_MASK_ALPHA))
            png_set_filler(r.png, bitDepth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    const size_t bytesPerSample = bitDepth == 16 ? 2 : 1;
    const size_t pixelBytes = indexed ? 1 : 4 * bytesPerSample;
    if (png_get_rowbytes(r.png, r.info) != size_t(width) * pixelBytes)
        png_error(r.png, "unexpected row size");
    // The palette as opaque-or-not RGBA entries.
    uchar colours[256][4] = {};
    int paletteSize = 0;
    if (indexed) {
        png_colorp palette = nullptr;
        png_get_PLTE(r.png, r.info, &palette, &paletteSize);
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_color_16p unused = nullptr;
        if (transparentColour)
            png_get_tRNS(r.png, r.info, &alphas, &alphaCount, &unused);
        for (int i = 0; i < paletteSize && i < 256; ++i) {
            colours[i][0] = palette[i].red;
            colours[i][1] = palette[i].green;
            colours[i][2] = palette[i].blue;
            colours[i][3] = alphas && i < alphaCount ? alphas[i] : 255;
        }
    }

    image = QImage(int(width), int(height), QImage::Format_RGB888);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("Image PNG illisible : mémoire insuffisante.");
        return false;
    }
    // One decoded row laid on white into the page's row: false for an index past the palette.
    const auto layOnWhite = [&](const uchar *s, uchar *d) {
        const size_t step = bytesPerSample; // the high byte comes first
        for (png_uint_32 x = 0; x < width; ++x, s += pixelBytes, d += 3) {
            const uchar *p = s;
            size_t at = step;
            if (indexed) {
                if (s[0] >= paletteSize)
                    return false;
                p = colours[s[0]];
                at = 1;
            }
            const unsigned a = p[3 * at];
            d[0] = uchar((p[0] * a + 255 * (255 - a) + 127) / 255);
            d[1] = uchar((p[at] * a + 255 * (255 - a) + 127) / 255);
            d[2] = uchar((p[2 * at] * a + 255 * (255 - a) + 127) / 255);
        }
        return true;
    };
    const auto badIndex = [&] {
        if (error)
            *error = QStringLiteral("Image PNG illisible : des pixels désignent des couleurs absentes de sa palette.");
        return false;
    };
    const size_t rowBytes = size_t(width) * pixelBytes;
    if (png_get_interlace_type(r.png, r.info) == PNG_INTERLACE_NONE) {
        // Row by row: the decoded samples never take a page of their own.
        rgba.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(r.png, rgba.data(), nullptr);
            if (!layOnWhite(rgba.data(), image.scanLine(int(y))))
                return badIndex();
        }
    } else {
        // An interlaced page comes in seven passes over the whole page.
        rgba.resize(rowBytes * height);
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = rgba.data() + size_t(y) * rowBytes;
        png_read_image(r.png, rows.data());
        for (png_uint_32 y = 0; y < height; ++y)
            if (!layOnWhite(rows[y], image.scanLine(int(y))))
                return badIndex();
    }
    png_read_end(r.png, nullptr);
    png_uint_32 xres = 0, yres = 0;
    int unit = 0;
    if (png_get_pHYs(r.png, r.info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER) {
        out.xDotsPerInch = int(xres * 0.0254 + 0.5);
        out.yDotsPerInch = int(yres * 0.0254 + 0.5);
    }
    out.image = std::move(image);
    return true;
}

} // namespace imagefile::detail
