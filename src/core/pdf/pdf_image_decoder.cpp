/*
 * Turns the image object of a PDF page into a TDibGraphic. decode checks size, colour space,
 * filter and filter parameters, then takes one of four ways: indexed colours, CMYK, a grey or RGB
 * JPEG, or plain samples. Samples that are not JPEG come out of undoFilter, which inflates Flate
 * data with zlib and wraps fax, run-length and raw data in a small in-memory TIFF for libtiff.
 * Sample rows are packed to whole bytes while QImage aligns its scan lines, so pixels are moved
 * row by row. Problems are thrown as EPdfError.
 */
#include "core/pdf/pdf_image_decoder.h"

#include "core/imaging/jpeg_codec.h"
#include "core/pdf/pdf_error.h"

#include <tiffio.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace pdfimage {
namespace {

// None means the data are the samples themselves; Other stands for what decode must refuse.
enum class Filter { None, Dct, CcittFax, Flate, RunLength, Other };

Filter filterOf(const QByteArray &text)
{
    if (text.compare("/DCTDecode", Qt::CaseInsensitive) == 0)
        return Filter::Dct;
    if (text.compare("/CCITTFaxDecode", Qt::CaseInsensitive) == 0)
        return Filter::CcittFax;
    if (text.compare("/FlateDecode", Qt::CaseInsensitive) == 0)
        return Filter::Flate;
    if (text.compare("/RunLengthDecode", Qt::CaseInsensitive) == 0)
        return Filter::RunLength;
    // Several filters or one this decoder does not know: reading the data as samples would give
    // garbage.
    return text.isEmpty() ? Filter::None : Filter::Other;
}

[[noreturn]] void fail(const QString &text)
{
    throw EPdfError(text);
}

// Rows start on a byte boundary, so the bits are rounded up: 10 pixels of 1 bit take (10 + 7) / 8
// = 2 bytes. The 64-bit product keeps wide images from overflowing.
qint64 rowBytes(const TPDFPageImage &image)
{
    return (qint64(image.width) * image.bitsPerPixel() + 7) / 8;
}

// Low byte first, to match the "II" byte order mark that tiffContainer writes.
void putShort(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void putLong(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// One 12-byte directory entry: tag, type, a count of 1, and the value in a four-byte field. A
// SHORT sits at the start of that field, hence the zero padding after it.
void putEntry(QByteArray &b, quint16 tag, quint16 type, quint32 value)
{
    putShort(b, tag);
    putShort(b, type);
    putLong(b, 1);
    if (type == 3) { // SHORT: value in the first two bytes
        putShort(b, quint16(value));
        putShort(b, 0);
    } else {
        putLong(b, value);
    }
}

// Memory reader for libtiff.
struct MemTiff {
    // Borrowed: the container must outlive the TIFF handle that reads through this struct.
    const QByteArray *data;
    toff_t pos = 0;
};

tmsize_t memRead(thandle_t h, void *buf, tmsize_t size)
{
    auto *m = static_cast<MemTiff *>(h);
    // memSeek lets the position go past the end; this then gives 0 bytes left instead of wrapping
    // around in the unsigned subtraction.
    const toff_t left = toff_t(m->data->size()) > m->pos ? toff_t(m->data->size()) - m->pos : 0;
    const tmsize_t n = tmsize_t(qMin<toff_t>(left, toff_t(size)));
    if (n > 0)
        std::memcpy(buf, m->data->constData() + m->pos, size_t(n));
    m->pos += toff_t(n);
    return n;
}

// The container is only read, so a write is answered with the error value.
tmsize_t memWrite(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto *m = static_cast<MemTiff *>(h);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = m->pos;
    else if (whence == SEEK_END)
        base = toff_t(m->data->size());
    m->pos = base + off;
    return m->pos;
}

// Nothing to free: the buffer belongs to decodeWithTiff.
int memClose(thandle_t)
{
    return 0;
}

toff_t memSize(thandle_t h)
{
    return toff_t(static_cast<MemTiff *>(h)->data->size());
}

int quietHandler(TIFF *, void *, const char *, const char *, va_list)
{
    return 1; // handled: libtiff's messages go nowhere, its return codes are checked
}

// Decodes the container's one strip into `out` (exactly `expected` bytes).
void decodeWithTiff(const TPDFPageImage &image, int compression, QByteArray &out, qint64 expected)
{
    // The order of these locals matters: they are destroyed in reverse, so TIFFClose runs while
    // the reader and the container it points to still exist.
    const QByteArray container = tiffContainer(image, compression);
    MemTiff mem { &container };
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions *)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quietHandler, nullptr);
    // Limits a single libtiff allocation to the expected strip plus 1 MiB, so odd data cannot make
    // it ask for far more than the image needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(expected + (1 << 20)));
    // "r" opens for reading and "m" turns off memory mapping, which is why no map and unmap
    // callbacks are given.
    TIFF *tif = TIFFClientOpenExt(
        "pdf-image", "rm", &mem, memRead, memWrite, memSeek, memClose, memSize, nullptr, nullptr, options.get());
    if (!tif)
        fail(QStringLiteral("Invalid PDF stream: image data cannot be decoded !"));
    std::unique_ptr<TIFF, void (*)(TIFF *)> guard(tif, TIFFClose);
    out.resize(expected);
    const tmsize_t n = TIFFReadEncodedStrip(tif, 0, out.data(), tmsize_t(expected));
    // Raw samples must be complete, but a compressed strip that merely ends early is accepted and
    // filled up below.
    if (n < 0 || (compression == COMPRESSION_NONE && n < expected))
        fail(QStringLiteral("Invalid PDF stream: image data cannot be decoded !"));
    // The missing rest becomes white for grey and RGB: fax samples have 0 for white, the others
    // 0xFF.
    if (n < expected)
        std::memset(out.data() + n, compression == COMPRESSION_CCITTFAX4 ? 0 : 0xFF, size_t(expected - n));
}

// Inflates exactly `expected` bytes into `out`. Data that give fewer are an error; whatever would
// follow the last wanted byte is left unread.
void inflateInto(QByteArrayView data, QByteArray &out, qint64 expected)
{
    out.resize(expected);
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        fail(QStringLiteral("Invalid PDF stream: image data cannot be decoded !"));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    // zlib counts its input in a uInt, so a longer input is offered only up to that limit.
    z.avail_in = uInt(qMin<qint64>(data.size(), std::numeric_limits<uInt>::max()));
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(expected);
    int rc = Z_OK;
    // Stops when the output is full, the stream ends or zlib reports an error. Input that runs out
    // shows up as Z_BUF_ERROR, which keeps the loop from spinning.
    while (z.avail_out > 0 && rc == Z_OK)
        rc = inflate(&z, Z_NO_FLUSH);
    const qint64 produced = expected - z.avail_out;
    inflateEnd(&z);
    // The output can be full before the end of the stream is seen, so Z_OK counts as success as
    // well as Z_STREAM_END.
    if (produced < expected || (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR))
        fail(QStringLiteral("Invalid PDF stream: image data cannot be decoded !"));
}

// The sample bytes of the image (`expected` of them) with its filter undone.
QByteArray undoFilter(const TPDFPageImage &image, Filter filter, qint64 expected)
{
    QByteArray bytes;
    switch (filter) {
    case Filter::Flate:
        // Deflate cannot expand more than about 1032 to 1: a larger claim is a lie.
        if (expected > qint64(image.data.size()) * 1100 + 4096)
            fail(QStringLiteral("Invalid PDF stream: image data too short !"));
        // Reached only after the size test above, because inflateInto allocates the whole output
        // at once. 1000 bytes of data may claim up to 1,104,096.
        inflateInto(image.data, bytes, expected);
        break;
    case Filter::CcittFax:
        decodeWithTiff(image, COMPRESSION_CCITTFAX4, bytes, expected);
        break;
    case Filter::RunLength:
        // PackBits turns two bytes into at most 128, which is 64 to 1; the extra 4096 leaves room
        // for tiny images.
        if (expected > qint64(image.data.size()) * 64 + 4096)
            fail(QStringLiteral("Invalid PDF stream: image data too short !"));
        decodeWithTiff(image, COMPRESSION_PACKBITS, bytes, expected);
        break;
    default:
        if (image.data.size() < expected)
            fail(QStringLiteral("Invalid PDF stream: image data too short !"));
        decodeWithTiff(image, COMPRESSION_NONE, bytes, expected);
        break;
    }
    return bytes;
}

// The samples of an image that is not grey or RGB, `bytesPerRow` bytes a row, as plain bytes:
// the data is read as if it were 8-bit grey that wide (CCITT data holds only 1-bit grey).
QByteArray undoFilterAsBytes(const TPDFPageImage &image, Filter filter, qint64 bytesPerRow)
{
    if (filter == Filter::CcittFax)
        fail(QStringLiteral("Invalid PDF stream: fax data for a colour image !"));
    // tiffContainer takes 1, 4, 8 or 24 bits a pixel, so 2-bit indexes and 32-bit CMYK could not
    // pass as they are. A row of 100 CMYK pixels goes through as 400 grey ones, and 100 indexes of
    // 2 bits as 25.
    TPDFPageImage bytes;
    bytes.width = int(bytesPerRow);
    bytes.height = image.height;
    bytes.bitsPerComponent = 8;
    bytes.data = image.data;
    return undoFilter(bytes, filter, bytesPerRow * image.height);
}

// Naive CMYK to RGB, without a colour profile: each ink takes away its share of light.
inline uchar fromInk(uchar ink, uchar black)
{
    // The 127 rounds to the nearest value: ink 51 under black 51 gives (204 * 204 + 127) / 255 =
    // 163. No ink at all gives 255, full ink or full black 0.
    return uchar(((255 - ink) * (255 - black) + 127) / 255);
}

[[noreturn]] void refuseSpace(const QByteArray &space)
{
    throw EPdfError(QStringLiteral("L'image de la page utilise l'espace de couleurs %1, que ce programme ne sait "
                                   "pas lire.")
                        .arg(QString::fromLatin1(space)),
        EPdfError::ForUser);
}

// [/Indexed base hival lookup] with a base of grey, RGB or CMYK: the colours of the table, and
// whether they are all grey (a grey base).
QList<QRgb> paletteOf(const TPDFPageImage &image, bool *grey)
{
    const std::vector<TPdfValue> &parts = image.colorSpaceParts;
    // A base that is itself an array, such as [/ICCBased ...], is refused, with its family name in
    // the message.
    if (parts.size() != 4 || parts[1].type != TPdfValue::Name)
        refuseSpace(parts.size() > 1 && parts[1].isArray() && !parts[1].items.empty()
                ? "/Indexed /" + parts[1].items.front().text
                : QByteArray("/Indexed"));
    const QByteArray base = parts[1].text;
    // Names inside the parts have no leading slash, unlike image.colorSpace and the filter names.
    // The result is the number of bytes a table entry takes, with 0 for a base that cannot be
    // read.
    const int components = base == "DeviceGray" || base == "G" || base == "CalGray" ? 1
        : base == "DeviceRGB" || base == "RGB" || base == "CalRGB"                  ? 3
        : base == "DeviceCMYK" || base == "CMYK"                                    ? 4
                                                                                    : 0;
    if (components == 0)
        refuseSpace("/Indexed /" + base);
    if (!parts[2].isInteger() || parts[2].number < 0 || parts[2].number > 255)
        fail(QStringLiteral("Invalid PDF stream: palette size not valid !"));
    // The third part is the highest index, not a count: 3 with an RGB base means 4 colours and 12
    // bytes of table.
    const int entries = int(parts[2].number) + 1;
    const qint64 needed = qint64(entries) * components;
    QByteArray table;
    if (image.paletteFilter.isEmpty()) {
        table = image.palette;
    } else if (image.paletteFilter == "/FlateDecode") {
        inflateInto(image.palette, table, needed);
    } else {
        throw EPdfError(QStringLiteral("La palette de l'image est codée avec le filtre %1, que ce programme ne sait "
                                       "pas lire.")
                            .arg(QString::fromLatin1(image.paletteFilter)),
            EPdfError::ForUser);
    }
    // A table that is too long is accepted and its surplus ignored; a short one would be read past
    // its end in the loop below.
    if (table.size() < needed)
        fail(QStringLiteral("Invalid PDF stream: palette too short !"));
    QList<QRgb> colours;
    colours.reserve(entries);
    const auto *t = reinterpret_cast<const uchar *>(table.constData());
    for (int i = 0; i < entries; ++i, t += components) {
        if (components == 1)
            colours.append(qRgb(t[0], t[0], t[0]));
        else if (components == 3)
            colours.append(qRgb(t[0], t[1], t[2]));
        else
            colours.append(qRgb(fromInk(t[0], t[3]), fromInk(t[1], t[3]), fromInk(t[2], t[3])));
    }
    *grey = components == 1;
    return colours;
}

// An indexed image of 1, 2, 4 or 8 bits an index; an index past the table takes its last colour.
TDibGraphic decodeIndexed(const TPDFPageImage &image, Filter filter)
{
    const int bits = image.bitsPerComponent;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8)
        fail(QStringLiteral("Invalid PDF stream: %1 bits per pixel not supported !").arg(bits));
    bool grey = false;
    const QList<QRgb> colours = paletteOf(image, &grey);
    const qint64 rb = (qint64(image.width) * bits + 7) / 8;
    const QByteArray bytes = undoFilterAsBytes(image, filter, rb);
    QImage img(image.width, image.height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (img.isNull())
        fail(QStringLiteral("Out of memory"));
    // The table has at least one colour, because the highest index is 0 or more, so `last` is a
    // valid index.
    const int last = int(colours.size()) - 1;
    const int mask = (1 << bits) - 1;
    for (int y = 0; y < image.height; ++y) {
        const auto *s = reinterpret_cast<const uchar *>(bytes.constData()) + y * rb;
        uchar *d = img.scanLine(y);
        for (int x = 0; x < image.width; ++x) {
            const qint64 bit = qint64(x) * bits;
            // Indexes are packed from the high bit down and do not cross a byte, since their width
            // divides 8. With 2 bits and x = 5, bit is 10: byte 1, shifted right by 8 - 2 - 2 = 4,
            // masked with 3.
            const int index = std::min(last, (s[bit >> 3] >> (8 - bits - (bit & 7))) & mask);
            const QRgb c = colours[index];
            if (grey) {
                // A grey entry has three equal parts, so red alone is enough.
                d[x] = uchar(qRed(c));
            } else {
                d[3 * x] = uchar(qRed(c));
                d[3 * x + 1] = uchar(qGreen(c));
                d[3 * x + 2] = uchar(qBlue(c));
            }
        }
    }
    return TDibGraphic::fromImage(img, TDibGraphic::DefaultDotsPerInch, TDibGraphic::DefaultDotsPerInch);
}

// The CMYK samples of a four-component JPEG, the size the image dictionary gives.
QByteArray jpegCmykSamples(const TPDFPageImage &image)
{
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    const auto *data = reinterpret_cast<const unsigned char *>(image.data.data());
    int width = 0, height = 0, subsampling = 0, space = 0;
    // The JPEG must have the size the dictionary states: decodeCmyk walks the samples by the
    // dictionary's width and height, and that size has already passed the pixel limit in decode.
    if (!handle
        || tjDecompressHeader3(
               handle.get(), data, (unsigned long)image.data.size(), &width, &height, &subsampling, &space)
            != 0
        || width != image.width || height != image.height || (space != TJCS_CMYK && space != TJCS_YCCK))
        fail(QStringLiteral("Invalid PDF stream: JPEG image cannot be decoded !"));
    QByteArray samples(qsizetype(width) * height * 4, Qt::Uninitialized);
    // Asking for TJPF_CMYK makes the library convert YCCK data too, so both kinds arrive as four
    // bytes a pixel without row padding.
    if (tjDecompress2(handle.get(), data, (unsigned long)image.data.size(),
            reinterpret_cast<unsigned char *>(samples.data()), width, width * 4, height, TJPF_CMYK, 0)
        != 0)
        fail(QStringLiteral("Invalid PDF stream: JPEG image cannot be decoded (%1) !")
                 .arg(QString::fromLocal8Bit(tjGetErrorStr2(handle.get()))));
    return samples;
}

// True for a /Decode array of [1 0] pairs: the samples are read inverted.
bool invertsSamples(const TPDFPageImage &image)
{
    const TPdfValue &d = image.decode;
    if (!d.isArray() || d.items.empty())
        return false;
    // Even places must hold 1 and odd ones 0: [1 0 1 0 1 0 1 0] gives true, while [0 1 ...] fails
    // at its first item. A missing or empty array means no inversion.
    for (size_t i = 0; i < d.items.size(); ++i) {
        if (d.items[i].type != TPdfValue::Number || d.items[i].number != (i % 2 == 0 ? 1 : 0))
            return false;
    }
    return true;
}

// 8-bit CMYK samples, shown as RGB.
TDibGraphic decodeCmyk(const TPDFPageImage &image, Filter filter)
{
    if (image.bitsPerComponent != 8)
        fail(QStringLiteral("Invalid PDF stream: %1 bits per pixel not supported !").arg(4 * image.bitsPerComponent));
    const qint64 rb = qint64(image.width) * 4;
    QByteArray bytes = filter == Filter::Dct ? jpegCmykSamples(image) : undoFilterAsBytes(image, filter, rb);
    // Must come before the mixing below, since fromInk takes 0 as no ink and 255 as full ink.
    if (invertsSamples(image)) {
        for (char &c : bytes)
            c = char(255 - uchar(c));
    }
    QImage img(image.width, image.height, QImage::Format_RGB888);
    if (img.isNull())
        fail(QStringLiteral("Out of memory"));
    for (int y = 0; y < image.height; ++y) {
        const auto *s = reinterpret_cast<const uchar *>(bytes.constData()) + y * rb;
        uchar *d = img.scanLine(y);
        for (int x = 0; x < image.width; ++x, s += 4, d += 3) {
            d[0] = fromInk(s[0], s[3]);
            d[1] = fromInk(s[1], s[3]);
            d[2] = fromInk(s[2], s[3]);
        }
    }
    return TDibGraphic::fromImage(img, TDibGraphic::DefaultDotsPerInch, TDibGraphic::DefaultDotsPerInch);
}

// Builds the image from samples packed as rowBytes counts them. `blackIsOne` picks the colour
// table of 1-bit images and has no effect on deeper ones.
TDibGraphic fromSamples(const TPDFPageImage &image, const QByteArray &bytes, bool blackIsOne)
{
    const int w = image.width;
    const int h = image.height;
    const qint64 rb = rowBytes(image);
    QImage img;
    switch (image.bitsPerPixel()) {
    case 1:
        img = QImage(w, h, QImage::Format_Mono);
        // Qt's Format_Mono also keeps the leftmost pixel in the high bit, so 1-bit rows are copied
        // as they are and only the colour table tells which value is black.
        if (!img.isNull())
            img.setColorTable(blackIsOne ? QList<QRgb> { qRgb(255, 255, 255), qRgb(0, 0, 0) }
                                         : QList<QRgb> { qRgb(0, 0, 0), qRgb(255, 255, 255) });
        break;
    case 4:
    case 8:
        img = QImage(w, h, QImage::Format_Grayscale8);
        break;
    case 24:
        img = QImage(w, h, QImage::Format_RGB888);
        break;
    default:
        break;
    }
    if (img.isNull())
        fail(QStringLiteral("Out of memory"));
    for (int y = 0; y < h; ++y) {
        const uchar *s = reinterpret_cast<const uchar *>(bytes.constData()) + y * rb;
        uchar *d = img.scanLine(y);
        if (image.bitsPerPixel() == 4) {
            // Two pixels a byte, the left one in the high half; times 17 spreads 0..15 over
            // 0..255. Byte 0xA3 gives 170, then 51.
            for (int x = 0; x < w; ++x)
                d[x] = uchar(((x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4)) * 17);
        } else {
            // Copies rb bytes and no more: the scan line may be longer because of its alignment,
            // so one copy of the whole image would shift the rows.
            std::memcpy(d, s, size_t(rb));
        }
    }
    return TDibGraphic::fromImage(img, TDibGraphic::DefaultDotsPerInch, TDibGraphic::DefaultDotsPerInch);
}

} // namespace

// Lays out a minimal little-endian TIFF: an 8-byte header, the image data as a single strip, a
// padding byte if needed, then the directory. The data stay compressed; `compression` tells
// libtiff how to undo them.
QByteArray tiffContainer(const TPDFPageImage &image, int compression)
{
    quint16 bits = 0, samples = 1, photometric = 1;
    switch (image.bitsPerPixel()) {
    case 1:
        bits = 1;
        // 0 says that zero is white, which agrees with the colour table fromSamples uses for fax
        // data.
        photometric = compression == COMPRESSION_CCITTFAX4 ? 0 : 1;
        break;
    case 4:
        bits = 4;
        break;
    case 8:
        bits = 8;
        break;
    case 24:
        bits = 8;
        samples = 3;
        photometric = 2;
        break;
    default:
        fail(QStringLiteral("Invalid PDF stream: %1 bits per pixel not supported !").arg(image.bitsPerPixel()));
    }
    QByteArray b;
    const quint32 dataLength = quint32(image.data.size());
    // The directory must start at an even offset. With 101 data bytes the sum is 109, raised to
    // 110, and the padding byte appended below brings the buffer to the same length.
    quint32 dirOffset = 8 + dataLength;
    dirOffset += dirOffset & 1;
    b.reserve(qsizetype(dirOffset) + 2 + 12 * 10 + 4);
    b.append("II");
    putShort(b, 42);
    putLong(b, dirOffset);
    b.append(image.data.data(), image.data.size());
    if (b.size() & 1)
        b.append('\0');
    // This count must equal the number of putEntry calls below, and TIFF wants the tags in
    // ascending order; a new entry also changes the reserve above.
    putShort(b, 10);
    putEntry(b, 256, 4, quint32(image.width)); // ImageWidth
    putEntry(b, 257, 4, quint32(image.height)); // ImageLength
    putEntry(b, 258, 3, bits); // BitsPerSample
    putEntry(b, 259, 3, quint32(compression)); // Compression
    putEntry(b, 262, 3, photometric); // PhotometricInterpretation
    putEntry(b, 266, 3, 1); // FillOrder
    putEntry(b, 273, 4, 8); // StripOffsets
    putEntry(b, 277, 3, samples); // SamplesPerPixel
    // As many rows as the image has makes it a single strip, the strip 0 that decodeWithTiff
    // reads.
    putEntry(b, 278, 4, quint32(image.height)); // RowsPerStrip
    putEntry(b, 279, 4, dataLength); // StripByteCounts
    // A zero offset ends the chain of directories.
    putLong(b, 0);
    return b;
}

TDibGraphic decode(const TPDFPageImage &image, qint64 maxPixels)
{
    // The later allocations and row loops rely on this: both sides are positive and the product,
    // taken in 64 bits, is within the limit.
    if (image.width <= 0 || image.height <= 0 || qint64(image.width) * image.height > maxPixels)
        fail(QStringLiteral("Invalid PDF stream: image size %1 x %2 not valid !").arg(image.width).arg(image.height));
    const Filter filter = filterOf(image.filter);
    const bool indexed = image.colorSpace == "/Indexed";
    const bool cmyk = image.colorSpace.compare("/DeviceCMYK", Qt::CaseInsensitive) == 0;
    // Besides the spaces that have a component count, CMYK passes with any known filter and
    // indexed colours with any but JPEG.
    if (image.components() == 0 && !(cmyk || (indexed && filter != Filter::Dct)))
        throw EPdfError(QStringLiteral("L'image de la page utilise l'espace de couleurs %1, que ce programme ne sait "
                                       "pas lire.")
                            .arg(QString::fromLatin1(image.colorSpace)),
            EPdfError::ForUser);
    if (filter == Filter::Other)
        throw EPdfError(
            QStringLiteral("L'image de la page est codée avec le filtre %1, que ce programme ne sait pas lire.")
                .arg(QString::fromLatin1(image.filter)),
            EPdfError::ForUser);
    // undoFilter does not undo predictors, so the rows would come out as differences. A value of 1
    // means none and passes.
    if (const TPdfValue *predictor = image.decodeParms.find("Predictor");
        predictor && predictor->type == TPdfValue::Number && predictor->number > 1)
        throw EPdfError(QStringLiteral("L'image de la page est codée avec un prédicteur, que ce programme ne sait pas "
                                       "lire."),
            EPdfError::ForUser);
    // A negative K marks group 4, the one fax form undoFilter asks libtiff for.
    if (const TPdfValue *k = image.decodeParms.find("K");
        filter == Filter::CcittFax && k && k->type == TPdfValue::Number && k->number >= 0)
        throw EPdfError(
            QStringLiteral("L'image de la page est codée en fax groupe 3, que ce programme ne sait pas lire."),
            EPdfError::ForUser);
    // These two go before the JPEG branch, so that a CMYK JPEG reaches jpegCmykSamples and not the
    // general JPEG decoder.
    if (indexed)
        return decodeIndexed(image, filter);
    if (cmyk)
        return decodeCmyk(image, filter);
    if (filter == Filter::Dct) {
        // Wraps the bytes without copying them; `image` keeps them alive during the call.
        const QByteArray data = QByteArray::fromRawData(image.data.data(), image.data.size());
        const Result<QImage> img = jpeg::decode(data, maxPixels);
        if (!img)
            fail(QStringLiteral("Invalid PDF stream: JPEG image cannot be decoded (%1) !").arg(img.detail()));
        // The resolution is a placeholder here; SingleLoadFromStream replaces it with the one it
        // works out from the page box.
        return TDibGraphic::fromImage(*img, TDibGraphic::DefaultDotsPerInch, TDibGraphic::DefaultDotsPerInch);
    }

    const int bpp = image.bitsPerPixel();
    // Turns away depths such as 16 bits a component before a buffer is sized for them.
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24)
        fail(QStringLiteral("Invalid PDF stream: %1 bits per pixel not supported !").arg(bpp));
    const QByteArray bytes = undoFilter(image, filter, rowBytes(image) * image.height);
    return fromSamples(image, bytes, filter == Filter::CcittFax);
}

} // namespace pdfimage
