/*
 * Serialises an in-memory page image to a QIODevice as an uncompressed BMP. The pixel format first
 * settles the bit depth and palette, and from these the row, pixel data and file sizes are
 * computed and checked before anything is written. Header and palette then go out in one write,
 * followed by one write per row through a single reused buffer. A failure or cancellation part-way
 * returns at once and leaves the bytes already written in the device.
 */
#include "core/imaging/bmp_writer.h"

#include "core/imaging/image_write_start.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace bmpfile {
namespace {

// Stores the low byte first by shifting, so the result does not depend on the host's byte order or
// on the alignment of `p`: 0x1234 becomes 34 12.
void put16(uchar *p, quint16 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}

void put32(uchar *p, quint32 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
    p[2] = uchar(v >> 16);
    p[3] = uchar(v >> 24);
}

Failure writeFailed(QIODevice &device)
{
    return fail(
        FailureKind::WriteFailed, QStringLiteral("Erreur d'écriture du fichier BMP : %1").arg(device.errorString()));
}

} // namespace

Outcome writeImage(const TDibGraphic &image, QIODevice &device, const TImageProgress &progress)
{
    ProgressTicker ticker(progress);
    if (Outcome started = StartImageWrite(image, ticker); !started)
        return started;

    const QImage &img = image.image();
    const int w = image.Width();
    const int h = image.Height();
    int bits = 24;
    QList<QRgb> palette;
    switch (image.ImageFormat()) {
    case ifBlackWhite:
        bits = 1;
        palette = image.palette();
        break;
    case ifGray16:
    case ifColor16:
        bits = 4;
        palette = image.palette();
        break;
    case ifColor256:
        bits = 8;
        palette = image.palette();
        break;
    // ifGray256 carries no palette of its own, so a ramp is built in which entry i is grey i; the
    // pixel bytes then serve as indices unchanged.
    case ifGray256:
        bits = 8;
        for (int i = 0; i < 256; ++i)
            palette.append(qRgb(i, i, i));
        break;
    case ifTrueColor:
        bits = 24;
        break;
    }

    // Rounds the row up to whole 32-bit words, in 64 bits so that the product cannot overflow. For
    // w = 10 at 24 bits: (240 + 31) / 32 = 8 words, 32 bytes, of which 30 hold pixels.
    const quint64 rowBytes = ((quint64(w) * bits + 31) / 32) * 4;
    const quint64 imageBytes = rowBytes * quint64(h);
    const quint64 offset = 54 + quint64(palette.size()) * 4;
    if (offset + imageBytes > 0xFFFFFFFFull)
        return fail(FailureKind::TooLarge, QStringLiteral("L'image est trop grande pour le format BMP."));

    // Zeroed because the reserved bytes 6 to 9 are not set below.
    uchar header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, quint32(offset + imageBytes));
    put32(header + 10, quint32(offset));
    put32(header + 14, 40);
    put32(header + 18, quint32(w));
    put32(header + 22, quint32(h)); // positive: rows stored bottom-up
    put16(header + 26, 1);
    put16(header + 28, quint16(bits));
    put32(header + 30, 0); // BI_RGB
    put32(header + 34, quint32(imageBytes));
    // Dots per inch to dots per metre: 96 / 0.0254 = 3779.5, stored as 3780.
    put32(header + 38, quint32(std::lround(image.XDotsPerInch() / 0.0254)));
    put32(header + 42, quint32(std::lround(image.YDotsPerInch() / 0.0254)));
    put32(header + 46, quint32(palette.size()));
    put32(header + 50, 0);

    QByteArray head(reinterpret_cast<const char *>(header), sizeof header);
    for (QRgb c : palette) {
        const char entry[4] = { char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0 };
        head.append(entry, 4);
    }
    if (device.write(head) != head.size())
        return writeFailed(device);

    // The zero fill supplies the padding: the copying cases touch only the pixel bytes, so the
    // tail stays zero from row to row.
    std::vector<uchar> row(rowBytes, 0);
    for (int i = 0; i < h; ++i) {
        const int y = h - 1 - i;
        const uchar *src = img.constScanLine(y);
        switch (bits) {
        case 1:
            std::memcpy(row.data(), src, size_t((w + 7) / 8));
            break;
        case 4:
            // Pixels are OR-ed in below, so the previous row's bits must be cleared first. The
            // even pixel takes the high nibble: indices 3 and 10 give 0x3A.
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < w; ++x)
                row[x >> 1] |= uchar((src[x] & 0x0F) << ((x & 1) ? 0 : 4));
            break;
        case 8:
            std::memcpy(row.data(), src, size_t(w));
            break;
        default:
            for (int x = 0; x < w; ++x) {
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
            break;
        }
        if (device.write(reinterpret_cast<const char *>(row.data()), qint64(rowBytes)) != qint64(rowBytes))
            return writeFailed(device);
        if (!ticker.step(i + 1, h))
            return fail(FailureKind::Cancelled);
    }
    ticker.report(100);
    return Done {};
}

} // namespace bmpfile
