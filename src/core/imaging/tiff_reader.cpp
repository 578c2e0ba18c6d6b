#include "core/imaging/tiff_reader.h"

#include "core/imaging/image_reader.h"

#include <lcms2.h>
#include <tiffio.h>

#include <QIODevice>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace tifffile {
namespace {

// The file's bytes: held in memory, or read from a device as libtiff asks for them.
struct Source {
    const QByteArray *data = nullptr;
    QIODevice *device = nullptr;
    qint64 size = 0;
    qint64 pos = 0;
    QString message;
    int warnings = 0;
};

tmsize_t readProc(thandle_t h, void *buf, tmsize_t size)
{
    auto *src = static_cast<Source *>(h);
    const qint64 left = src->size - src->pos;
    const qint64 n = qMax<qint64>(0, qMin<qint64>(left, size));
    if (n == 0)
        return 0;
    if (src->device) {
        if (src->device->pos() != src->pos && !src->device->seek(src->pos))
            return tmsize_t(-1);
        const qint64 got = src->device->read(static_cast<char *>(buf), n);
        if (got < 0)
            return tmsize_t(-1);
        src->pos += got;
        return tmsize_t(got);
    }
    std::memcpy(buf, src->data->constData() + src->pos, size_t(n));
    src->pos += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t, void *, tmsize_t)
{
    return 0;
}

toff_t seekProc(thandle_t h, toff_t offset, int whence)
{
    auto *src = static_cast<Source *>(h);
    qint64 target = qint64(offset);
    if (whence == SEEK_CUR)
        target += src->pos;
    else if (whence == SEEK_END)
        target += src->size;
    if (target < 0)
        return toff_t(-1);
    src->pos = target;
    return toff_t(target);
}

int closeProc(thandle_t)
{
    return 0;
}
toff_t sizeProc(thandle_t h)
{
    return toff_t(static_cast<Source *>(h)->size);
}
int mapProc(thandle_t, void **, toff_t *)
{
    return 0;
}
void unmapProc(thandle_t, void *, toff_t) { }

int errorHandler(TIFF *, void *userData, const char *, const char *fmt, va_list ap)
{
    auto *src = static_cast<Source *>(userData);
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    imagefile::logLibraryMessage(QStringLiteral("libtiff"), QString::fromUtf8(text));
    if (src->message.isEmpty())
        src->message = QString::fromUtf8(text);
    return 1;
}

int warningHandler(TIFF *, void *userData, const char *, const char *fmt, va_list ap)
{
    auto *src = static_cast<Source *>(userData);
    // A damaged file can raise a warning per strip: log the first few.
    if (++src->warnings > 5)
        return 1;
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    imagefile::logLibraryMessage(QStringLiteral("libtiff"), QString::fromUtf8(text));
    return 1;
}

// What the user reads for a page libtiff could not give: libtiff's own text goes to the log.
Failure refuse(FailureKind kind, const QString &why)
{
    return fail(kind, QStringLiteral("Image TIFF illisible : %1.").arg(why));
}

quint16 toDpi(float value, uint16_t unit)
{
    if (!(value > 0.f))
        return 0;
    const double dpi = unit == RESUNIT_CENTIMETER ? value * 2.54 : value;
    return quint16(qBound(1L, std::lround(dpi), 65535L));
}

// What the first directory of a TIFF says about its pixels.
struct TiffLayout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    bool hasPhotometric = false;
    quint16 xdpi = 0, ydpi = 0;
};

TiffLayout readLayout(TIFF *t)
{
    TiffLayout l;
    uint16_t unit = RESUNIT_INCH;
    float xres = 0.f, yres = 0.f;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    l.hasPhotometric = TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
    l.xdpi = toDpi(xres, unit);
    l.ydpi = toDpi(yres, unit);
    if (!l.xdpi)
        l.xdpi = l.ydpi;
    if (!l.ydpi)
        l.ydpi = l.xdpi;
    return l;
}

// Bilevel, 4-bit and 8-bit grey or palette strips are read line by line into the matching format.
bool isDirect(TIFF *t, const TiffLayout &l)
{
    return l.samples == 1 && l.planar == PLANARCONFIG_CONTIG && TIFFIsTiled(t) == 0
        && (l.bits == 1 || l.bits == 4 || l.bits == 8)
        && (l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK
            || (l.photometric == PHOTOMETRIC_PALETTE && l.hasPhotometric));
}

// The colour table of a direct image: the file's palette, or the grey ramp of its photometric.
bool directPalette(TIFF *t, const TiffLayout &l, QList<QRgb> &palette)
{
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue))
            return false;
        // Old writers store 8-bit values in the 16-bit colour map.
        bool eightBit = true;
        for (int i = 0; i < (1 << l.bits); ++i)
            eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
        const int shift = eightBit ? 0 : 8;
        for (int i = 0; i < (1 << l.bits); ++i)
            palette.append(qRgb(red[i] >> shift, green[i] >> shift, blue[i] >> shift));
        return true;
    }
    const int levels = 1 << l.bits;
    for (int i = 0; i < levels; ++i) {
        const int v = i * 255 / (levels - 1);
        const int g = l.photometric == PHOTOMETRIC_MINISWHITE ? 255 - v : v;
        palette.append(qRgb(g, g, g));
    }
    return true;
}

Result<TDibGraphic> readDirect(TIFF *t, const TiffLayout &l)
{
    QList<QRgb> palette;
    if (!directPalette(t, l, palette))
        return refuse(FailureKind::Damaged, QStringLiteral("palette absente"));
    const bool indexed = l.photometric == PHOTOMETRIC_PALETTE;
    // A colour map of two greys in one bit is a bilevel page; two colours stay colours, one
    // index a byte.
    const bool colourBits = l.bits == 1 && indexed && !isGreyPalette(palette);
    TImageFormat format = ifColor256;
    if (colourBits)
        format = ifColor16;
    else if (l.bits == 1)
        format = ifBlackWhite;
    else if (l.bits == 4)
        format = indexed ? ifColor16 : ifGray16;
    else
        format = indexed ? ifColor256 : ifGray256;
    TDibGraphic g(int(l.width), int(l.height), format, l.xdpi, l.ydpi);
    if (g.isNull())
        return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante"));
    if (format != ifGray256)
        g.mutableImage().setColorTable(palette);
    std::vector<uchar> line(size_t(TIFFScanlineSize(t)) + 8);
    QImage &img = g.mutableImage();
    uchar *bitsPtr = img.bits();
    const qsizetype bpl = img.bytesPerLine();
    const uint32_t w = l.width;
    for (uint32_t y = 0; y < l.height; ++y) {
        if (TIFFReadScanline(t, line.data(), y, 0) < 0)
            return refuse(FailureKind::Damaged, QStringLiteral("ligne %1 illisible").arg(y));
        uchar *row = bitsPtr + qsizetype(y) * bpl;
        if (colourBits) {
            for (uint32_t x = 0; x < w; ++x)
                row[x] = uchar((line[x >> 3] >> (7 - (x & 7))) & 1);
        } else if (l.bits == 1) {
            std::memcpy(row, line.data(), size_t((w + 7) / 8));
        } else if (l.bits == 4) {
            for (uint32_t x = 0; x < w; ++x)
                row[x] = uchar((line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
        } else if (format == ifGray256 && l.photometric == PHOTOMETRIC_MINISWHITE) {
            for (uint32_t x = 0; x < w; ++x)
                row[x] = uchar(255 - line[x]);
        } else {
            std::memcpy(row, line.data(), size_t(w));
        }
    }
    return g;
}

// 8-bit RGB strips without alpha, losslessly compressed or not: a scanner's colour page. Read line
// by line straight into the page, with no page-sized buffer beside it.
bool isDirectColour(TIFF *t, const TiffLayout &l)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    const bool lossless = compression == COMPRESSION_NONE || compression == COMPRESSION_LZW
        || compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE
        || compression == COMPRESSION_PACKBITS;
    return lossless && l.samples == 3 && l.bits == 8 && l.planar == PLANARCONFIG_CONTIG && TIFFIsTiled(t) == 0
        && l.photometric == PHOTOMETRIC_RGB && l.hasPhotometric && TIFFScanlineSize64(t) == uint64_t(l.width) * 3;
}

Result<TDibGraphic> readDirectColour(TIFF *t, const TiffLayout &l)
{
    TDibGraphic g(int(l.width), int(l.height), ifTrueColor, l.xdpi, l.ydpi);
    if (g.isNull())
        return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante"));
    QImage &img = g.mutableImage();
    for (uint32_t y = 0; y < l.height; ++y)
        if (TIFFReadScanline(t, img.scanLine(int(y)), y, 0) < 0)
            return refuse(FailureKind::Damaged, QStringLiteral("ligne %1 illisible").arg(y));
    return g;
}

// The alpha of a page's first extra sample: EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNASSALPHA, or
// EXTRASAMPLE_UNSPECIFIED when the page has no alpha.
uint16_t alphaKind(TIFF *t)
{
    uint16_t count = 0;
    uint16_t *types = nullptr;
    if (!TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &types) || count == 0 || !types)
        return EXTRASAMPLE_UNSPECIFIED;
    return types[0];
}

// One colour sample laid on white paper: `c` either already multiplied by its alpha `a`
// (associated alpha: c + (1 - a)) or not (c * a + (1 - a)), all on 0..255.
uchar onWhite(unsigned c, unsigned a, bool premultiplied)
{
    if (premultiplied)
        return uchar(qMin(255u, c + (255u - a)));
    return uchar((c * a + 255u * (255u - a) + 127u) / 255u);
}

// Everything else through libtiff's RGBA reader, any transparency composed over white.
Result<TDibGraphic> readThroughRgba(TIFF *t, const TiffLayout &l)
{
    const uint32_t w = l.width, h = l.height;
    std::vector<uint32_t> rgba;
    try {
        rgba.resize(size_t(w) * size_t(h));
    } catch (const std::bad_alloc &) {
        return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante"));
    }
    // Rows as stored: the page's orientation is applied afterwards, for every kind of page alike.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
    if (!TIFFReadRGBAImageOriented(t, w, h, rgba.data(), orientation, 0))
        return refuse(FailureKind::Unsupported, QStringLiteral("format de pixels non pris en charge"));
    TDibGraphic g(int(w), int(h), ifTrueColor, l.xdpi, l.ydpi);
    if (g.isNull())
        return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante"));
    // libtiff hands colour pages with unassociated alpha already multiplied by their alpha, as
    // it hands associated alpha; only grey pages with unassociated alpha keep their own values.
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    const bool premultiplied = !(grey && alphaKind(t) == EXTRASAMPLE_UNASSALPHA);
    QImage &img = g.mutableImage();
    uchar *bitsPtr = img.bits();
    const qsizetype bpl = img.bytesPerLine();
    for (uint32_t y = 0; y < h; ++y) {
        uchar *row = bitsPtr + qsizetype(y) * bpl;
        const uint32_t *src = rgba.data() + size_t(y) * w;
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            const uint32_t a = TIFFGetA(p);
            row[3 * x] = onWhite(TIFFGetR(p), a, premultiplied);
            row[3 * x + 1] = onWhite(TIFFGetG(p), a, premultiplied);
            row[3 * x + 2] = onWhite(TIFFGetB(p), a, premultiplied);
        }
    }
    return g;
}

// Sample value `index` of a row of packed samples `bits` wide (1 to 16), big-endian bit order.
unsigned sampleAt(const uchar *row, qint64 index, int bits)
{
    if (bits == 8)
        return row[index];
    if (bits == 16)
        return reinterpret_cast<const uint16_t *>(row)[index]; // libtiff gives native order
    const qint64 bit = index * bits;
    unsigned value = 0;
    for (int b = 0; b < bits; ++b) {
        const qint64 at = bit + b;
        value = (value << 1) | ((row[at >> 3] >> (7 - (at & 7))) & 1u);
    }
    return value;
}

// The rows of stored samples of a page, plane by plane, whether the page is kept in strips or in
// tiles (tiles of 8- or 16-bit samples only).
class SampleRows
{
public:
    SampleRows(TIFF *t, const TiffLayout &l)
        : m_tif(t)
        , m_layout(l)
        , m_planes(l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1)
        , m_band(size_t(m_planes), -1)
    {
    }

    // False when the page cannot be read this way.
    bool prepare()
    {
        m_rowBytes = size_t(TIFFScanlineSize64(m_tif));
        if (m_rowBytes == 0)
            return false;
        if (!TIFFIsTiled(m_tif)) {
            m_rows.assign(size_t(m_planes), std::vector<uchar>(m_rowBytes + 8));
            return true;
        }
        if (m_layout.bits % 8 != 0)
            return false;
        TIFFGetField(m_tif, TIFFTAG_TILEWIDTH, &m_tileWidth);
        TIFFGetField(m_tif, TIFFTAG_TILELENGTH, &m_tileLength);
        // A tile far larger than its page, or a band of tiles taking more than 16 bytes a pixel
        // of the page, says the file is damaged.
        const qint64 pagePixels = qint64(m_layout.width) * m_layout.height;
        const qint64 tileArea = qint64(m_tileWidth) * m_tileLength;
        const qint64 bandBytes = qint64(m_rowBytes) * qMin(m_tileLength, m_layout.height);
        if (tileArea == 0 || tileArea > qMax<qint64>(4 * pagePixels, 65536)
            || bandBytes * m_planes > 16 * pagePixels + (1 << 20))
            return false;
        m_tile.resize(size_t(TIFFTileSize64(m_tif)) + 8);
        m_rows.assign(size_t(m_planes), std::vector<uchar>(size_t(bandBytes) + 8));
        return true;
    }

    // Row `y` of plane `plane`, nullptr when it cannot be read. Rows are asked for in order.
    const uchar *row(uint32_t y, int plane)
    {
        std::vector<uchar> &rows = m_rows[size_t(plane)];
        if (m_tileLength == 0)
            return TIFFReadScanline(m_tif, rows.data(), y, uint16_t(plane)) < 0 ? nullptr : rows.data();
        const uint32_t band = y - y % m_tileLength;
        if (m_band[size_t(plane)] != qint64(band) && !readBand(band, plane))
            return nullptr;
        return rows.data() + size_t(y - band) * m_rowBytes;
    }

private:
    // The tiles across the page from row `band` down, laid out as rows.
    bool readBand(uint32_t band, int plane)
    {
        const size_t pixelBytes = size_t(m_layout.bits / 8) * size_t(m_planes == 1 ? m_layout.samples : 1);
        const size_t tileRowBytes = size_t(m_tileWidth) * pixelBytes;
        const uint32_t rows = qMin(m_tileLength, m_layout.height - band);
        uchar *target = m_rows[size_t(plane)].data();
        for (uint32_t x = 0; x < m_layout.width; x += m_tileWidth) {
            if (TIFFReadTile(m_tif, m_tile.data(), x, band, 0, uint16_t(plane)) < 0)
                return false;
            const size_t bytes = size_t(qMin(m_tileWidth, m_layout.width - x)) * pixelBytes;
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(target + r * m_rowBytes + x * pixelBytes, m_tile.data() + r * tileRowBytes, bytes);
        }
        m_band[size_t(plane)] = band;
        return true;
    }

    TIFF *m_tif;
    const TiffLayout &m_layout;
    int m_planes;
    std::vector<qint64> m_band;
    size_t m_rowBytes = 0;
    uint32_t m_tileWidth = 0, m_tileLength = 0;
    std::vector<uchar> m_tile;
    std::vector<std::vector<uchar>> m_rows;
};

// Pages libtiff's RGBA reader does not take (grey of 2 to 16 bits, 16-bit RGB or CMYK, planar
// or not) and pages with alpha, read row by row, each sample scaled to 8 bits. Grey stays grey;
// colour becomes RGB, alpha composed over white, CMYK as ink on paper.
Result<TDibGraphic> readSamples(TIFF *t, const TiffLayout &l)
{
    uint16_t extraCount = 0;
    uint16_t *extraTypes = nullptr;
    TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inkSet);
    const bool cmyk = l.photometric == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK;
    const int colours = grey ? 1 : cmyk ? 4 : 3;
    SampleRows rows(t, l);
    if ((!grey && !cmyk && l.photometric != PHOTOMETRIC_RGB) || l.bits < 1 || l.bits > 16 || l.samples < colours
        || (l.bits != 8 && l.bits != 16 && l.planar != PLANARCONFIG_CONTIG) || !rows.prepare())
        return refuse(FailureKind::Unsupported, QStringLiteral("format de pixels non pris en charge"));
    const bool hasAlpha = extraCount > 0 && l.samples > colours
        && (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
    const bool premultiplied = hasAlpha && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    const uint32_t w = l.width, h = l.height;
    TDibGraphic g(int(w), int(h), grey ? ifGray256 : ifTrueColor, l.xdpi, l.ydpi);
    if (g.isNull())
        return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante"));
    const unsigned maxValue = (1u << l.bits) - 1;
    const auto to8 = [maxValue](unsigned v) { return unsigned((v * 255u + maxValue / 2) / maxValue); };
    const bool separate = l.planar == PLANARCONFIG_SEPARATE;
    const int planes = separate ? l.samples : 1;
    std::vector<const uchar *> lines(static_cast<size_t>(planes));
    QImage &img = g.mutableImage();
    for (uint32_t y = 0; y < h; ++y) {
        for (int p = 0; p < planes; ++p)
            if (!(lines[size_t(p)] = rows.row(y, p)))
                return refuse(FailureKind::Damaged, QStringLiteral("ligne %1 illisible").arg(y));
        const auto sample = [&](uint32_t x, int s) {
            return separate ? sampleAt(lines[size_t(s)], x, l.bits)
                            : sampleAt(lines[0], qint64(x) * l.samples + s, l.bits);
        };
        uchar *row = img.scanLine(int(y));
        for (uint32_t x = 0; x < w; ++x) {
            unsigned c[4] = {};
            for (int s = 0; s < colours; ++s)
                c[s] = to8(sample(x, s));
            const unsigned a = hasAlpha ? to8(sample(x, colours)) : 255u;
            if (grey) {
                const unsigned v = l.photometric == PHOTOMETRIC_MINISWHITE ? 255u - c[0] : c[0];
                row[x] = onWhite(v, a, premultiplied);
                continue;
            }
            if (cmyk) {
                for (int s = 0; s < 3; ++s)
                    c[s] = (255u - c[s]) * (255u - c[3]) / 255u;
            }
            for (int s = 0; s < 3; ++s)
                row[3 * x + s] = onWhite(c[s], a, premultiplied);
        }
    }
    return g;
}

// A colour-managed conversion from CIE L*a*b* under D50 (the white of TIFF's L*a*b* pages) to
// sRGB, the page's white kept white. The library's precomputed table takes an A4 page at
// 300 dpi in about 0.2 s, and is off by one level at most at the ends of the scale (white comes
// out 254, 255, 254); exact arithmetic would take eight times as long.
class LabToSrgb
{
public:
    LabToSrgb()
        : m_lab(cmsCreateLab4Profile(nullptr))
        , m_srgb(cmsCreate_sRGBProfile())
    {
        if (m_lab && m_srgb)
            m_transform = cmsCreateTransform(
                m_lab, TYPE_Lab_16, m_srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    }
    ~LabToSrgb()
    {
        if (m_transform)
            cmsDeleteTransform(m_transform);
        if (m_lab)
            cmsCloseProfile(m_lab);
        if (m_srgb)
            cmsCloseProfile(m_srgb);
    }
    LabToSrgb(const LabToSrgb &) = delete;
    LabToSrgb &operator=(const LabToSrgb &) = delete;
    bool isValid() const { return m_transform != nullptr; }
    // `lab` holds `pixels` triplets of L*, a* and b* coded on 16 bits as ICC profiles code them
    // (L* 0 to 100 on 0 to 65535, a* and b* -128 to 127 on 0 to 65535, 0 at 0x8080); `rgb`
    // receives 3 bytes a pixel.
    void convert(const quint16 *lab, uchar *rgb, int pixels) const
    {
        cmsDoTransform(m_transform, lab, rgb, cmsUInt32Number(pixels));
    }

private:
    cmsHPROFILE m_lab = nullptr;
    cmsHPROFILE m_srgb = nullptr;
    cmsHTRANSFORM m_transform = nullptr;
};

// CIE L*a*b* pages of 8 or 16 bits (L* from 0 to the largest value, a* and b* signed),
// through the conversion above; a page of L* alone gives greys. Alpha is composed over white.
Result<TDibGraphic> readLab(TIFF *t, const TiffLayout &l)
{
    if (l.bits != 8 && l.bits != 16)
        return refuse(FailureKind::Unsupported,
            QStringLiteral("les pages L*a*b* de %1 bits ne sont pas prises en charge").arg(l.bits));
    SampleRows rows(t, l);
    if (!rows.prepare())
        return refuse(FailureKind::Unsupported, QStringLiteral("format de pixels non pris en charge"));
    const int colours = l.samples >= 3 ? 3 : 1;
    const uint16_t alpha = alphaKind(t);
    const bool hasAlpha = l.samples > colours && (alpha == EXTRASAMPLE_ASSOCALPHA || alpha == EXTRASAMPLE_UNASSALPHA);
    const LabToSrgb lab;
    if (!lab.isValid())
        return refuse(FailureKind::Unavailable, QStringLiteral("conversion des couleurs L*a*b* impossible"));
    const uint32_t w = l.width, h = l.height;
    TDibGraphic g(int(w), int(h), ifTrueColor, l.xdpi, l.ydpi);
    if (g.isNull())
        return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante"));
    const bool separate = l.planar == PLANARCONFIG_SEPARATE;
    const int planes = separate ? l.samples : 1;
    std::vector<const uchar *> lines(static_cast<size_t>(planes));
    std::vector<quint16> values(size_t(w) * 3);
    // TIFF codes a* and b* as signed samples, of 256 steps a unit on 16 bits.
    const auto iccAb = [&](unsigned v) {
        const qint64 signedValue = l.bits == 8 ? qint64(qint8(quint8(v))) * 256 : qint64(qint16(quint16(v)));
        return quint16(std::clamp<qint64>((signedValue * 257 + 128) / 256 + 0x8080, 0, 65535));
    };
    QImage &img = g.mutableImage();
    for (uint32_t y = 0; y < h; ++y) {
        for (int p = 0; p < planes; ++p)
            if (!(lines[size_t(p)] = rows.row(y, p)))
                return refuse(FailureKind::Damaged, QStringLiteral("ligne %1 illisible").arg(y));
        const auto sample = [&](uint32_t x, int s) {
            return separate ? sampleAt(lines[size_t(s)], x, l.bits)
                            : sampleAt(lines[0], qint64(x) * l.samples + s, l.bits);
        };
        for (uint32_t x = 0; x < w; ++x) {
            values[3 * x] = quint16(l.bits == 8 ? sample(x, 0) * 257u : sample(x, 0));
            values[3 * x + 1] = colours == 3 ? iccAb(sample(x, 1)) : quint16(0x8080);
            values[3 * x + 2] = colours == 3 ? iccAb(sample(x, 2)) : quint16(0x8080);
        }
        uchar *row = img.scanLine(int(y));
        lab.convert(values.data(), row, int(w));
        if (!hasAlpha)
            continue;
        const unsigned maxValue = l.bits == 8 ? 255u : 65535u;
        for (uint32_t x = 0; x < w; ++x) {
            const unsigned a = (sample(x, colours) * 255u + maxValue / 2) / maxValue;
            for (int s = 0; s < 3; ++s)
                row[3 * x + s] = onWhite(row[3 * x + s], a, false);
        }
    }
    return g;
}

// Turns a page read in stored order the way its orientation tag says it is shown.
QImage oriented(const QImage &stored, uint16_t orientation)
{
    if (orientation <= ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT)
        return stored;
    // Qt rotates 1-bit pages through another format: keep the page's own.
    const QImage::Format format = stored.format();
    QImage img = format == QImage::Format_Mono ? stored.convertToFormat(QImage::Format_Indexed8) : stored;
    switch (orientation) {
    case ORIENTATION_TOPRIGHT:
        img = img.mirrored(true, false);
        break;
    case ORIENTATION_BOTRIGHT:
        img = img.mirrored(true, true);
        break;
    case ORIENTATION_BOTLEFT:
        img = img.mirrored(false, true);
        break;
    case ORIENTATION_LEFTTOP:
        img = img.transformed(QTransform().rotate(90)).mirrored(true, false);
        break;
    case ORIENTATION_RIGHTTOP:
        img = img.transformed(QTransform().rotate(90));
        break;
    case ORIENTATION_RIGHTBOT:
        img = img.transformed(QTransform().rotate(90)).mirrored(false, true);
        break;
    case ORIENTATION_LEFTBOT:
        img = img.transformed(QTransform().rotate(270));
        break;
    default:
        break;
    }
    if (img.format() != format)
        img = img.convertToFormat(format, stored.colorTable());
    img.setDotsPerMeterX(stored.dotsPerMeterX());
    img.setDotsPerMeterY(stored.dotsPerMeterY());
    return img;
}

struct OpenTiff {
    Source src;
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions *)> options { nullptr, &TIFFOpenOptionsFree };
    std::unique_ptr<TIFF, void (*)(TIFF *)> tif { nullptr, &TIFFClose };
    bool open(const QByteArray &data, qint64 maxPixels)
    {
        src.data = &data;
        src.size = data.size();
        return open(maxPixels);
    }
    bool open(QIODevice &device, qint64 maxPixels)
    {
        src.device = &device;
        src.size = device.size();
        return device.isReadable() && !device.isSequential() && open(maxPixels);
    }

private:
    bool open(qint64 maxPixels)
    {
        options.reset(TIFFOpenOptionsAlloc());
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &errorHandler, &src);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &warningHandler, &src);
        TIFFOpenOptionsSetMaxSingleMemAlloc(
            options.get(), tmsize_t(std::min<qint64>(maxPixels * 4 + 65536, 2'000'000'000)));
        tif.reset(TIFFClientOpenExt("memory", "rm", &src, &readProc, &writeProc, &seekProc, &closeProc, &sizeProc,
            &mapProc, &unmapProc, options.get()));
        return tif != nullptr;
    }
};

int countPages(OpenTiff &f, int atMost)
{
    int pages = 1;
    // libtiff stops at a loop in the chain of directories.
    while (pages < atMost && TIFFReadDirectory(f.tif.get()))
        ++pages;
    return pages;
}

Result<TDibGraphic> readOpenedPage(OpenTiff &f, int index, qint64 maxPixels, int *xDotsPerInch, int *yDotsPerInch)
{
    if (index > 0 && !TIFFSetDirectory(f.tif.get(), tdir_t(index)))
        return refuse(FailureKind::NotFound, QStringLiteral("la page %1 est introuvable").arg(index + 1));
    TIFF *tif = f.tif.get();
    const TiffLayout layout = readLayout(tif);
    if (layout.width == 0 || layout.height == 0)
        return refuse(FailureKind::Damaged,
            QStringLiteral("dimensions invalides (%1 x %2)").arg(layout.width).arg(layout.height));
    if (qint64(layout.width) * qint64(layout.height) > maxPixels)
        return refuse(FailureKind::TooLarge,
            QStringLiteral("ses dimensions (%1 x %2 pixels) dépassent la taille admise")
                .arg(layout.width)
                .arg(layout.height));
    if (xDotsPerInch)
        *xDotsPerInch = layout.xdpi;
    if (yDotsPerInch)
        *yDotsPerInch = layout.ydpi;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    Result<TDibGraphic> page = fail(FailureKind::Internal);
    char message[1024] = {};
    if (isDirect(tif, layout)) {
        page = readDirect(tif, layout);
    } else if (isDirectColour(tif, layout)) {
        page = readDirectColour(tif, layout);
    } else if (layout.photometric == PHOTOMETRIC_CIELAB) {
        page = readLab(tif, layout);
    } else {
        const bool rgbaFits
            = TIFFRGBAImageOK(tif, message) && !(layout.bits == 16 && layout.photometric == PHOTOMETRIC_SEPARATED);
        // Pages with alpha are composed here from their own samples: libtiff's RGBA reader drops
        // the alpha of 16-bit grey and multiplies colour by alpha before handing it over.
        const uint16_t alpha = alphaKind(tif);
        const bool composed = (alpha == EXTRASAMPLE_ASSOCALPHA || alpha == EXTRASAMPLE_UNASSALPHA)
            && (layout.photometric == PHOTOMETRIC_RGB || layout.photometric == PHOTOMETRIC_MINISBLACK
                || layout.photometric == PHOTOMETRIC_MINISWHITE);
        // Grey of more than 8 bits stays grey here; libtiff's RGBA reader would make it colour.
        const bool deepGrey = layout.bits > 8
            && (layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE);
        const bool needsSamples
            = !rgbaFits || composed || deepGrey || (layout.bits == 16 && layout.planar == PLANARCONFIG_SEPARATE);
        const bool samplesReadable = !TIFFIsTiled(tif) || layout.bits == 8 || layout.bits == 16;
        page = needsSamples && samplesReadable ? readSamples(tif, layout) : readThroughRgba(tif, layout);
    }
    if (page && orientation != ORIENTATION_TOPLEFT) {
        const QImage turned = oriented(page->image(), orientation);
        if (turned.isNull())
            return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante"));
        page = TDibGraphic::fromImage(turned, page->XDotsPerInch(), page->YDotsPerInch());
    }
    return page;
}

} // namespace

int pageCount(const QByteArray &data, int atMost)
{
    OpenTiff f;
    return f.open(data, 1) ? countPages(f, atMost) : 0;
}

int pageCount(QIODevice &device, int atMost)
{
    OpenTiff f;
    return f.open(device, 1) ? countPages(f, atMost) : 0;
}

Result<TDibGraphic> readPage(const QByteArray &data, int index, qint64 maxPixels, int *xDotsPerInch, int *yDotsPerInch)
{
    OpenTiff f;
    if (!f.open(data, maxPixels))
        return refuse(FailureKind::Damaged, QStringLiteral("en-tête invalide"));
    return readOpenedPage(f, index, maxPixels, xDotsPerInch, yDotsPerInch);
}

Result<TDibGraphic> readPage(QIODevice &device, int index, qint64 maxPixels, int *xDotsPerInch, int *yDotsPerInch)
{
    OpenTiff f;
    if (!f.open(device, maxPixels))
        return refuse(FailureKind::Damaged, QStringLiteral("en-tête invalide"));
    return readOpenedPage(f, index, maxPixels, xDotsPerInch, yDotsPerInch);
}

Result<TDibGraphic> readImage(const QByteArray &data, qint64 maxPixels)
{
    return readPage(data, 0, maxPixels);
}

} // namespace tifffile
