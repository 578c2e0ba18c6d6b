/*
 * Turns QImage pixels into a JPEG stream in memory and back, with a TurboJPEG handle made for each
 * operation. The resolution travels apart from the pixels: encoding patches it into the finished
 * stream, and reading takes it straight from the same header bytes. Decoding starts with the
 * header, so the size is checked and the pixel format chosen before an image is allocated.
 */
#include "core/imaging/jpeg_codec.h"

#include <turbojpeg.h>

#include <cstring>
#include <memory>

namespace jpeg {
namespace {

// A TurboJPEG handle is a plain void pointer; owning it this way frees it on each early return.
struct TjDeleter {
    void operator()(void *h) const
    {
        if (h)
            tjDestroy(static_cast<tjhandle>(h));
    }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

// The text belongs to the library, so it is copied into a QString while the handle is still alive.
QString tjMessage(tjhandle h)
{
    return QString::fromUtf8(tjGetErrorStr2(h));
}

// Sets JFIF density (units = dots per inch) in an encoded stream, if it has an APP0 JFIF segment.
void patchJfifDensity(unsigned char *buf, unsigned long size, int xdpi, int ydpi)
{
    // SOI (2) + APP0 marker (2) + length (2) + "JFIF\0" (5) + version (2) + units (1) + Xd (2) + Yd (2)
    if (size < 20 || buf[0] != 0xFF || buf[1] != 0xD8 || buf[2] != 0xFF || buf[3] != 0xE0)
        return;
    if (std::memcmp(buf + 6, "JFIF\0", 5) != 0)
        return;
    // Each density field has two bytes and must not be zero, hence the range 1 to 65535.
    xdpi = qBound(1, xdpi, 65535);
    ydpi = qBound(1, ydpi, 65535);
    buf[13] = 1;
    // High byte first: 300 is 0x012C, stored as 0x01 then 0x2C.
    buf[14] = static_cast<unsigned char>(xdpi >> 8);
    buf[15] = static_cast<unsigned char>(xdpi & 0xFF);
    buf[16] = static_cast<unsigned char>(ydpi >> 8);
    buf[17] = static_cast<unsigned char>(ydpi & 0xFF);
}

// Leaves both values at 0 unless the stream opens with a JFIF segment giving two non-zero
// densities in a known unit. Unit 0 states only a pixel aspect ratio, so it counts as no
// resolution.
void readJfifDensity(const QByteArray &data, int &xdpi, int &ydpi)
{
    xdpi = ydpi = 0;
    const auto *b = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype n = data.size();
    if (n < 18 || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF || b[3] != 0xE0)
        return;
    if (std::memcmp(b + 6, "JFIF\0", 5) != 0)
        return;
    const int units = b[13];
    const int x = (b[14] << 8) | b[15];
    const int y = (b[16] << 8) | b[17];
    if (x <= 0 || y <= 0)
        return;
    if (units == 1) {
        xdpi = x;
        ydpi = y;
    } else if (units == 2) { // dots per centimetre
        // 236 dots per centimetre gives 599.44, rounded to 599 dots per inch.
        xdpi = qRound(x * 2.54);
        ydpi = qRound(y * 2.54);
    }
}

} // namespace

// When this holds, the index bytes are themselves grey levels and can be encoded without a lookup.
// The comparison includes alpha, so an entry that is not opaque fails it, and so does an empty
// table.
bool isGreyRamp(const QImage &image)
{
    if (image.format() != QImage::Format_Indexed8)
        return false;
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < table.size(); ++i) {
        if (table[i] != qRgb(i, i, i))
            return false;
    }
    return !table.isEmpty();
}

Result<QByteArray> encode(const QImage &image, const EncodeOptions &options)
{
    if (image.isNull())
        return fail(FailureKind::Internal, QStringLiteral("Empty image"));
    TjHandle handle(tjInitCompress());
    if (!handle)
        return fail(FailureKind::Unavailable, QString::fromUtf8(tjGetErrorStr2(nullptr)));

    // Points at the caller's image or at the converted copy, which must therefore live until the
    // compression is done.
    const QImage *src = &image;
    QImage converted;
    int pixelFormat = TJPF_RGB;
    int subsamp = TJSAMP_420;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        pixelFormat = TJPF_GRAY;
        subsamp = TJSAMP_GRAY;
        break;
    case QImage::Format_Indexed8:
        if (isGreyRamp(image)) {
            pixelFormat = TJPF_GRAY;
            subsamp = TJSAMP_GRAY;
        } else {
            converted = image.convertToFormat(QImage::Format_RGB888);
            src = &converted;
        }
        break;
    case QImage::Format_RGB888:
        break;
    // The fourth byte is skipped as padding: alpha is dropped, not blended.
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        pixelFormat = TJPF_BGRX; // little-endian 0xAARRGGBB is B,G,R,A in memory
        if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
            pixelFormat = TJPF_XRGB;
        break;
    default:
        converted = image.convertToFormat(QImage::Format_RGB888);
        src = &converted;
        break;
    }

    int flags = 0;
    if (options.progressive)
        flags |= TJFLAG_PROGRESSIVE;
    // A null buffer makes the library allocate the output itself, which is why it is released with
    // tjFree() on both paths below.
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    // The row stride is passed because QImage pads rows to 4 bytes: 5 RGB pixels take 15 bytes but
    // occupy 16.
    const int rc = tjCompress2(handle.get(), src->constBits(), src->width(), int(src->bytesPerLine()), src->height(),
        pixelFormat, &buf, &size, subsamp, qBound(1, options.quality, 100), flags);
    if (rc != 0) {
        const QString message = tjMessage(handle.get());
        tjFree(buf);
        return fail(FailureKind::Internal, message);
    }
    // The density is patched only when both directions are known; otherwise the encoder's own
    // header stays as it is.
    if (options.dotsPerInchX > 0 && options.dotsPerInchY > 0)
        patchJfifDensity(buf, size, options.dotsPerInchX, options.dotsPerInchY);
    QByteArray out(reinterpret_cast<const char *>(buf), qsizetype(size));
    tjFree(buf);
    return out;
}

Result<Header> readHeader(const QByteArray &data)
{
    TjHandle handle(tjInitDecompress());
    if (!handle)
        return fail(FailureKind::Unavailable, QString::fromUtf8(tjGetErrorStr2(nullptr)));
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), reinterpret_cast<const unsigned char *>(data.constData()),
            static_cast<unsigned long>(data.size()), &w, &h, &subsamp, &colorspace)
        != 0)
        return fail(FailureKind::Damaged, tjMessage(handle.get()));
    Header header;
    header.width = w;
    header.height = h;
    // CMYK and YCCK both store four components; whatever is neither these nor grey is reported as
    // 3.
    header.components = colorspace == TJCS_GRAY ? 1 : (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) ? 4 : 3;
    readJfifDensity(data, header.dotsPerInchX, header.dotsPerInchY);
    return header;
}

Result<QImage> decode(const QByteArray &data, qint64 maxPixels)
{
    const Result<Header> read = readHeader(data);
    if (!read)
        return read.failure();
    const Header &header = *read;
    // Widened before multiplying: 65535 x 65535 is 4,294,836,225, more than an int holds.
    if (header.width <= 0 || header.height <= 0 || qint64(header.width) * header.height > maxPixels)
        return fail(FailureKind::TooLarge,
            QStringLiteral("JPEG image too large (%1 x %2)").arg(header.width).arg(header.height));
    TjHandle handle(tjInitDecompress());
    const bool grey = header.components == 1;
    QImage img(header.width, header.height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (img.isNull())
        return fail(FailureKind::OutOfMemory, QStringLiteral("Out of memory"));
    const int rc = tjDecompress2(handle.get(), reinterpret_cast<const unsigned char *>(data.constData()),
        static_cast<unsigned long>(data.size()), img.bits(), header.width, int(img.bytesPerLine()), header.height,
        grey ? TJPF_GRAY : TJPF_RGB, 0);
    // A non-fatal code is a warning, for example on a stream that ends early; the pixels decoded
    // so far are then kept.
    if (rc != 0 && tjGetErrorCode(handle.get()) == TJERR_FATAL)
        return fail(FailureKind::Damaged, tjMessage(handle.get()));
    if (header.dotsPerInchX > 0) {
        // Qt stores dots per metre: 300 dots per inch becomes 300 / 0.0254, rounded to 11811.
        img.setDotsPerMeterX(qRound(header.dotsPerInchX / 0.0254));
        img.setDotsPerMeterY(qRound(header.dotsPerInchY / 0.0254));
    }
    return img;
}

} // namespace jpeg
