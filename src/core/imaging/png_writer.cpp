/*
 * Encodes a bitmap as an interlaced PNG through libpng and sends the bytes to a device. writeImage
 * chooses the colour type, depth, palette and row pointers, then encode makes the libpng calls in
 * the order the library needs. The callbacks share one WriteState, reached through libpng's error
 * and io pointers. A device failure, a cancel or a libpng error jumps back into encode, which
 * returns false, and writeImage reads the flags to choose the failure it reports.
 */
#include "core/imaging/png_writer.h"

#include "core/imaging/image_write_start.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <vector>

namespace pngfile {
namespace {

// The same object serves as error pointer and io pointer. The two flags are needed because
// cancels, device failures and libpng's own errors all leave by one path.
struct WriteState {
    QIODevice *device = nullptr;
    ProgressTicker *ticker = nullptr;
    int height = 1;
    int passes = 1;
    bool writeFailed = false;
    bool cancelled = false;
    char message[256] = {};
};

void onError(png_structp png, png_const_charp message)
{
    auto *state = static_cast<WriteState *>(png_get_error_ptr(png));
    // The text is copied because the jump below abandons the frames it may live in. qstrncpy cuts
    // it to 255 characters and a final zero.
    qstrncpy(state->message, message, sizeof state->message);
    // libpng does not allow an error handler to return, so control goes to the setjmp in encode.
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) { }

void onWrite(png_structp png, png_bytep data, size_t length)
{
    auto *state = static_cast<WriteState *>(png_get_io_ptr(png));
    if (state->device->write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length)) {
        state->writeFailed = true;
        png_error(png, "write failed");
    }
}

// With a null flush function libpng would use its own, which takes the io pointer for a FILE.
void onFlush(png_structp) { }

void onRow(png_structp png, png_uint_32 row, int pass)
{
    auto *state = static_cast<WriteState *>(png_get_io_ptr(png));
    // libpng reports the pass of the row just written, and the next row number.
    const long long done = (long long)pass * state->height + row;
    // With 100 rows and 7 passes, row 50 of pass 2 gives 250 of 700.
    if (!state->ticker->step(done, (long long)state->passes * state->height)) {
        state->cancelled = true;
        png_error(png, "cancelled");
    }
}

// The libpng part, kept free of objects with destructors because of setjmp/longjmp.
bool encode(png_structp png, png_infop info, WriteState &state, const TDibGraphic &image, png_bytepp rows,
    const png_color *palette, int paletteSize, int colorType, int bitDepth)
{
    // Errors raised by the calls below return here a second time with a non-zero value. Nothing is
    // freed here: writeImage destroys the structures on both outcomes.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &state, &onWrite, &onFlush);
    png_set_write_status_fn(png, &onRow);
    png_set_compression_level(png, CompressionLevel);
    png_set_IHDR(png, info, png_uint_32(image.Width()), png_uint_32(image.Height()), bitDepth, colorType,
        PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, paletteSize);
    // pHYs counts dots per metre: 300 dpi / 0.0254 rounds to 11811.
    png_set_pHYs(png, info, png_uint_32(std::lround(image.XDotsPerInch() / 0.0254)),
        png_uint_32(std::lround(image.YDotsPerInch() / 0.0254)), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // Bilevel rows already hold eight pixels a byte, so they go out as they are. This must follow
    // png_write_info, which sets the depth that packing relies on.
    if (bitDepth < 8 && image.ImageFormat() != ifBlackWhite)
        png_set_packing(png); // one index per byte in, packed into 4 bits
    // Gives 7 for Adam7. It is stored before the first row is written because onRow uses it for
    // the total.
    state.passes = png_set_interlace_handling(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

} // namespace

Outcome writeImage(const TDibGraphic &image, QIODevice &device, const TImageProgress &progress)
{
    ProgressTicker ticker(progress);
    if (Outcome started = StartImageWrite(image, ticker); !started)
        return started;

    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    std::vector<png_color> palette;
    switch (image.ImageFormat()) {
    case ifBlackWhite:
        colorType = PNG_COLOR_TYPE_PALETTE;
        bitDepth = 1;
        break;
    case ifGray16:
    case ifColor16:
        colorType = PNG_COLOR_TYPE_PALETTE;
        bitDepth = 4;
        break;
    case ifColor256:
        colorType = PNG_COLOR_TYPE_PALETTE;
        bitDepth = 8;
        break;
    case ifGray256:
        colorType = PNG_COLOR_TYPE_GRAY;
        break;
    case ifTrueColor:
        colorType = PNG_COLOR_TYPE_RGB;
        break;
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (QRgb c : image.palette())
            palette.push_back(png_color { png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c)) });
        // A palette image needs at least one PLTE entry.
        if (palette.empty())
            palette.push_back(png_color { 0, 0, 0 });
        // libpng refuses more entries than the depth can index, so 4 bits keep at most 16.
        if (palette.size() > size_t(1) << bitDepth)
            palette.resize(size_t(1) << bitDepth);
    }

    // These point straight into the image's pixels, without a copy. The cast only suits libpng's
    // parameter type.
    std::vector<png_bytep> rows(size_t(image.Height()));
    for (int y = 0; y < image.Height(); ++y)
        rows[size_t(y)] = const_cast<png_bytep>(image.image().constScanLine(y));

    WriteState state;
    state.device = &device;
    state.ticker = &ticker;
    state.height = image.Height();

    const auto noMemory
        = [] { return fail(FailureKind::OutOfMemory, QStringLiteral("Mémoire insuffisante pour l'écriture PNG.")); };
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, &onError, &onWarning);
    if (!png)
        return noMemory();
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return noMemory();
    }
    const bool ok
        = encode(png, info, state, image, rows.data(), palette.data(), int(palette.size()), colorType, bitDepth);
    png_destroy_write_struct(&png, &info);
    // Tested before `ok`, since a cancel also makes encode return false.
    if (state.cancelled)
        return fail(FailureKind::Cancelled);
    if (!ok)
        return fail(FailureKind::WriteFailed,
            state.writeFailed ? QStringLiteral("Erreur d'écriture du fichier PNG : %1").arg(device.errorString())
                              : QStringLiteral("Erreur de compression PNG : %1").arg(QString::fromUtf8(state.message)));
    ticker.report(100);
    return Done {};
}

} // namespace pngfile
