#include "core/recovery/page_copy_file.h"

#include <QtEndian>

#include <zlib.h>

#include <array>
#include <cstring>

namespace pagecopy {
namespace {

constexpr char kMagic[8] = { 'V', 'L', 'P', 'A', 'G', 'E', '0', '1' };
// Comes to 32 bytes: the mark at 0, four 32-bit values from 8, two 16-bit ones at 24 and 26, and
// the palette size at 28. The palette itself follows.
constexpr int kHeaderSize = 8 + 4 * 4 + 2 * 2 + 4;
constexpr qint64 kChunk = 256 * 1024;
// The largest page a copy may describe (a 1200 dpi A3 page is about 200 million pixels).
constexpr qint64 kMaxPixels = qint64(400) * 1000 * 1000;

// Bytes of a row without the padding QImage adds at its end. A width of 10 gives 2 bytes in black
// and white, 30 in true colour and 10 otherwise.
int packedRowBytes(TImageFormat format, int width)
{
    switch (format) {
    case ifBlackWhite:
        return (width + 7) / 8;
    case ifTrueColor:
        return width * 3;
    default:
        return width;
    }
}

Failure writeError(const QIODevice &device)
{
    return fail(FailureKind::WriteFailed,
        QStringLiteral("Impossible d'écrire la copie de secours : %1").arg(device.errorString()));
}

Failure damaged()
{
    return fail(FailureKind::Damaged, QStringLiteral("La copie de secours est incomplète ou endommagée."));
}

Failure noMemoryToRead()
{
    return fail(FailureKind::OutOfMemory, QStringLiteral("Mémoire insuffisante pour relire la copie de secours."));
}

void putU32(char *p, quint32 v)
{
    qToLittleEndian(v, p);
}

quint32 getU32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

} // namespace

Outcome write(const TDibGraphic &image, QIODevice &device)
{
    if (image.isNull())
        return fail(FailureKind::Internal, QStringLiteral("La page à copier est vide."));
    const QImage &pixels = image.image();
    const QList<QRgb> palette = image.palette();
    const int rowBytes = packedRowBytes(image.ImageFormat(), image.Width());

    QByteArray header(kHeaderSize, '\0');
    char *h = header.data();
    std::memcpy(h, kMagic, sizeof kMagic);
    putU32(h + 8, quint32(image.Width()));
    putU32(h + 12, quint32(image.Height()));
    putU32(h + 16, quint32(image.ImageFormat()));
    putU32(h + 20, quint32(rowBytes));
    qToLittleEndian(image.XDotsPerInch(), h + 24);
    qToLittleEndian(image.YDotsPerInch(), h + 26);
    putU32(h + 28, quint32(palette.size()));
    for (QRgb c : palette) {
        char entry[4];
        putU32(entry, c);
        header.append(entry, 4);
    }
    if (device.write(header) != header.size())
        return writeError(device);

    z_stream z {};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        return fail(FailureKind::OutOfMemory, QStringLiteral("Mémoire insuffisante pour la copie de secours."));
    std::array<unsigned char, kChunk> out;
    bool ok = true;
    auto drain = [&](int flush) {
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            const int r = deflate(&z, flush);
            if (r == Z_STREAM_ERROR)
                return false;
            const qint64 produced = qint64(out.size()) - z.avail_out;
            if (produced > 0 && device.write(reinterpret_cast<const char *>(out.data()), produced) != produced)
                return false;
        } while (z.avail_out == 0);
        return true;
    };
    for (int y = 0; y < image.Height() && ok; ++y) {
        z.next_in = const_cast<Bytef *>(pixels.constScanLine(y));
        z.avail_in = uInt(rowBytes);
        ok = drain(Z_NO_FLUSH);
    }
    if (ok) {
        z.next_in = nullptr;
        z.avail_in = 0;
        ok = drain(Z_FINISH);
    }
    deflateEnd(&z);
    if (!ok)
        return writeError(device);
    return Done {};
}

Result<TDibGraphic> read(QIODevice &device)
{
    const QByteArray header = device.read(kHeaderSize);
    if (header.size() != kHeaderSize || std::memcmp(header.constData(), kMagic, sizeof kMagic) != 0)
        return damaged();
    const char *h = header.constData();
    const quint32 width = getU32(h + 8);
    const quint32 height = getU32(h + 12);
    const quint32 format = getU32(h + 16);
    const quint32 rowBytes = getU32(h + 20);
    const quint16 xdpi = qFromLittleEndian<quint16>(h + 24);
    const quint16 ydpi = qFromLittleEndian<quint16>(h + 26);
    const quint32 colours = getU32(h + 28);
    if (width == 0 || height == 0 || format > quint32(ifTrueColor) || qint64(width) * height > kMaxPixels
        || rowBytes != quint32(packedRowBytes(TImageFormat(format), int(width))) || colours > 256)
        return damaged();
    QList<QRgb> palette;
    if (colours > 0) {
        const QByteArray entries = device.read(qint64(colours) * 4);
        if (entries.size() != qint64(colours) * 4)
            return damaged();
        for (quint32 i = 0; i < colours; ++i)
            palette.append(getU32(entries.constData() + 4 * i));
    }

    TDibGraphic page;
    if (!page.reshape(int(width), int(height), TImageFormat(format), palette))
        return noMemoryToRead();
    page.setDotsPerInch(xdpi, ydpi);
    QImage &pixels = page.mutableImage();

    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return noMemoryToRead();
    QByteArray in;
    unsigned char extra[16];
    int y = 0;
    bool tooLong = false;
    const auto nextOutput = [&] {
        if (y < int(height)) {
            z.next_out = pixels.scanLine(y);
            z.avail_out = uInt(rowBytes);
        } else {
            // Every row is in: only the end of the stream (its checksum) may follow.
            z.next_out = extra;
            z.avail_out = sizeof extra;
        }
    };
    nextOutput();
    int r = Z_OK;
    for (;;) {
        if (z.avail_in == 0) {
            in = device.read(kChunk);
            if (in.isEmpty())
                break;
            z.next_in = reinterpret_cast<Bytef *>(in.data());
            z.avail_in = uInt(in.size());
        }
        r = inflate(&z, Z_NO_FLUSH);
        if (y < int(height) && z.avail_out == 0) {
            ++y;
            nextOutput();
        } else if (y >= int(height) && z.avail_out < sizeof extra) {
            tooLong = true;
            break;
        }
        if (r != Z_OK && r != Z_BUF_ERROR)
            break;
    }
    const bool whole = r == Z_STREAM_END && !tooLong && y == int(height) && z.avail_in == 0 && device.atEnd();
    inflateEnd(&z);
    if (!whole)
        return damaged();
    return page;
}

} // namespace pagecopy
