/*
 * Tests the JPEG codec in memory on synthetic gradients: encode, then inspect the bytes with
 * readHeader or decode them again. The cases cover the number of components and baseline coding,
 * the resolution and picture surviving a round trip, and the kinds of failure for bad data, an
 * image over the pixel limit and an empty image.
 */
#include "core/imaging/jpeg_codec.h"

#include <gtest/gtest.h>

namespace {

// Red rises from left to right and green from top to bottom, with blue fixed. The divisions by w -
// 1 and h - 1 make the last column and row reach 255, so both sizes must be at least 2. At width
// 64, x = 32 gives 32 * 255 / 63 = 129.
QImage gradient(QImage::Format format, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            line[3 * x] = uchar(x * 255 / (w - 1));
            line[3 * x + 1] = uchar(y * 255 / (h - 1));
            line[3 * x + 2] = 128;
        }
    }
    return format == QImage::Format_RGB888 ? img : img.convertToFormat(format);
}

} // namespace

TEST(JpegCodec, GreyStaysOneComponentAndColourThree)
{
    struct Case {
        QImage::Format format;
        int components;
    };
    // One-bit input is expected with three components; of these formats, 8-bit grey alone stays at
    // one.
    const Case cases[] = {
        { QImage::Format_Grayscale8, 1 },
        { QImage::Format_RGB888, 3 },
        { QImage::Format_RGB32, 3 },
        { QImage::Format_Mono, 3 },
    };
    for (const Case &c : cases) {
        const Result<QByteArray> encoded = jpeg::encode(gradient(c.format, 64, 48));
        ASSERT_TRUE(encoded) << encoded.detail().toStdString();
        const QByteArray &data = *encoded;
        const Result<jpeg::Header> header = jpeg::readHeader(data);
        ASSERT_TRUE(header) << header.detail().toStdString();
        const jpeg::Header &h = *header;
        EXPECT_EQ(h.components, c.components) << int(c.format);
        EXPECT_EQ(h.width, 64);
        EXPECT_EQ(h.height, 48);
        // Baseline: SOF0 (FF C0) present, no progressive SOF2.
        EXPECT_TRUE(data.contains(QByteArray("\xFF\xC0", 2)));
        EXPECT_FALSE(data.contains(QByteArray("\xFF\xC2", 2)));
    }
}

TEST(JpegCodec, ResolutionIsRecordedAndReadBack)
{
    jpeg::EncodeOptions options;
    options.dotsPerInchX = 300;
    options.dotsPerInchY = 300;
    const Result<QByteArray> data = jpeg::encode(gradient(QImage::Format_RGB888, 32, 32), options);
    ASSERT_TRUE(data);
    const Result<QImage> decoded = jpeg::decode(*data);
    ASSERT_TRUE(decoded) << decoded.detail().toStdString();
    const QImage &back = *decoded;
    EXPECT_EQ(back.format(), QImage::Format_RGB888);
    // QImage keeps whole dots per metre, so 300 dpi comes back as 11811 * 0.0254 = 299.9994 and
    // needs rounding.
    EXPECT_EQ(qRound(back.dotsPerMeterX() * 0.0254), 300);
    // Round trip keeps the picture close (q80).
    const QImage src = gradient(QImage::Format_RGB888, 32, 32);
    int worst = 0;
    // Compares byte by byte: 32 pixels of three channels make 96 bytes a row. The row padding is
    // left out.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x)
            worst = std::max(worst, std::abs(int(src.constScanLine(y)[x]) - int(back.constScanLine(y)[x])));
    EXPECT_LT(worst, 40);
}

TEST(JpegCodec, RefusesGarbageAndHugeImages)
{
    const Result<QImage> garbage = jpeg::decode(QByteArray("not a jpeg"));
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.kind(), FailureKind::Damaged);
    EXPECT_FALSE(garbage.detail().isEmpty());
    EXPECT_EQ(jpeg::readHeader(QByteArray("not a jpeg")).kind(), FailureKind::Damaged);

    const Result<QByteArray> data = jpeg::encode(gradient(QImage::Format_Grayscale8, 100, 100));
    ASSERT_TRUE(data);
    // The second argument limits the number of pixels. 100 x 100 is 10000, so 9999 refuses the
    // image and 10000, tried below, still accepts it.
    const Result<QImage> huge = jpeg::decode(*data, 9999);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.kind(), FailureKind::TooLarge);
    EXPECT_EQ(huge.detail(), QStringLiteral("JPEG image too large (100 x 100)"));
    EXPECT_TRUE(jpeg::decode(*data, 10000));
    const Result<QByteArray> empty = jpeg::encode(QImage());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.kind(), FailureKind::Internal);
}
