#include "core/imaging/tiff_reader.h"

#include "core/imaging/test_images.h"
#include "core/imaging/tiff_writer.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiffio.h>

namespace {

QByteArray written(const TDibGraphic &g)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    EXPECT_EQ(tifffile::writeImage(g, buffer, {}, nullptr), xxresOK);
    return buffer.data();
}

// A TIFF written by libtiff itself with a given compression (1 bit or RGB).
QByteArray compressedTiff(int compression, bool bilevel, int w, int h)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("c.tif")));
    TIFF *t = TIFFOpen(path.constData(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bilevel ? 1 : 8));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(bilevel ? 1 : 3));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(compression));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 80.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 80.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_CENTIMETER));
    std::vector<uchar> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = bilevel ? uchar(y & 1 ? 0xF0 : 0x0F) : uchar(i * 5 + y);
        TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
    }
    TIFFClose(t);
    return testimg::readAll(QFile::decodeName(path));
}

} // namespace

TEST(TiffReader, ReadsBackEveryFormatAsHeld)
{
    for (TImageFormat f : { ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor }) {
        TDibGraphic g = testimg::pattern(13, 5, f);
        g.setDotsPerInch(300, 150);
        TDibGraphic back;
        QString error;
        ASSERT_EQ(tifffile::readImage(written(g), back, &error), xxresOK) << error.toStdString();
        EXPECT_EQ(back.ImageFormat(), f) << imageFormatName(f);
        EXPECT_EQ(testimg::values(ConvertToTrueColor(back)), testimg::values(ConvertToTrueColor(g)))
            << imageFormatName(f);
        EXPECT_EQ(back.XDotsPerInch(), 300);
        EXPECT_EQ(back.YDotsPerInch(), 150);
    }
}

TEST(TiffReader, DecodesCompressedPagesAndMinIsWhite)
{
    TDibGraphic g4;
    QString error;
    ASSERT_EQ(tifffile::readImage(compressedTiff(COMPRESSION_CCITTFAX4, true, 16, 4), g4, &error), xxresOK)
        << error.toStdString();
    EXPECT_EQ(g4.ImageFormat(), ifBlackWhite);
    EXPECT_EQ(g4.XDotsPerInch(), 203); // 80 per centimetre
    // Row 0 is 0x0F 0x0F: four white then four black pixels (min-is-white), twice.
    const std::vector<unsigned> row0 = { 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0 };
    const std::vector<unsigned> colours = testimg::values(ConvertToTrueColor(g4));
    EXPECT_EQ(std::vector<unsigned>(colours.begin(), colours.begin() + 8), row0);

    TDibGraphic lzw;
    ASSERT_EQ(tifffile::readImage(compressedTiff(COMPRESSION_LZW, false, 7, 3), lzw, &error), xxresOK);
    EXPECT_EQ(lzw.ImageFormat(), ifTrueColor);
    EXPECT_EQ(testimg::values(lzw)[1], unsigned(15 << 16 | 20 << 8 | 25)); // bytes 3, 4, 5 times 5
}

TEST(TiffReader, RefusesGarbageTruncatedAndOversizedData)
{
    TDibGraphic out;
    QString error;
    EXPECT_EQ(tifffile::readImage(QByteArray("not a tiff at all"), out, &error), xxresERROR);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Image TIFF illisible"))) << error.toStdString();
    const QByteArray good = written(testimg::pattern(40, 30));
    EXPECT_EQ(tifffile::readImage(good.left(good.size() / 2), out, &error), xxresERROR);
    EXPECT_EQ(tifffile::readImage(good, out, &error, 1000), xxresERROR);
    EXPECT_EQ(tifffile::readImage(good, out, &error, 1200), xxresOK);
}
