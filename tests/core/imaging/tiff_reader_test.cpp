/*
 * Checks the TIFF reader against files made on the spot, either by the project's own writer or
 * directly by libtiff, so that layouts such as tiles, alpha and CIE L*a*b* can be produced at
 * will. Each helper returns the whole file as bytes, which go to readImage() or readPage(); the
 * colour page test also saves them to disk and reads them from an open file. Expected pixels come
 * from the source image, from libtiff's RGBA reader or from values worked out by hand. A result is
 * tested for success before it is dereferenced, with why() giving the reason in the message.
 */
#include "core/imaging/tiff_reader.h"

#include "core/imaging/multipage_tiff.h"
#include "core/imaging/test_images.h"
#include "core/imaging/tiff_writer.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiffio.h>

namespace {

// Encodes the image with the project's writer into memory. The check is an EXPECT because ASSERT
// macros return without a value and so cannot be used in a function that returns one; after a
// failed write the caller still gets whatever the buffer holds.
QByteArray written(const TDibGraphic &g)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    const Outcome wrote = tifffile::writeImage(g, buffer, {});
    EXPECT_TRUE(wrote) << wrote.detail().toStdString();
    return buffer.data();
}

// What a read gave, for the checks' messages.
std::string why(const Result<TDibGraphic> &read)
{
    return read ? std::string("read") : std::string(failureKindName(read.kind())) + ": " + read.detail().toStdString();
}

// A TIFF written by libtiff itself with a given compression (1 bit or RGB).
QByteArray compressedTiff(int compression, bool bilevel, int w, int h)
{
    // The folder and its file vanish when this function returns, so the bytes are read into memory
    // before that.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("c.tif")));
    TIFF *t = TIFFOpen(path.constData(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bilevel ? 1 : 8));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(bilevel ? 1 : 3));
    // With min-is-white a 0 bit is white and a 1 bit is black, so the reader has to take the
    // polarity into account.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(compression));
    // One strip holds the whole image.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    // 80 pixels per centimetre is 80 x 2.54 = 203.2 per inch, which the tests expect to read back
    // as 203.
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 80.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 80.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_CENTIMETER));
    // Sized for RGB in both cases. A bilevel line uses just the first (w + 7) / 8 bytes, 2 of the
    // 48 when w is 16.
    std::vector<uchar> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = bilevel ? uchar(y & 1 ? 0xF0 : 0x0F) : uchar(i * 5 + y);
        TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
    }
    // Closing writes the TIFF directory, so the file is complete and can be read back only after
    // this.
    TIFFClose(t);
    return testimg::readAll(QFile::decodeName(path));
}

} // namespace

// Round trip through the writer and the reader. Pixels are compared as true colours, not as stored
// indices, so what matters is the colour shown; the format itself is checked separately.
TEST(TiffReader, ReadsBackEveryFormatAsHeld)
{
    for (TImageFormat f : { ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor }) {
        // A width of 13 is not a multiple of 8, so a 1-bit row ends inside a byte and its padding
        // must not turn into pixels.
        TDibGraphic g = testimg::pattern(13, 5, f);
        // The two resolutions differ so that swapping the axes would show.
        g.setDotsPerInch(300, 150);
        const Result<TDibGraphic> read = tifffile::readImage(written(g));
        ASSERT_TRUE(read) << why(read);
        const TDibGraphic &back = *read;
        EXPECT_EQ(back.ImageFormat(), f) << imageFormatName(f);
        EXPECT_EQ(testimg::values(ConvertToTrueColor(back)), testimg::values(ConvertToTrueColor(g)))
            << imageFormatName(f);
        EXPECT_EQ(back.XDotsPerInch(), 300);
        EXPECT_EQ(back.YDotsPerInch(), 150);
    }
}

// Reads one bilevel Group 4 page and one LZW colour page, both written by libtiff, and checks a
// few pixels whose values follow from the fill rule in compressedTiff().
TEST(TiffReader, DecodesCompressedPagesAndMinIsWhite)
{
    const Result<TDibGraphic> fax = tifffile::readImage(compressedTiff(COMPRESSION_CCITTFAX4, true, 16, 4));
    ASSERT_TRUE(fax) << why(fax);
    const TDibGraphic &g4 = *fax;
    EXPECT_EQ(g4.ImageFormat(), ifBlackWhite);
    EXPECT_EQ(g4.XDotsPerInch(), 203); // 80 per centimetre
    // Row 0 is 0x0F 0x0F: four white then four black pixels (min-is-white), twice.
    const std::vector<unsigned> row0 = { 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0 };
    const std::vector<unsigned> colours = testimg::values(ConvertToTrueColor(g4));
    // Compares the first 8 of the 16 pixels in the row; the other 8 repeat them.
    EXPECT_EQ(std::vector<unsigned>(colours.begin(), colours.begin() + 8), row0);

    const Result<TDibGraphic> packed = tifffile::readImage(compressedTiff(COMPRESSION_LZW, false, 7, 3));
    ASSERT_TRUE(packed) << why(packed);
    const TDibGraphic &lzw = *packed;
    EXPECT_EQ(lzw.ImageFormat(), ifTrueColor);
    EXPECT_EQ(testimg::values(lzw)[1], unsigned(15 << 16 | 20 << 8 | 25)); // bytes 3, 4, 5 times 5
}

// Colour pages of every strip compression, read from memory and from the file as libtiff asks,
// give the pixels libtiff's own RGBA reader gives; so do the pages of a file of several, and a
// file cut short is refused from the file as from memory.
TEST(TiffReader, ColourPagesReadFromTheFileAsFromMemoryAndAsLibtiffSeesThem)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        int compression;
    } cases[] = { { "none", COMPRESSION_NONE }, { "LZW", COMPRESSION_LZW }, { "Deflate", COMPRESSION_ADOBE_DEFLATE },
        { "PackBits", COMPRESSION_PACKBITS }, { "JPEG", COMPRESSION_JPEG } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = compressedTiff(c.compression, false, 37, 23);
        const QString path = dir.filePath(QStringLiteral("%1.tif").arg(QLatin1String(c.name)));
        ASSERT_TRUE(testimg::writeAll(path, bytes));

        // libtiff's RGBA reader, as the reference.
        TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "r");
        ASSERT_TRUE(t);
        std::vector<uint32_t> rgba(37 * 23);
        // The top-left orientation is asked for because libtiff otherwise delivers the bottom row
        // first, while testimg::values() starts from the top. The reference also makes the lossy
        // JPEG case testable, since its pixels need not equal those written.
        ASSERT_TRUE(TIFFReadRGBAImageOriented(t, 37, 23, rgba.data(), ORIENTATION_TOPLEFT, 0));
        TIFFClose(t);
        std::vector<unsigned> expected;
        expected.reserve(rgba.size());
        for (uint32_t p : rgba)
            expected.push_back(unsigned(TIFFGetR(p)) << 16 | unsigned(TIFFGetG(p)) << 8 | TIFFGetB(p));

        // The last argument limits the number of pixels; 37 x 23 = 851 is far below it.
        const Result<TDibGraphic> fromMemory = tifffile::readPage(bytes, 0, 1'000'000);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        int xdpi = 0, ydpi = 0;
        const Result<TDibGraphic> fromFile = tifffile::readPage(file, 0, 1'000'000, &xdpi, &ydpi);
        ASSERT_TRUE(fromMemory) << why(fromMemory);
        ASSERT_TRUE(fromFile) << why(fromFile);
        EXPECT_EQ(fromFile->ImageFormat(), ifTrueColor);
        EXPECT_EQ(testimg::values(*fromFile), expected);
        EXPECT_EQ(testimg::values(*fromMemory), expected);
        EXPECT_EQ(xdpi, 203);
        // Counted on the file object that was just read, so reading a page must leave it usable
        // for a further call.
        EXPECT_EQ(tifffile::pageCount(file), 1);

        QFile cut(dir.filePath(QStringLiteral("cut.tif")));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Keeps the first two thirds of the file. libtiff puts the directory of a new file after
        // the pixel data, so the cut takes away at least the end of it.
        cut.write(bytes.left(bytes.size() * 2 / 3));
        cut.close();
        ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
        const Result<TDibGraphic> short1 = tifffile::readPage(cut, 0, 1'000'000);
        const Result<TDibGraphic> short2 = tifffile::readPage(bytes.left(bytes.size() * 2 / 3), 0, 1'000'000);
        // Whether the cut file can be read is left open here; what must hold is that both ways of
        // reading agree, and that a refusal from the file is reported as damage.
        EXPECT_EQ(short1.ok(), short2.ok());
        if (!short1) {
            EXPECT_EQ(short1.kind(), FailureKind::Damaged) << why(short1);
        }
    }

    const QString several = dir.filePath(QStringLiteral("pages.tif"));
    // The three sizes differ, so a page taken for another would show in its width and its number
    // of pixels.
    ASSERT_TRUE(testimg::writeMultiPageTiff(several, { QSize(10, 8), QSize(6, 4), QSize(3, 9) }));
    QFile file(several);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = testimg::readAll(several);
    ASSERT_EQ(tifffile::pageCount(file), 3);
    // Goes from the last page to the first, so each read has to find its page from the index and
    // not from where the previous read stopped.
    for (int page = 2; page >= 0; --page) {
        const Result<TDibGraphic> fromFile = tifffile::readPage(file, page, 1'000'000);
        const Result<TDibGraphic> fromMemory = tifffile::readPage(bytes, page, 1'000'000);
        ASSERT_TRUE(fromFile) << why(fromFile);
        ASSERT_TRUE(fromMemory) << why(fromMemory);
        EXPECT_EQ(testimg::values(*fromFile), testimg::values(*fromMemory)) << "page " << page + 1;
        EXPECT_EQ(fromFile->Width(), fromMemory->Width());
    }
    // Pages count from 0, so index 3 is one past the last of three.
    EXPECT_EQ(tifffile::readPage(file, 3, 1'000'000).kind(), FailureKind::NotFound);
}

// Separates two kinds of refusal: data that cannot be decoded is Damaged, while a well-formed
// image above the pixel limit is TooLarge and names its dimensions in the message.
TEST(TiffReader, RefusesGarbageTruncatedAndOversizedData)
{
    const Result<TDibGraphic> garbage = tifffile::readImage(QByteArray("not a tiff at all"));
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.kind(), FailureKind::Damaged);
    EXPECT_TRUE(garbage.detail().startsWith(QStringLiteral("Image TIFF illisible"))) << why(garbage);
    const QByteArray good = written(testimg::pattern(40, 30));
    const Result<TDibGraphic> cut = tifffile::readImage(good.left(good.size() / 2));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.kind(), FailureKind::Damaged) << why(cut);
    const Result<TDibGraphic> oversized = tifffile::readImage(good, 1000);
    ASSERT_FALSE(oversized);
    EXPECT_EQ(oversized.kind(), FailureKind::TooLarge);
    EXPECT_EQ(oversized.detail(),
        QStringLiteral("Image TIFF illisible : ses dimensions (40 x 30 pixels) dépassent la taille admise."));
    // The limit is inclusive: 40 x 30 = 1200 pixels pass with a limit of 1200, while 1000 refused
    // them above.
    EXPECT_TRUE(tifffile::readImage(good, 1200));
}

namespace {

// A TIFF of one row written by libtiff: `samples` holds every sample of every pixel, each
// `bits` wide; `extra` is the type of one extra sample (alpha), or -1 for none.
QByteArray rowTiff(
    uint16_t photometric, int bits, int samplesPerPixel, int extra, bool tiled, const std::vector<unsigned> &samples)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("row.tif")));
    // Eight samples at four per pixel make a row of two pixels. The sample count should be a
    // multiple of samplesPerPixel, as the division drops any remainder.
    const uint32_t width = uint32_t(samples.size()) / uint32_t(samplesPerPixel);
    TIFF *t = TIFFOpen(path.constData(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(1));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samplesPerPixel));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    if (extra >= 0) {
        const uint16_t types[1] = { uint16_t(extra) };
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), types);
    }
    // libtiff writes a tile whole, so the buffer covers all 16 x 16 pixels even though the image
    // has one row: 2048 bytes for four 16-bit samples. The samples fill the start of the tile's
    // first row, which holds up to 16 pixels, and the rest stays zero.
    std::vector<uchar> row(tiled ? 16 * 16 * size_t(samplesPerPixel) * size_t(bits / 8) : samples.size() * (bits / 8));
    for (size_t i = 0; i < samples.size(); ++i) {
        if (bits == 8)
            row[i] = uchar(samples[i]);
        else
            reinterpret_cast<uint16_t *>(row.data())[i] = uint16_t(samples[i]);
    }
    if (tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, uint32_t(16));
        TIFFSetField(t, TIFFTAG_TILELENGTH, uint32_t(16));
        TIFFWriteTile(t, row.data(), 0, 0, 0, 0);
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
        TIFFWriteScanline(t, row.data(), 0, 0);
    }
    TIFFClose(t);
    return testimg::readAll(QFile::decodeName(path));
}

// Widens 8-bit samples to 16 bits without changing their share of the full range: 255 x 257 =
// 65535 and 128 x 257 = 32896. The same expected colours therefore serve both depths.
std::vector<unsigned> scaled(std::vector<unsigned> samples, int bits)
{
    if (bits == 16)
        for (unsigned &s : samples)
            s *= 257;
    return samples;
}

// Reads a pixel of the first row and drops its alpha byte, so an expected value made with qRgb(),
// which sets alpha to 255, must be masked in the same way.
QRgb pixelOf(const TDibGraphic &g, int x)
{
    return g.image().pixel(x, 0) & 0xFFFFFFu;
}

} // namespace

// A faint red (alpha 6 of 255) and a half-transparent orange on white, stored with associated
// alpha (colour already multiplied by alpha) or unassociated, grey or colour, 8 or 16 bits, in
// strips or tiles: each gives the same composition.
TEST(TiffReader, AlphaIsComposedOnWhiteAsItsKindSays)
{
    // Composition on white is colour x alpha / 255 + (255 - alpha). For the orange's red, 200 x
    // 128 / 255 + 127 gives 227; with associated alpha the stored 100 is already multiplied, and
    // 100 + 127 gives the same. For the faint red's green, 0 + 249 gives 249.
    const QRgb faintRed = qRgb(255, 249, 249), halfOrange = qRgb(227, 177, 152), halfGrey = qRgb(227, 227, 227);
    const struct {
        const char *name;
        uint16_t photometric;
        int samplesPerPixel;
        int extra;
        bool tiled;
        std::vector<unsigned> samples;
        QRgb first, second;
    } cases[] = {
        { "colour, unassociated", PHOTOMETRIC_RGB, 4, EXTRASAMPLE_UNASSALPHA, false,
            { 255, 0, 0, 6, 200, 100, 50, 128 }, faintRed, halfOrange },
        { "colour, associated", PHOTOMETRIC_RGB, 4, EXTRASAMPLE_ASSOCALPHA, false, { 6, 0, 0, 6, 100, 50, 25, 128 },
            faintRed, halfOrange },
        { "colour, unassociated, tiles", PHOTOMETRIC_RGB, 4, EXTRASAMPLE_UNASSALPHA, true,
            { 255, 0, 0, 6, 200, 100, 50, 128 }, faintRed, halfOrange },
        { "colour, associated, tiles", PHOTOMETRIC_RGB, 4, EXTRASAMPLE_ASSOCALPHA, true,
            { 6, 0, 0, 6, 100, 50, 25, 128 }, faintRed, halfOrange },
        { "grey, unassociated", PHOTOMETRIC_MINISBLACK, 2, EXTRASAMPLE_UNASSALPHA, false, { 0, 6, 200, 128 },
            qRgb(249, 249, 249), halfGrey },
        { "grey, associated", PHOTOMETRIC_MINISBLACK, 2, EXTRASAMPLE_ASSOCALPHA, false, { 0, 6, 100, 128 },
            qRgb(249, 249, 249), halfGrey },
        { "grey, unassociated, tiles", PHOTOMETRIC_MINISBLACK, 2, EXTRASAMPLE_UNASSALPHA, true, { 0, 6, 200, 128 },
            qRgb(249, 249, 249), halfGrey },
    };
    for (const auto &c : cases) {
        for (int bits : { 8, 16 }) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bits) + " bits");
            const Result<TDibGraphic> read = tifffile::readImage(
                rowTiff(c.photometric, bits, c.samplesPerPixel, c.extra, c.tiled, scaled(c.samples, bits)));
            ASSERT_TRUE(read) << why(read);
            const TDibGraphic &g = *read;
            ASSERT_EQ(g.Width(), 2);
            EXPECT_EQ(pixelOf(g, 0), c.first & 0xFFFFFFu) << std::hex << pixelOf(g, 0);
            EXPECT_EQ(pixelOf(g, 1), c.second & 0xFFFFFFu) << std::hex << pixelOf(g, 1);
        }
    }
}

// CIE L*a*b* (a* and b* signed) goes through a colour-managed conversion from D50 to sRGB:
// white stays white and black black (within a level), greys stay neutral, a saturated red is red.
TEST(TiffReader, LabPagesAreConvertedToSrgbWithoutATint)
{
    // L* from 0 to 100 is spread over 0 to 255, while a* and b* are kept as signed bytes: 54.29,
    // 81, 70 becomes 138, 81, 70, and an a* of -1 would be stored as 255.
    const auto lab8 = [](double l, int a, int b) {
        return std::vector<unsigned> { unsigned(std::lround(l * 2.55)), unsigned(quint8(qint8(a))),
            unsigned(quint8(qint8(b))) };
    };
    // Same encoding on 16 bits, with a* and b* in steps of 1/256: 54.29, 81, 70 becomes 35579,
    // 20736, 17920.
    const auto lab16 = [](double l, int a, int b) {
        return std::vector<unsigned> { unsigned(std::lround(l * 655.35)), unsigned(quint16(qint16(a * 256))),
            unsigned(quint16(qint16(b * 256))) };
    };
    for (int bits : { 8, 16 }) {
        SCOPED_TRACE(bits);
        // Neither lambda captures anything, so both convert to one function pointer type and can
        // share this conditional; a capture in either would stop it compiling.
        const auto lab = bits == 8 ? lab8 : lab16;
        std::vector<unsigned> samples;
        for (const auto &p : { lab(100, 0, 0), lab(50, 0, 0), lab(0, 0, 0), lab(54.29, 81, 70) })
            samples.insert(samples.end(), p.begin(), p.end());
        // The -1 leaves out the extra-sample tag, as the three samples are all colour.
        const Result<TDibGraphic> read = tifffile::readImage(rowTiff(PHOTOMETRIC_CIELAB, bits, 3, -1, false, samples));
        ASSERT_TRUE(read) << why(read);
        const TDibGraphic &g = *read;
        ASSERT_EQ(g.Width(), 4);
        const QRgb white = pixelOf(g, 0), grey = pixelOf(g, 1), black = pixelOf(g, 2), red = pixelOf(g, 3);
        for (int channel : { qRed(white), qGreen(white), qBlue(white) })
            EXPECT_GE(channel, 254) << std::hex << white;
        // L* = 50 is sRGB 119 on every channel.
        EXPECT_LE(std::abs(qRed(grey) - qGreen(grey)), 1) << std::hex << grey;
        EXPECT_LE(std::abs(qBlue(grey) - qGreen(grey)), 1) << std::hex << grey;
        // The two checks above catch a tint; this one catches a wrong lightness that is equal on
        // all channels.
        EXPECT_NEAR(qGreen(grey), 119, 2);
        for (int channel : { qRed(black), qGreen(black), qBlue(black) })
            EXPECT_LE(channel, 1) << std::hex << black;
        // The bounds are loose because this colour lies at the edge of sRGB, where rounding and
        // clipping can shift a channel by some levels.
        EXPECT_GE(qRed(red), 245) << std::hex << red;
        EXPECT_LE(qGreen(red), 20) << std::hex << red;
        EXPECT_LE(qBlue(red), 20) << std::hex << red;
    }
}
