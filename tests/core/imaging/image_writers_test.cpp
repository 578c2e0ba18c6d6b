/*
 * Saves small test pictures through the image writers, then takes the results apart: BMP by raw
 * header offsets, JPEG against a second encoding made in memory, PNG with libpng and TIFF with
 * libtiff. The format tests build a page with sample(), write it with save() into a temporary
 * folder and, except for JPEG, compare the pixels read back with the page turned into true colour.
 * The later tests take a writer from ImageWriterRegistry and run it on a QBuffer to look at
 * failures, stops, empty input and progress. The writers must be registered before one is looked
 * up, so RegisterStandardImageWriters is called ahead of each such use.
 */
#include "core/imaging/bmp_writer.h"
#include "core/imaging/image_writer_registry.h"
#include "core/imaging/jpeg_codec.h"
#include "core/imaging/jpeg_writer.h"
#include "core/imaging/tiff_writer.h"

#include "core/imaging/test_images.h"

#include <QBuffer>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

namespace {

// Builds the value byte by byte, so neither the machine's byte order nor the alignment of the
// offset matters. Going through uchar keeps bytes above 127 from being sign-extended. The caller
// must make sure that at + 3 lies inside the array.
quint32 le32(const QByteArray &d, int at)
{
    const auto *b = reinterpret_cast<const uchar *>(d.constData() + at);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

// The bytes are promoted to int before the shift, and the result is at most 0xFFFF, so narrowing
// it to quint16 loses nothing. The same condition on the offset holds as for le32, here for at +
// 1.
quint16 le16(const QByteArray &d, int at)
{
    const auto *b = reinterpret_cast<const uchar *>(d.constData() + at);
    return quint16(b[0] | b[1] << 8);
}

// A small image of every format, 13 x 5 so that rows need padding and 1/4-bit packing crosses bytes.
TDibGraphic sample(TImageFormat f)
{
    TDibGraphic g = testimg::pattern(13, 5, f);
    // The two resolutions differ on purpose: a writer that swapped the axes, or used one of them
    // twice, would fail the checks below.
    g.setDotsPerInch(300, 200);
    return g;
}

// The JPEG test walks this list; the other format tests have tables of their own, because they
// expect different depths or tags for each format.
const TImageFormat kFormats[] = { ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor };

// Writes the image into the folder and hands back the path. No format is passed along, so the
// extension in the name is what selects it. A failed save is recorded with EXPECT, as ASSERT
// cannot be used in a function that returns a value; the path is returned even then, and the
// caller goes on with it.
QString save(const QTemporaryDir &dir, const TDibGraphic &g, const QString &name)
{
    RegisterStandardImageWriters();
    const QString path = dir.filePath(name);
    const Outcome saved = SaveImageToFile(g, path);
    EXPECT_TRUE(saved) << saved.detail().toStdString();
    return path;
}

} // namespace

TEST(ImageWriters, BmpHasFortyByteHeaderPaletteAsHeldAndBottomUpRows)
{
    QTemporaryDir dir;
    // What the header must say for each page format: the bits a pixel and the number of palette
    // entries, from which the pixel offset, row length and file size are worked out.
    struct Case {
        TImageFormat format;
        int bits;
        int paletteEntries;
    };
    const Case cases[] = { { ifBlackWhite, 1, 2 }, { ifGray16, 4, 16 }, { ifGray256, 8, 256 }, { ifColor16, 4, 16 },
        { ifColor256, 8, 256 }, { ifTrueColor, 24, 0 } };
    for (const Case &c : cases) {
        const TDibGraphic g = sample(c.format);
        const QByteArray d = testimg::readAll(save(dir, g, QStringLiteral("p.bmp")));
        const char *name = imageFormatName(c.format);
        // Stops here on a short file, since the reads below go up to byte 49.
        ASSERT_GE(d.size(), 54) << name;
        EXPECT_TRUE(d.startsWith("BM")) << name;
        EXPECT_EQ(le32(d, 2), quint32(d.size())) << name;
        // The pixels start after the 14-byte file header, the 40-byte info header and four bytes
        // for each palette entry: at 62 for two entries, 1078 for 256 and 54 for true colour.
        EXPECT_EQ(le32(d, 10), quint32(54 + 4 * c.paletteEntries)) << name;
        EXPECT_EQ(le32(d, 14), 40u) << name;
        EXPECT_EQ(le32(d, 18), 13u) << name;
        EXPECT_EQ(le32(d, 22), 5u) << name;
        EXPECT_EQ(le16(d, 28), c.bits) << name;
        // Compression 0 is plain uncompressed rows, which the exact file size checked further down
        // relies on.
        EXPECT_EQ(le32(d, 30), 0u) << name;
        EXPECT_EQ(le32(d, 38), 11811u) << name; // 300 dpi in pixels per metre
        EXPECT_EQ(le32(d, 42), 7874u) << name;
        EXPECT_EQ(le32(d, 46), quint32(c.paletteEntries)) << name;
        // Rows are rounded up to whole 32-bit words. For 13 pixels, 1 bit gives (13 + 31) / 32 = 1
        // word or 4 bytes, 4 bits give 8, 8 bits give 16 and 24 bits give (312 + 31) / 32 = 10
        // words or 40 bytes.
        const int rowBytes = ((13 * c.bits + 31) / 32) * 4;
        EXPECT_EQ(d.size(), 54 + 4 * c.paletteEntries + rowBytes * 5) << name;
        // Palette entries are B, G, R, 0.
        const QList<QRgb> palette = c.format == ifGray256 ? QList<QRgb>() : g.palette();
        // The list is left empty for 256 greys, so this loop is skipped there and the decoded
        // pixels below stand in for it. The green byte of an entry is likewise covered by that
        // comparison.
        for (int i = 0; i < palette.size(); ++i) {
            EXPECT_EQ(uchar(d[54 + 4 * i]), qBlue(palette[i])) << name;
            EXPECT_EQ(uchar(d[54 + 4 * i + 2]), qRed(palette[i])) << name;
            EXPECT_EQ(uchar(d[54 + 4 * i + 3]), 0) << name;
        }
        // Read back by an independent decoder: the same colours.
        QImage back;
        ASSERT_TRUE(back.loadFromData(d, "BMP")) << name;
        // Both sides are brought to true colour first, so that a palette image and an RGB image
        // can be compared pixel by pixel.
        EXPECT_EQ(testimg::values(TDibGraphic::fromImage(back.convertToFormat(QImage::Format_RGB888))),
            testimg::values(ConvertToTrueColor(g)))
            << name;
    }
}

// Checks the saved file twice: its header fields through jpeg::readHeader, then all of its bytes
// against an encoding of the same page made here with known options.
TEST(ImageWriters, JpegIsBaselineQuality80WithDpiAndGreyAsOneComponent)
{
    QTemporaryDir dir;
    for (TImageFormat f : kFormats) {
        const TDibGraphic g = sample(f);
        const QByteArray d = testimg::readAll(save(dir, g, QStringLiteral("p.jpg")));
        const Result<jpeg::Header> header = jpeg::readHeader(d);
        ASSERT_TRUE(header) << imageFormatName(f);
        const jpeg::Header &h = *header;
        // Of the six formats, 256 greys alone gives a one-component file. Black and white and 16
        // greys are expected as three components, like the colour pages.
        EXPECT_EQ(h.components, f == ifGray256 ? 1 : 3) << imageFormatName(f);
        EXPECT_EQ(h.dotsPerInchX, 300);
        EXPECT_EQ(h.dotsPerInchY, 200);
        // Byte for byte what a baseline quality-80 encoding of the true-colour (or grey) page gives.
        jpeg::EncodeOptions o;
        o.quality = 80;
        o.dotsPerInchX = 300;
        o.dotsPerInchY = 200;
        // The source must follow the same split as the component count: the grey image as held,
        // anything else through true colour. The resolutions in the options matter as well, since
        // they are recorded in the file and would change its bytes.
        const Result<QByteArray> expected = jpeg::encode(f == ifGray256 ? g.image() : ConvertToTrueColor(g).image(), o);
        ASSERT_TRUE(expected);
        EXPECT_EQ(d, *expected) << imageFormatName(f);
    }
}

TEST(ImageWriters, PngIsInterlacedLevelSixWithoutTransparencyAndKeepsPixels)
{
    QTemporaryDir dir;
    struct Case {
        TImageFormat format;
        int colorType;
        int bitDepth;
    };
    // The 16-grey and black-and-white pages are expected as palette images that keep their packed
    // depth, while 256 greys becomes a true grey image without a palette.
    const Case cases[] = { { ifBlackWhite, PNG_COLOR_TYPE_PALETTE, 1 }, { ifGray16, PNG_COLOR_TYPE_PALETTE, 4 },
        { ifGray256, PNG_COLOR_TYPE_GRAY, 8 }, { ifColor16, PNG_COLOR_TYPE_PALETTE, 4 },
        { ifColor256, PNG_COLOR_TYPE_PALETTE, 8 }, { ifTrueColor, PNG_COLOR_TYPE_RGB, 8 } };
    for (const Case &c : cases) {
        const TDibGraphic g = sample(c.format);
        const QString path = save(dir, g, QStringLiteral("p.png"));
        const char *name = imageFormatName(c.format);
        FILE *fp = fopen(QFile::encodeName(path).constData(), "rb");
        ASSERT_NE(fp, nullptr);
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, fp);
        png_read_info(png, info);
        EXPECT_EQ(png_get_interlace_type(png, info), PNG_INTERLACE_ADAM7) << name;
        EXPECT_EQ(png_get_color_type(png, info), c.colorType) << name;
        EXPECT_EQ(png_get_bit_depth(png, info), c.bitDepth) << name;
        EXPECT_FALSE(png_get_valid(png, info, PNG_INFO_tRNS)) << name;
        png_uint_32 rx = 0, ry = 0;
        int unit = 0;
        // Asserted, because the three values are filled in only when the chunk is present. They
        // are pixels per metre: 300 / 0.0254 rounds to 11811 and 200 / 0.0254 to 7874.
        ASSERT_TRUE(png_get_pHYs(png, info, &rx, &ry, &unit)) << name;
        EXPECT_EQ(unit, PNG_RESOLUTION_METER);
        EXPECT_EQ(rx, 11811u);
        EXPECT_EQ(ry, 7874u);
        // Frees the read and info structures together; nothing obtained from them is used
        // afterwards. The file handle belongs to the test and is closed separately.
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(fp);

        // The zlib header of the first IDAT records the level class: FLEVEL 2 is level 6.
        const QByteArray d = testimg::readAll(path);
        // The search lands on the four letters of the chunk type. The chunk's data begins at idat
        // + 4, so the second zlib header byte is at idat + 5, and its top two bits are the level
        // class: 0x9C >> 6 is 2.
        const int idat = int(d.indexOf("IDAT"));
        ASSERT_GT(idat, 0);
        EXPECT_EQ(uchar(d[idat + 5]) >> 6, 2) << name;

        QImage back;
        ASSERT_TRUE(back.loadFromData(d, "PNG")) << name;
        EXPECT_EQ(testimg::values(TDibGraphic::fromImage(back.convertToFormat(QImage::Format_RGB888))),
            testimg::values(ConvertToTrueColor(g)))
            << name;
    }
}

TEST(ImageWriters, TiffIsUncompressedAsHeldWithDateSoftwareAndResolution)
{
    QTemporaryDir dir;
    struct Case {
        TImageFormat format;
        int bits;
        int samples;
        int photometric;
    };
    const Case cases[] = { { ifBlackWhite, 1, 1, PHOTOMETRIC_MINISBLACK }, { ifGray16, 4, 1, PHOTOMETRIC_MINISBLACK },
        { ifGray256, 8, 1, PHOTOMETRIC_MINISBLACK }, { ifColor16, 4, 1, PHOTOMETRIC_PALETTE },
        { ifColor256, 8, 1, PHOTOMETRIC_PALETTE }, { ifTrueColor, 8, 3, PHOTOMETRIC_RGB } };
    const QRegularExpression stamp(QStringLiteral("^\\d{4}:\\d{2}:\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    for (const Case &c : cases) {
        const TDibGraphic g = sample(c.format);
        // The time stamp in the file has whole seconds, so the window around the save is widened
        // by a second on each side.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const QString path = save(dir, g, QStringLiteral("p.tif"));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        const char *name = imageFormatName(c.format);
        TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "r");
        ASSERT_NE(t, nullptr) << name;
        uint16_t compression = 0, bits = 0, samples = 0, photometric = 0, unit = 0;
        float xres = 0, yres = 0;
        // libtiff hands out pointers to strings it owns, valid while the file is open. Both are
        // therefore read before TIFFClose below.
        char *date = nullptr, *software = nullptr;
        TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
        TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit);
        // Asserted because the pointer would still be null without the tag, and it is turned into
        // a string further down.
        ASSERT_TRUE(TIFFGetField(t, TIFFTAG_DATETIME, &date)) << name;
        ASSERT_TRUE(TIFFGetField(t, TIFFTAG_SOFTWARE, &software)) << name;
        EXPECT_EQ(compression, COMPRESSION_NONE) << name;
        EXPECT_EQ(bits, c.bits) << name;
        EXPECT_EQ(samples, c.samples) << name;
        EXPECT_EQ(photometric, c.photometric) << name;
        EXPECT_FLOAT_EQ(xres, 300.f);
        EXPECT_FLOAT_EQ(yres, 200.f);
        EXPECT_EQ(unit, RESUNIT_INCH);
        const QString dateText = QString::fromLatin1(date);
        EXPECT_TRUE(stamp.match(dateText).hasMatch()) << date;
        const QDateTime written = QDateTime::fromString(dateText, QStringLiteral("yyyy:MM:dd hh:mm:ss"));
        // The lower bound is cut to a whole second, as the stamp is. With a bound of 10:00:04.700,
        // for instance, the comparison uses 10:00:04.000, and a stamp from that same second is
        // still accepted.
        EXPECT_TRUE(written >= before.addMSecs(-before.time().msec()) && written <= after) << date;
        EXPECT_STREQ(software, tifffile::SoftwareName);
        EXPECT_EQ(TIFFNumberOfDirectories(t), 1);

        std::vector<uint32_t> rgba(13 * 5);
        // The top-left orientation asks for the first row first; libtiff's plain RGBA call starts
        // from the bottom row, which would not match the order of the page's own pixels.
        ASSERT_TRUE(TIFFReadRGBAImageOriented(t, 13, 5, rgba.data(), ORIENTATION_TOPLEFT, 0)) << name;
        TIFFClose(t);
        // Each pixel is repacked as red, green, blue from the high byte down, dropping alpha, to
        // compare with the values taken from the page.
        std::vector<unsigned> got;
        got.reserve(rgba.size());
        for (uint32_t p : rgba)
            got.push_back(TIFFGetR(p) << 16 | TIFFGetG(p) << 8 | TIFFGetB(p));
        EXPECT_EQ(got, testimg::values(ConvertToTrueColor(g))) << name;
    }
}

// Calls writeImageAt with a fixed time, so the exact stamp can be checked without depending on the
// clock.
TEST(ImageWriters, TiffDateTimeIsTheGivenTimeAndOneBitPaletteDirectionIsKept)
{
    TDibGraphic bw = testimg::mono({ { 0, 1, 1 } });
    // Reverses the palette so that index 0 is white. The writer has to express this through the
    // photometric tag, expected below as min-is-white, and not by black-is-zero.
    bw.mutableImage().setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) }); // 0 = white
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // Month, hour, minute and second are single digits, so the expected text also proves that they
    // are padded with zeros.
    const QDateTime when(QDate(2024, 2, 29), QTime(7, 5, 9));
    const Outcome written = tifffile::writeImageAt(bw, buffer, when, {});
    ASSERT_TRUE(written) << written.detail().toStdString();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bw.tif"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(buffer.data());
    // Closing flushes the bytes to disk before libtiff opens the file by its path.
    f.close();
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    ASSERT_NE(t, nullptr);
    char *date = nullptr;
    uint16_t photometric = 0;
    TIFFGetField(t, TIFFTAG_DATETIME, &date);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    EXPECT_STREQ(date, "2024:02:29 07:05:09");
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
    TIFFClose(t);
}

TEST(ImageWriters, WriteErrorsAreReportedNotHidden)
{
    // A device that refuses every write: each writer fails with a message.
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    const TDibGraphic g = sample(ifTrueColor);
    // Has to come before writerFor, which looks the writers up in the registry.
    RegisterStandardImageWriters();
    for (const char *ext : { "BMP", "JPG", "PNG", "TIF" }) {
        const TImageWriter writer = ImageWriterRegistry::writerFor(QString::fromLatin1(ext));
        ASSERT_TRUE(writer);
        const Outcome written = writer(g, readOnly, {});
        ASSERT_FALSE(written) << ext;
        // The kind tells a device failure from a stop or an empty image, which the next test
        // expects with other kinds.
        EXPECT_EQ(written.kind(), FailureKind::WriteFailed) << ext;
        EXPECT_FALSE(written.detail().isEmpty()) << ext;
    }
}

// A stop asked through the progress, at the start or on the way, ends each writer as cancelled
// and without a message; an empty image is refused before anything is written.
TEST(ImageWriters, AStopOrAnEmptyImageEndsEveryWriterWithItsKind)
{
    RegisterStandardImageWriters();
    const TDibGraphic g = testimg::pattern(300, 200);
    for (const char *ext : { "BMP", "JPG", "PNG", "TIF" }) {
        const TImageWriter writer = ImageWriterRegistry::writerFor(QString::fromLatin1(ext));
        ASSERT_TRUE(writer);
        // The callback answers true to go on and false to stop. With false here it refuses the
        // very first call; with true it lets 0 through, however often it is reported, and refuses
        // any other percentage.
        for (const bool onTheWay : { false, true }) {
            QBuffer buffer;
            buffer.open(QIODevice::ReadWrite);
            // Stopped at 0 %, or at the first step after it.
            const Outcome stopped = writer(g, buffer, [onTheWay](int percent) { return onTheWay && percent == 0; });
            ASSERT_FALSE(stopped) << ext << (onTheWay ? " stopped on the way" : " stopped at the start");
            EXPECT_TRUE(stopped.cancelled()) << ext << ": " << failureKindName(stopped.kind());
            // A stop was asked for by the caller, so no message comes with it, unlike the write
            // failures above.
            EXPECT_TRUE(stopped.detail().isEmpty()) << ext;
        }
        // A fresh buffer, so that the size of 0 checked below shows that the empty image left no
        // header or partial data behind.
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        // The progress argument is left empty as well, so a writer must accept a call without a
        // callback.
        const Outcome empty = writer(TDibGraphic(), buffer, {});
        ASSERT_FALSE(empty) << ext;
        EXPECT_EQ(empty.kind(), FailureKind::Internal) << ext;
        EXPECT_EQ(empty.detail(), QStringLiteral("L'image à enregistrer est vide.")) << ext;
        EXPECT_EQ(buffer.size(), 0) << ext;
    }
}

TEST(ImageWriters, ProgressRunsFromZeroToHundredInOrder)
{
    RegisterStandardImageWriters();
    const TDibGraphic g = testimg::pattern(300, 200);
    for (const char *ext : { "BMP", "JPG", "PNG", "TIF" }) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        // Filled by the callback through a reference, so it has to outlive the writer call.
        std::vector<int> seen;
        const TImageWriter writer = ImageWriterRegistry::writerFor(QString::fromLatin1(ext));
        const Outcome written = writer(g, buffer, [&](int p) {
            seen.push_back(p);
            return true;
        });
        ASSERT_TRUE(written) << ext << ": " << written.detail().toStdString();
        // Guards front() and back(), and makes sure that the start and the end are reported by
        // separate calls.
        ASSERT_GE(seen.size(), 2u) << ext;
        EXPECT_EQ(seen.front(), 0) << ext;
        EXPECT_EQ(seen.back(), 100) << ext;
        // Equal neighbours count as sorted: a writer may repeat a percentage but not go back.
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << ext;
    }
}
