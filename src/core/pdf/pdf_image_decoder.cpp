#include "core/pdf/pdf_image_decoder.h"

#include "core/imaging/jpeg_codec.h"
#include "core/pdf/pdf_error.h"

#include <tiffio.h>
#include <zlib.h>

#include <cstring>
#include <memory>

namespace pdfimage {
namespace {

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

qint64 rowBytes(const TPDFPageImage &image)
{
    return (qint64(image.width) * image.bitsPerPixel() + 7) / 8;
}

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
    const QByteArray *data;
    toff_t pos = 0;
};

tmsize_t memRead(thandle_t h, void *buf, tmsize_t size)
{
    auto *m = static_cast<MemTiff *>(h);
    const toff_t left = toff_t(m->data->size()) > m->pos ? toff_t(m->data->size()) - m->pos : 0;
    const tmsize_t n = tmsize_t(qMin<toff_t>(left, toff_t(size)));
    if (n > 0)
        std::memcpy(buf, m->data->constData() + m->pos, size_t(n));
    m->pos += toff_t(n);
    return n;
}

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
    const QByteArray container = tiffContainer(image, compression);
    MemTiff mem { &container };
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions *)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quietHandler, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(expected + (1 << 20)));
    TIFF *tif = TIFFClientOpenExt(
        "pdf-image", "rm", &mem, memRead, memWrite, memSeek, memClose, memSize, nullptr, nullptr, options.get());
    if (!tif)
        fail(QStringLiteral("Invalid PDF stream: image data cannot be decoded !"));
    std::unique_ptr<TIFF, void (*)(TIFF *)> guard(tif, TIFFClose);
    out.resize(expected);
    const tmsize_t n = TIFFReadEncodedStrip(tif, 0, out.data(), tmsize_t(expected));
    if (n < 0 || (compression == COMPRESSION_NONE && n < expected))
        fail(QStringLiteral("Invalid PDF stream: image data cannot be decoded !"));
    if (n < expected)
        std::memset(out.data() + n, compression == COMPRESSION_CCITTFAX4 ? 0 : 0xFF, size_t(expected - n));
}

void inflateInto(QByteArrayView data, QByteArray &out, qint64 expected)
{
    out.resize(expected);
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        fail(QStringLiteral("Invalid PDF stream: image data cannot be decoded !"));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(qMin<qint64>(data.size(), std::numeric_limits<uInt>::max()));
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(expected);
    int rc = Z_OK;
    while (z.avail_out > 0 && rc == Z_OK)
        rc = inflate(&z, Z_NO_FLUSH);
    const qint64 produced = expected - z.avail_out;
    inflateEnd(&z);
    if (produced < expected || (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR))
        fail(QStringLiteral("Invalid PDF stream: image data cannot be decoded !"));
}

TDibGraphic fromSamples(const TPDFPageImage &image, const QByteArray &bytes, bool blackIsOne)
{
    const int w = image.width;
    const int h = image.height;
    const qint64 rb = rowBytes(image);
    QImage img;
    switch (image.bitsPerPixel()) {
    case 1:
        img = QImage(w, h, QImage::Format_Mono);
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
            for (int x = 0; x < w; ++x)
                d[x] = uchar(((x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4)) * 17);
        } else {
            std::memcpy(d, s, size_t(rb));
        }
    }
    return TDibGraphic::fromImage(img, TDibGraphic::DefaultDotsPerInch, TDibGraphic::DefaultDotsPerInch);
}

} // namespace

QByteArray tiffContainer(const TPDFPageImage &image, int compression)
{
    quint16 bits = 0, samples = 1, photometric = 1;
    switch (image.bitsPerPixel()) {
    case 1:
        bits = 1;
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
    quint32 dirOffset = 8 + dataLength;
    dirOffset += dirOffset & 1;
    b.reserve(qsizetype(dirOffset) + 2 + 12 * 10 + 4);
    b.append("II");
    putShort(b, 42);
    putLong(b, dirOffset);
    b.append(image.data.data(), image.data.size());
    if (b.size() & 1)
        b.append('\0');
    putShort(b, 10);
    putEntry(b, 256, 4, quint32(image.width)); // ImageWidth
    putEntry(b, 257, 4, quint32(image.height)); // ImageLength
    putEntry(b, 258, 3, bits); // BitsPerSample
    putEntry(b, 259, 3, quint32(compression)); // Compression
    putEntry(b, 262, 3, photometric); // PhotometricInterpretation
    putEntry(b, 266, 3, 1); // FillOrder
    putEntry(b, 273, 4, 8); // StripOffsets
    putEntry(b, 277, 3, samples); // SamplesPerPixel
    putEntry(b, 278, 4, quint32(image.height)); // RowsPerStrip
    putEntry(b, 279, 4, dataLength); // StripByteCounts
    putLong(b, 0);
    return b;
}

TDibGraphic decode(const TPDFPageImage &image, qint64 maxPixels)
{
    if (image.width <= 0 || image.height <= 0 || qint64(image.width) * image.height > maxPixels)
        fail(QStringLiteral("Invalid PDF stream: image size %1 x %2 not valid !").arg(image.width).arg(image.height));
    const Filter filter = filterOf(image.filter);
    if (image.components() == 0)
        throw EPdfError(QStringLiteral("L'image de la page utilise l'espace de couleurs %1, que ce programme ne sait "
                                       "pas lire.")
                            .arg(QString::fromLatin1(image.colorSpace)),
            EPdfError::ForUser);
    if (filter == Filter::Other)
        throw EPdfError(
            QStringLiteral("L'image de la page est codée avec le filtre %1, que ce programme ne sait pas lire.")
                .arg(QString::fromLatin1(image.filter)),
            EPdfError::ForUser);
    if (const TPdfValue *predictor = image.decodeParms.find("Predictor");
        predictor && predictor->type == TPdfValue::Number && predictor->number > 1)
        throw EPdfError(QStringLiteral("L'image de la page est codée avec un prédicteur, que ce programme ne sait pas "
                                       "lire."),
            EPdfError::ForUser);
    if (const TPdfValue *k = image.decodeParms.find("K");
        filter == Filter::CcittFax && k && k->type == TPdfValue::Number && k->number >= 0)
        throw EPdfError(
            QStringLiteral("L'image de la page est codée en fax groupe 3, que ce programme ne sait pas lire."),
            EPdfError::ForUser);
    if (filter == Filter::Dct) {
        QImage img;
        QString error;
        const QByteArray data = QByteArray::fromRawData(image.data.data(), image.data.size());
        if (!jpeg::decode(data, img, &error, maxPixels))
            fail(QStringLiteral("Invalid PDF stream: JPEG image cannot be decoded (%1) !").arg(error));
        return TDibGraphic::fromImage(img, TDibGraphic::DefaultDotsPerInch, TDibGraphic::DefaultDotsPerInch);
    }

    const int bpp = image.bitsPerPixel();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24)
        fail(QStringLiteral("Invalid PDF stream: %1 bits per pixel not supported !").arg(bpp));
    const qint64 expected = rowBytes(image) * image.height;
    QByteArray bytes;
    switch (filter) {
    case Filter::Flate:
        // Deflate cannot expand more than about 1032 to 1: a larger claim is a lie.
        if (expected > qint64(image.data.size()) * 1100 + 4096)
            fail(QStringLiteral("Invalid PDF stream: image data too short !"));
        inflateInto(image.data, bytes, expected);
        break;
    case Filter::CcittFax:
        decodeWithTiff(image, COMPRESSION_CCITTFAX4, bytes, expected);
        break;
    case Filter::RunLength:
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
    return fromSamples(image, bytes, filter == Filter::CcittFax);
}

} // namespace pdfimage
