/*
 * Writes a TDibGraphic to a QIODevice as a single-page uncompressed TIFF through libtiff. The
 * callbacks turn libtiff's file access into calls on the device, and the handlers collect its
 * errors; both share one Sink passed as the client handle. writeImage stamps the current time and
 * hands over to writeImageAt, which picks the pixel layout, sets the tags, sends the rows from top
 * to bottom, then writes the directory and closes. Tags must be set before the first row, and
 * success is known only after the close.
 */
#include "core/imaging/tiff_writer.h"

#include "core/imaging/image_write_start.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

namespace tifffile {

const char *const SoftwareName = "Envision Image Library";

namespace {

// Must outlive the TIFF handle, since closing can still call back into it. The device is borrowed,
// and an empty message means that no error has been reported.
struct Sink {
    QIODevice *device = nullptr;
    QString message;
};

tmsize_t readProc(thandle_t h, void *buf, tmsize_t size)
{
    auto *sink = static_cast<Sink *>(h);
    const qint64 n = sink->device->isReadable() ? sink->device->read(static_cast<char *>(buf), size) : -1;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t h, void *buf, tmsize_t size)
{
    auto *sink = static_cast<Sink *>(h);
    return tmsize_t(sink->device->write(static_cast<const char *>(buf), size));
}

// The unsigned offset is made signed first, so that a backward move relative to the position or
// the end works: from position 100, an offset of -20 gives 80. A target before the start is
// refused.
toff_t seekProc(thandle_t h, toff_t offset, int whence)
{
    auto *sink = static_cast<Sink *>(h);
    qint64 target = qint64(offset);
    if (whence == SEEK_CUR)
        target += sink->device->pos();
    else if (whence == SEEK_END)
        target += sink->device->size();
    if (target < 0 || !sink->device->seek(target))
        return toff_t(-1);
    return toff_t(target);
}

// The caller owns the device, so it stays open after TIFFClose.
int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t h)
{
    return toff_t(static_cast<Sink *>(h)->device->size());
}

// Zero tells libtiff that mapping is unavailable, which leaves it with the read and seek
// callbacks.
int mapProc(thandle_t, void **, toff_t *)
{
    return 0;
}
void unmapProc(thandle_t, void *, toff_t) { }

// Keeps just the first message, cut to 511 bytes; later errors do not replace it. Returning 1
// stops libtiff from also calling its global handler.
int errorHandler(TIFF *, void *userData, const char *module, const char *fmt, va_list ap)
{
    auto *sink = static_cast<Sink *>(userData);
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    if (sink->message.isEmpty())
        sink->message = QString::fromUtf8(text);
    return 1;
}

int warningHandler(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

struct TiffCloser {
    void operator()(TIFF *t) const
    {
        if (t)
            TIFFClose(t);
    }
};

// Tells whether the grey levels can be implied by the photometric tag, without a colour map. With
// 16 entries the step is 17, giving 0, 17, 34... 255. `entries` must be at least 2, or the
// division fails.
bool isStandardGreyRamp(const QList<QRgb> &palette, int entries)
{
    if (palette.size() != entries)
        return false;
    const int step = 255 / (entries - 1);
    for (int i = 0; i < entries; ++i) {
        if (palette[i] != qRgb(i * step, i * step, i * step))
            return false;
    }
    return true;
}

} // namespace

Outcome writeImage(const TDibGraphic &image, QIODevice &device, const TImageProgress &progress)
{
    return writeImageAt(image, device, QDateTime::currentDateTime(), progress);
}

Outcome writeImageAt(const TDibGraphic &image, QIODevice &device, const QDateTime &when, const TImageProgress &progress)
{
    ProgressTicker ticker(progress);
    if (Outcome started = StartImageWrite(image, ticker); !started)
        return started;

    Sink sink;
    sink.device = &device;
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions *)> options(TIFFOpenOptionsAlloc(), &TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &errorHandler, &sink);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &warningHandler, &sink);
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("image", "w", &sink, &readProc, &writeProc, &seekProc,
        &closeProc, &sizeProc, &mapProc, &unmapProc, options.get()));
    // Prefers libtiff's own message; the fallback serves when no handler call was made.
    const auto failure = [&](const QString &fallback) {
        return fail(FailureKind::WriteFailed,
            QStringLiteral("Erreur d'écriture du fichier TIFF : %1")
                .arg(sink.message.isEmpty() ? fallback : sink.message));
    };
    if (!tif)
        return failure(device.errorString());

    const QImage &img = image.image();
    const int w = image.Width();
    const int h = image.Height();
    const QList<QRgb> palette = image.palette();
    int bits = 8;
    int samples = 1;
    int photometric = PHOTOMETRIC_MINISBLACK;
    switch (image.ImageFormat()) {
    case ifBlackWhite:
        // The bits are written unchanged in each case, so the tag has to follow the palette order;
        // two other colours need a colour map.
        bits = 1;
        if (palette.size() == 2 && palette[0] == qRgb(0, 0, 0) && palette[1] == qRgb(255, 255, 255))
            photometric = PHOTOMETRIC_MINISBLACK;
        else if (palette.size() == 2 && palette[0] == qRgb(255, 255, 255) && palette[1] == qRgb(0, 0, 0))
            photometric = PHOTOMETRIC_MINISWHITE;
        else
            photometric = PHOTOMETRIC_PALETTE;
        break;
    case ifGray16:
    case ifColor16:
        bits = 4;
        photometric = isStandardGreyRamp(palette, 16) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
        break;
    case ifColor256:
        bits = 8;
        photometric = PHOTOMETRIC_PALETTE;
        break;
    case ifGray256:
        bits = 8;
        photometric = PHOTOMETRIC_MINISBLACK;
        break;
    case ifTrueColor:
        bits = 8;
        samples = 3;
        photometric = PHOTOMETRIC_RGB;
        break;
    }

    TIFF *t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(photometric));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
    TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, double(image.XDotsPerInch()));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, double(image.YDotsPerInch()));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    // Comes after the size, depth and sample tags because libtiff derives the strip height from
    // the bytes in a row.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    const QByteArray stamp = when.toString(QStringLiteral("yyyy:MM:dd hh:mm:ss")).toLatin1();
    TIFFSetField(t, TIFFTAG_DATETIME, stamp.constData());
    TIFFSetField(t, TIFFTAG_SOFTWARE, SoftwareName);

    std::vector<uint16_t> red, green, blue;
    if (photometric == PHOTOMETRIC_PALETTE) {
        // libtiff reads 2^bits values from each array, so a shorter palette is padded with black.
        // Multiplying by 257 spreads 8 bits over 16: 255 becomes 65535 and 128 becomes 32896.
        const size_t entries = size_t(1) << bits;
        red.assign(entries, 0);
        green.assign(entries, 0);
        blue.assign(entries, 0);
        for (size_t i = 0; i < entries && i < size_t(palette.size()); ++i) {
            red[i] = uint16_t(qRed(palette[int(i)]) * 257);
            green[i] = uint16_t(qGreen(palette[int(i)]) * 257);
            blue[i] = uint16_t(qBlue(palette[int(i)]) * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }

    // Four-bit images hold one pixel per byte in memory, but TIFF wants two, the left one in the
    // high half: 0x0A then 0x03 become 0xA3. An odd width rounds up, so 5 pixels take 3 bytes and
    // the last low half stays zero.
    std::vector<uchar> packed(bits == 4 ? size_t((w + 1) / 2) : 0);
    for (int y = 0; y < h; ++y) {
        const uchar *src = img.constScanLine(y);
        void *row = const_cast<uchar *>(src);
        if (bits == 4) {
            std::fill(packed.begin(), packed.end(), 0);
            for (int x = 0; x < w; ++x)
                packed[size_t(x >> 1)] |= uchar((src[x] & 0x0F) << ((x & 1) ? 0 : 4));
            row = packed.data();
        }
        if (TIFFWriteScanline(t, row, uint32_t(y), 0) < 0)
            return failure(device.errorString());
        // On cancellation the handle is closed on return, but the bytes already sent remain in the
        // device.
        if (!ticker.step(y + 1, h))
            return fail(FailureKind::Cancelled);
    }
    if (!TIFFWriteDirectory(t))
        return failure(device.errorString());
    // TIFFClose returns nothing, so a failure in its last writes shows up only in the sink.
    // Closing here rather than in the destructor lets the message be checked, and release()
    // prevents a second close.
    TIFFClose(tif.release());
    if (!sink.message.isEmpty())
        return failure(sink.message);
    ticker.report(100);
    return Done {};
}

} // namespace tifffile
