/*
 * Turns one page picture into the image data, colour flags and point size that a PDF page needs.
 * Two of the routes start from decoded pixels: the picture is measured first, then its pixels are
 * converted to a grey or RGB layout and compressed as JPEG, or, for a searchable document, as
 * 1-bit group 4 data when they are black and white enough. The third route decodes nothing: it
 * walks the segments of a finished JPEG file and keeps its bytes if they qualify. All routes
 * compute the point size with the same rounding.
 */
#include "core/pdf/pdf_page_encoder.h"

#include "core/imaging/jpeg_codec.h"
#include "core/pdf/pdf_bilevel_image.h"
#include "core/pdf/pdf_error.h"

#include <cfenv>
#include <cmath>
#include <cstring>

namespace pdfpage {

bool isGreyFormat(TImageFormat format)
{
    return format == ifBlackWhite || format == ifGray16 || format == ifGray256;
}

QImage toEncodable(const QImage &image, bool grey)
{
    if (!grey) {
        switch (image.format()) {
        case QImage::Format_RGB888:
        case QImage::Format_RGB32:
            return image;
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            return image.convertToFormat(QImage::Format_RGB32);
        default:
            return image.convertToFormat(QImage::Format_RGB888); // palette lookup
        }
    }
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        return image;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8: {
        const QList<QRgb> table = image.colorTable();
        // With an empty table the lookup below would turn every pixel black, so Qt's own
        // conversion takes over.
        if (table.isEmpty())
            return image.convertToFormat(QImage::Format_Grayscale8);
        // Each pixel takes the grey level of its palette entry.
        uchar lut[256];
        // Entries past the end of the palette become black, so every possible pixel byte has a
        // defined level and the loops need no range check.
        for (int i = 0; i < 256; ++i)
            lut[i] = i < table.size() ? uchar(qGray(table[i])) : 0;
        const int w = image.width();
        const int h = image.height();
        QImage out(w, h, QImage::Format_Grayscale8);
        if (out.isNull())
            throw EPdfError(QStringLiteral("Out of memory"));
        // A new QImage starts with a default resolution, so the source's is copied over.
        out.setDotsPerMeterX(image.dotsPerMeterX());
        out.setDotsPerMeterY(image.dotsPerMeterY());
        if (image.format() == QImage::Format_Indexed8) {
            for (int y = 0; y < h; ++y) {
                const uchar *s = image.constScanLine(y);
                uchar *d = out.scanLine(y);
                for (int x = 0; x < w; ++x)
                    d[x] = lut[s[x]];
            }
        } else {
            const bool msb = image.format() == QImage::Format_Mono;
            for (int y = 0; y < h; ++y) {
                const uchar *s = image.constScanLine(y);
                uchar *d = out.scanLine(y);
                for (int x = 0; x < w; ++x) {
                    // Format_Mono keeps the leftmost pixel in the highest bit, Format_MonoLSB in
                    // the lowest. Pixel 10 is in byte 1 and is reached by a shift of 5 or 2
                    // respectively.
                    const int bit = msb ? (s[x >> 3] >> (7 - (x & 7))) & 1 : (s[x >> 3] >> (x & 7)) & 1;
                    d[x] = lut[bit];
                }
            }
        }
        return out;
    }
    default:
        return image.convertToFormat(QImage::Format_Grayscale8);
    }
}

// 2480 pixels at 300 dpi give 595.2, so 595 points. At 144 dpi, 1 pixel gives 0.5 and rounds to 0,
// while 3 pixels give 1.5 and round to 2. A negative resolution throws just as 0 does.
int pointSize(int pixels, int dotsPerInch)
{
    if (dotsPerInch <= 0)
        throw EPdfError(QStringLiteral("Division by zero: the page has no resolution"));
    // The product is taken in 64 bits because 72 times a width above about 29.8 million pixels
    // overflows an int.
    const double v = double(qint64(pixels) * 72) / double(dotsPerInch);
    // nearbyint follows the current rounding mode: make sure it is the default, halves to even.
    const int saved = std::fegetround();
    if (saved != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    // The rounding mode belongs to the whole thread, so the caller's mode is put back.
    if (saved != FE_TONEAREST)
        std::fesetround(saved);
    return int(r);
}

namespace {

// The page's sizes and colour space, without its data.
TPdfEncodedPage describe(const TDibGraphic &image)
{
    if (image.isNull() || image.Width() <= 0 || image.Height() <= 0)
        throw EPdfError(QStringLiteral("Unable to save with class TPdfGraphic: empty image"));
    TPdfEncodedPage page;
    page.pixelWidth = image.Width();
    page.pixelHeight = image.Height();
    page.pointWidth = pointSize(image.Width(), image.XDotsPerInch());
    page.pointHeight = pointSize(image.Height(), image.YDotsPerInch());
    page.grey = isGreyFormat(image.ImageFormat());
    return page;
}

void encodeJpeg(const QImage &encodable, TPdfEncodedPage &page)
{
    jpeg::EncodeOptions options; // baseline, quality 80
    Result<QByteArray> encoded = jpeg::encode(encodable, options);
    if (!encoded)
        throw EPdfError(QStringLiteral("Unable to save with class TPdfGraphic: %1").arg(encoded.detail()));
    page.jpeg = std::move(encoded).value();
}

// The pixel size is not set here: `bits` must have the dimensions that describe() recorded.
void encodeBilevel(const QImage &bits, TPdfEncodedPage &page)
{
    page.jpeg = pdfbilevel::encodeGroup4(bits);
    page.bilevel = true;
    page.grey = true;
}

} // namespace

TPdfEncodedPage encode(const TDibGraphic &image)
{
    // describe() comes first: it refuses an empty image before any conversion, and its `grey` flag
    // selects the pixel layout.
    TPdfEncodedPage page = describe(image);
    encodeJpeg(toEncodable(image.image(), page.grey), page);
    return page;
}

TPdfEncodedPage encodeSearchable(const TDibGraphic &image)
{
    TPdfEncodedPage page = describe(image);
    if (image.ImageFormat() == ifBlackWhite) {
        encodeBilevel(pdfbilevel::fromPalette(image.image()), page);
        return page;
    }
    const QImage encodable = toEncodable(image.image(), page.grey);
    if (page.grey) {
        // The threshold is sought on the 8-bit grey pixels; without one, the same converted image
        // goes on to the JPEG encoder.
        if (const std::optional<int> threshold = pdfbilevel::textThreshold(encodable)) {
            encodeBilevel(pdfbilevel::thresholded(encodable, *threshold), page);
            return page;
        }
    }
    encodeJpeg(encodable, page);
    return page;
}

} // namespace pdfpage

namespace pdfpage {
namespace {

int be16(const uchar *p)
{
    return (p[0] << 8) | p[1];
}

// The orientation of an Exif segment's first image (1 when it records none or cannot be read).
int exifOrientation(const uchar *tiff, qsizetype size)
{
    // Eight bytes cover the byte order mark and the directory offset, and keep the subtraction in
    // the offset check from wrapping.
    if (size < 8)
        return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const auto u16 = [&](qsizetype at) { return little ? tiff[at] | (tiff[at + 1] << 8) : be16(tiff + at); };
    const auto u32 = [&](qsizetype at) {
        return little ? quint32(u16(at)) | (quint32(u16(at + 2)) << 16)
                      : (quint32(u16(at)) << 16) | quint32(u16(at + 2));
    };
    const quint32 ifd = u32(4);
    if (ifd > quint32(size) - 2)
        return 1;
    const int entries = u16(ifd);
    for (int e = 0; e < entries; ++e) {
        // A directory is a 2-byte count followed by 12-byte entries: with the directory at 8, the
        // entries start at 10, 22, 34.
        const qsizetype at = qsizetype(ifd) + 2 + 12 * e;
        if (at + 12 > size)
            return 1;
        // Tag 0x0112 is the orientation and type 3 a 16-bit value, which sits in the first two
        // bytes of the entry's value field.
        if (u16(at) == 0x0112 && u16(at + 2) == 3)
            return u16(at + 8);
    }
    return 1;
}

quint16 jfifDotsPerInch(int unit, int density)
{
    if (density <= 0)
        return TDibGraphic::DefaultDotsPerInch;
    if (unit == 1)
        return quint16(density);
    // Unit 2 is dots per centimetre: 118 gives 299.72, so 300 dpi. The bound keeps large densities
    // within 16 bits.
    if (unit == 2)
        return quint16(qBound(1, qRound(density * 2.54), 65535));
    return TDibGraphic::DefaultDotsPerInch;
}

} // namespace

// `page` is written only after the last check has passed, which is what leaves it untouched on a
// false return.
bool carryJpeg(const QByteArray &file, TPdfEncodedPage &page)
{
    const auto *d = reinterpret_cast<const uchar *>(file.constData());
    qsizetype n = file.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    // A cut file shows grey where a decoder says what is missing: only complete files are carried.
    qsizetype end = n;
    // Padding after the end marker is skipped for this test only; the stored bytes still include
    // it.
    while (end > 2 && (d[end - 1] == 0 || d[end - 1] == '\n' || d[end - 1] == '\r' || d[end - 1] == ' '))
        --end;
    if (end < 4 || d[end - 2] != 0xFF || d[end - 1] != 0xD9)
        return false;

    int unit = 0, xDensity = 0, yDensity = 0;
    bool jfif = false, adobe = false, frame = false;
    int width = 0, height = 0, components = 0;
    QByteArray ids;
    qsizetype i = 2;
    for (;;) {
        if (i + 4 > n || d[i] != 0xFF)
            return false;
        const uchar marker = d[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        // These markers stand alone, with no length field to read or skip.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            i += 2;
            continue;
        }
        if (marker == 0xD9)
            return false; // no image data
        // The length counts its own two bytes but not the marker: a length of 16 means 14 bytes of
        // content and a step of 18 to the next marker.
        const int length = be16(d + i + 2);
        if (length < 2 || i + 2 + length > n)
            return false;
        const uchar *s = d + i + 4;
        const int size = length - 2;
        // The scan header ends the walk, so the frame and application segments must come before it
        // to count.
        if (marker == 0xDA) {
            break;
        } else if (marker == 0xE0) {
            if (!jfif && size >= 12 && std::memcmp(s, "JFIF\0", 5) == 0) {
                jfif = true;
                unit = s[7];
                xDensity = be16(s + 8);
                yDensity = be16(s + 10);
            }
        } else if (marker == 0xE1) {
            if (size >= 6 && std::memcmp(s, "Exif\0\0", 6) == 0 && exifOrientation(s + 6, size - 6) != 1)
                return false; // readers turn the picture; the PDF would not
        } else if (marker == 0xEE) {
            if (size >= 12 && std::memcmp(s, "Adobe", 5) == 0)
                adobe = true;
        } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (frame || size < 6)
                return false;
            frame = true;
            if (s[0] != 8)
                return false;
            height = be16(s + 1);
            width = be16(s + 3);
            components = s[5];
            // Each component takes three bytes after the six fixed ones, the first being its
            // identifier.
            if (size < 6 + 3 * components)
                return false;
            for (int c = 0; c < components; ++c)
                ids += char(s[6 + 3 * c]);
        } else if ((marker >= 0xC3 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return false; // lossless, hierarchical or arithmetic coding
        }
        i += 2 + length;
    }
    // A height of 0 is refused too, since the page size could not be computed from it.
    if (!frame || width <= 0 || height <= 0 || (components != 1 && components != 3 && components != 4))
        return false;
    // Without an Adobe segment, PDF readers take three components as YCbCr; components named R, G
    // and B say the samples are RGB.
    if (components == 3 && !adobe && ids == "RGB")
        return false;
    // Every field is assigned from here on, so nothing from an earlier use of `page` survives,
    // including word boxes measured on another image.
    page.jpeg = file;
    page.bilevel = false;
    page.pixelWidth = width;
    page.pixelHeight = height;
    page.grey = components == 1;
    page.cmyk = components == 4;
    page.invertedCmyk = page.cmyk && adobe;
    page.pointWidth = pointSize(width, jfifDotsPerInch(unit, xDensity));
    page.pointHeight = pointSize(height, jfifDotsPerInch(unit, yDensity));
    page.words.clear();
    return true;
}

} // namespace pdfpage
