/*
 * Tells whether a grey page is black ink on white paper, turns pages into 1-bit images and codes
 * those as CCITT group 4 data. A grey page goes through textThreshold, whose result, when there is
 * one, is the threshold for thresholded; palette images go through fromPalette instead. Both
 * conversions start from blankBits and give images whose bit 1 is black, the polarity encodeGroup4
 * relies on. The coder drives libtiff through callbacks on an in-memory file and cuts the bare
 * coded strip out of it. Nothing is kept between calls.
 */
#include "core/pdf/pdf_bilevel_image.h"

#include "core/pdf/pdf_error.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace pdfbilevel {
namespace {

// Grey levels below kDark are ink, from kLight up paper; those between are the middle greys
// that the edges of printed strokes have a few of, and photographs and shading many.
constexpr int kDark = 64;
constexpr int kLight = 192;
// A page is black and white while at most this share of its pixels is middle grey...
constexpr double kMostMiddleOfPage = 0.06;
// ...and no square of the page has more than this share of them. Dense bold type reaches about
// half of it.
constexpr double kMostMiddleOfTile = 0.30;

// The TIFF file the encoder writes, kept in memory.
struct MemoryFile {
    QByteArray bytes;
    toff_t position = 0;
};

// Gives at most the bytes left after the position, so a read at or past the end returns 0.
tsize_t readMemory(thandle_t handle, tdata_t data, tsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    // The sizes are compared before subtracting because toff_t is unsigned: a position past the
    // end would otherwise wrap to a huge count.
    const toff_t available
        = toff_t(file->bytes.size()) > file->position ? toff_t(file->bytes.size()) - file->position : 0;
    const auto n = tsize_t(std::min<toff_t>(toff_t(size), available));
    std::memcpy(data, file->bytes.constData() + file->position, size_t(n));
    file->position += toff_t(n);
    return n;
}

// Overwrites in place and grows the array only when the write ends past it, so libtiff can go back
// and patch earlier bytes without losing later ones. Writing 10 bytes at position 4 of an 8-byte
// file makes it 14 bytes long.
tsize_t writeMemory(thandle_t handle, tdata_t data, tsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    const toff_t end = file->position + toff_t(size);
    if (end > toff_t(file->bytes.size()))
        file->bytes.resize(qsizetype(end));
    std::memcpy(file->bytes.data() + file->position, data, size_t(size));
    file->position = end;
    return size;
}

// SEEK_SET falls through with the offset unchanged. A position past the end is accepted, and the
// array does not grow until something is written there.
toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<MemoryFile *>(handle);
    if (whence == SEEK_CUR)
        offset += file->position;
    else if (whence == SEEK_END)
        offset += toff_t(file->bytes.size());
    file->position = offset;
    return offset;
}

// The MemoryFile is a local of encodeGroup4, which still owns it after libtiff closes, so there is
// nothing to release.
int closeMemory(thandle_t)
{
    return 0;
}

toff_t sizeOfMemory(thandle_t handle)
{
    return toff_t(static_cast<MemoryFile *>(handle)->bytes.size());
}

// Returning 0 tells libtiff that the file cannot be mapped, which leaves it with the read and
// write callbacks.
int mapNothing(thandle_t, tdata_t *, toff_t *)
{
    return 0;
}

void unmapNothing(thandle_t, tdata_t, toff_t) { }

// The pixels are left unset, so the callers must fill every row. The resolution is copied to keep
// the printed size of the page.
QImage blankBits(int width, int height, const QImage &source)
{
    QImage bits(width, height, QImage::Format_Mono);
    if (bits.isNull())
        throw EPdfError(QStringLiteral("Out of memory"));
    bits.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
    bits.setDotsPerMeterX(source.dotsPerMeterX());
    bits.setDotsPerMeterY(source.dotsPerMeterY());
    return bits;
}

// Packs one row of 0/1 flags (1 black) into MSB-first bytes.
void packRow(const uchar *flags, int width, uchar *out)
{
    // The flags must be exactly 0 or 1, as a larger value would spill into its neighbours' bits.
    const int whole = width / 8;
    for (int b = 0; b < whole; ++b) {
        const uchar *f = flags + 8 * b;
        out[b] = uchar(
            (f[0] << 7) | (f[1] << 6) | (f[2] << 5) | (f[3] << 4) | (f[4] << 3) | (f[5] << 2) | (f[6] << 1) | f[7]);
    }
    // For a width of 10, pixels 8 and 9 land in bits 7 and 6 of the second byte, and its six
    // unused bits stay 0.
    if (width % 8) {
        uchar last = 0;
        for (int x = whole * 8; x < width; ++x)
            last |= uchar(flags[x] << (7 - (x & 7)));
        out[whole] = last;
    }
}

} // namespace

// A single pass over the pixels fills the histogram and the tile counts. The tile test can refuse
// the page early, then the page-wide test runs, and the threshold is worked out only for a page
// that passes both.
std::optional<int> textThreshold(const QImage &grey)
{
    if (grey.format() != QImage::Format_Grayscale8 || grey.isNull())
        return std::nullopt;
    const int width = grey.width();
    const int height = grey.height();
    // Rounded up so that a partial tile at the right edge counts too: a width of 130 gives 3
    // tiles, the last one 2 pixels wide.
    const int tilesAcross = (width + kTileSize - 1) / kTileSize;
    std::array<qint64, 256> histogram {};
    std::vector<int> middleInTiles(size_t(tilesAcross), 0);
    // Tiles are judged one band at a time, so one row of counters, cleared for each band, is
    // enough.
    for (int top = 0; top < height; top += kTileSize) {
        const int rows = std::min(kTileSize, height - top);
        std::fill(middleInTiles.begin(), middleInTiles.end(), 0);
        for (int y = top; y < top + rows; ++y) {
            const uchar *line = grey.constScanLine(y);
            for (int x = 0; x < width; ++x)
                ++histogram[line[x]];
            for (int t = 0; t < tilesAcross; ++t) {
                const int from = t * kTileSize, to = std::min(width, from + kTileSize);
                int middle = 0;
                // Each comparison gives 0 or 1, so the sum grows by one for a level from 64 to
                // 191.
                for (int x = from; x < to; ++x)
                    middle += (line[x] >= kDark) & (line[x] < kLight);
                middleInTiles[size_t(t)] += middle;
            }
        }
        for (int t = 0; t < tilesAcross; ++t) {
            // Edge tiles are measured against their real area. A full tile has 4096 pixels and
            // fails from 1229 middle greys on; one of 2 by 64 pixels fails from 39 on.
            const int columns = std::min(kTileSize, width - t * kTileSize);
            if (middleInTiles[size_t(t)] > kMostMiddleOfTile * columns * rows)
                return std::nullopt;
        }
    }
    // Catches middle greys spread too evenly for the tile test: a page with 20% in every tile
    // passes that one but is far over 6% here.
    qint64 middle = 0;
    for (int v = kDark; v < kLight; ++v)
        middle += histogram[size_t(v)];
    // Widened before multiplying, so that the pixel count of a large page does not overflow an
    // int.
    if (double(middle) > kMostMiddleOfPage * double(qint64(width) * height))
        return std::nullopt;
    // The threshold half way between the mean ink and the mean paper (one step of the iterative
    // selection, started from the middle grey).
    qint64 darkCount = 0, darkSum = 0, lightCount = 0, lightSum = 0;
    for (int v = 0; v < 256; ++v) {
        if (v < 128) {
            darkCount += histogram[size_t(v)];
            darkSum += histogram[size_t(v)] * v;
        } else {
            lightCount += histogram[size_t(v)];
            lightSum += histogram[size_t(v)] * v;
        }
    }
    // With all pixels on one side, one of the means would divide by zero. 128 keeps such a page
    // uniform, so a blank sheet stays white.
    if (darkCount == 0 || lightCount == 0)
        return 128;
    const double dark = double(darkSum) / double(darkCount), light = double(lightSum) / double(lightCount);
    // Ink averaging 20 and paper averaging 240 give 130. As the means lie on either side of 128,
    // the result falls between 64 and 191.
    return std::clamp(int((dark + light) / 2 + 0.5), 1, 255);
}

QImage thresholded(const QImage &grey, int threshold)
{
    if (grey.format() != QImage::Format_Grayscale8)
        throw EPdfError(QStringLiteral("Thresholding needs an 8-bit grey image"));
    const int width = grey.width();
    const int height = grey.height();
    QImage bits = blankBits(width, height, grey);
    std::vector<uchar> flags(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uchar *line = grey.constScanLine(y);
        // The comparison is strict: with a threshold of 130, level 129 becomes black and 130 stays
        // white.
        for (int x = 0; x < width; ++x)
            flags[size_t(x)] = uchar(line[x] < threshold);
        packRow(flags.data(), width, bits.scanLine(y));
    }
    return bits;
}

// Reduces the palette to one black flag per index, then copies whole bytes where the bit order
// already fits, or looks up each pixel.
QImage fromPalette(const QImage &image)
{
    const QImage::Format format = image.format();
    if (format != QImage::Format_Mono && format != QImage::Format_MonoLSB && format != QImage::Format_Indexed8)
        throw EPdfError(QStringLiteral("Black and white conversion needs a palette image"));
    const QList<QRgb> table = image.colorTable();
    std::array<uchar, 256> black {};
    // An index beyond the end of the table counts as black. All 256 entries are filled, so any
    // byte of an indexed image can be looked up.
    for (int i = 0; i < 256; ++i)
        black[size_t(i)] = uchar(i < table.size() ? qGray(table[i]) < 128 : 1);
    const int width = image.width();
    const int height = image.height();
    QImage bits = blankBits(width, height, image);
    // The bytes that hold pixels, without the padding QImage adds to align its scan lines.
    const qsizetype rowBytes = (width + 7) / 8;
    // Only this format already has the MSB-first order of the result. A table of fewer than two
    // entries takes the slower path, where the missing ones have their flag.
    if (format == QImage::Format_Mono && table.size() >= 2) {
        // Copy the rows, inverting them when palette entry 0 is the black one.
        const bool invert = black[0] && !black[1];
        // Two entries on the same side of 128 make the whole image one colour, whatever its bits
        // say.
        const bool allOne = black[0] == black[1];
        for (int y = 0; y < height; ++y) {
            const uchar *s = image.constScanLine(y);
            uchar *d = bits.scanLine(y);
            if (allOne)
                std::memset(d, black[0] ? 0xFF : 0x00, size_t(rowBytes));
            else if (invert)
                for (qsizetype b = 0; b < rowBytes; ++b)
                    d[b] = uchar(~s[b]);
            else
                std::memcpy(d, s, size_t(rowBytes));
        }
        return bits;
    }
    std::vector<uchar> flags(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uchar *s = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            // Pixel 10 is in byte 1 in both 1-bit formats: bit 5 of it in Format_Mono, bit 2 in
            // Format_MonoLSB.
            int index = 0;
            if (format == QImage::Format_Indexed8)
                index = s[x];
            else if (format == QImage::Format_Mono)
                index = (s[x >> 3] >> (7 - (x & 7))) & 1;
            else
                index = (s[x >> 3] >> (x & 7)) & 1;
            flags[size_t(x)] = black[size_t(index)];
        }
        packRow(flags.data(), width, bits.scanLine(y));
    }
    return bits;
}

// Has libtiff write a one-strip TIFF into memory, then returns that strip alone, without the TIFF
// header or directory.
QByteArray encodeGroup4(const QImage &bits)
{
    // The colour table is not looked at: the caller must make sure that bit 1 is black.
    if (bits.format() != QImage::Format_Mono || bits.isNull())
        throw EPdfError(QStringLiteral("Group 4 coding needs a 1-bit image"));
    const int width = bits.width();
    const int height = bits.height();
    MemoryFile file;
    // Only a guess at the coded size, to spare regrowing: 2480 by 3508 pixels reserve 221592
    // bytes.
    file.bytes.reserve(qsizetype(width) * height / 40 + 4096);
    TIFF *tiff = TIFFClientOpen(
        "group4", "w", &file, readMemory, writeMemory, seekMemory, closeMemory, sizeOfMemory, mapNothing, unmapNothing);
    if (!tiff)
        throw EPdfError(QStringLiteral("Group 4 coding: the coder could not start"));
    // Closes the TIFF on every way out, exceptions included. It is declared after `file`, so it is
    // destroyed first, and whatever TIFFClose still writes finds the memory file alive.
    struct Closer {
        TIFF *tiff;
        ~Closer() { TIFFClose(tiff); }
    } closer { tiff };
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    // Bit 0 is white in this interpretation, which matches the images made here, so no inversion
    // is needed.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
    TIFFSetField(tiff, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    // One strip for the whole page keeps the coded data in a single run that can be cut out.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
    TIFFSetField(tiff, TIFFTAG_GROUP4OPTIONS, uint32_t(0));
    const qsizetype rowBytes = (width + 7) / 8;
    // libtiff expects rows packed to whole bytes, while QImage aligns scan lines to 4 bytes: a row
    // 10 pixels wide takes 2 bytes here and 4 there.
    QByteArray rows(rowBytes * height, Qt::Uninitialized);
    for (int y = 0; y < height; ++y)
        std::memcpy(rows.data() + rowBytes * y, bits.constScanLine(y), size_t(rowBytes));
    if (TIFFWriteEncodedStrip(tiff, 0, rows.data(), tmsize_t(rows.size())) < 0)
        throw EPdfError(QStringLiteral("Group 4 coding failed"));
    // Pushes out any coded bytes libtiff still holds, so that the offset and count read next cover
    // the complete strip.
    if (!TIFFFlushData(tiff))
        throw EPdfError(QStringLiteral("Group 4 coding failed"));
    const uint64_t offset = TIFFGetStrileOffset(tiff, 0);
    const uint64_t size = TIFFGetStrileByteCount(tiff, 0);
    // Checked because mid() would silently shorten a range running past the end, giving a
    // truncated image.
    if (size == 0 || offset + size > uint64_t(file.bytes.size()))
        throw EPdfError(QStringLiteral("Group 4 coding gave no data"));
    return file.bytes.mid(qsizetype(offset), qsizetype(size));
}

} // namespace pdfbilevel
