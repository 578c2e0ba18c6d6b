/*
 * Checks that a page written with pagecopy::write and read back with pagecopy::read is the same
 * page, and that bad data or a failed write is reported with its failure kind. noisyPage makes the
 * input, encoded and decode move it through buffers in memory, and expectSamePixels compares size,
 * format, resolution, palette and pixels. The damage test starts from one good copy and spoils it
 * in different places.
 */
#include "core/recovery/page_copy_file.h"

#include <QBuffer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// A page of every byte value the format can hold, from a fixed seed.
TDibGraphic noisyPage(int width, int height, TImageFormat format, quint16 xdpi, quint16 ydpi)
{
    TDibGraphic page(width, height, format, xdpi, ydpi);
    QRandomGenerator random(42);
    QImage &pixels = page.mutableImage();
    const int colours = pixels.colorCount();
    for (int y = 0; y < height; ++y) {
        uchar *row = pixels.scanLine(y);
        // Fills the padding at the end of the row too: QImage rounds rows up to 4 bytes, so 45
        // true-colour pixels take 136 bytes instead of 135.
        for (qsizetype x = 0; x < pixels.bytesPerLine(); ++x)
            row[x] = uchar(random.bounded(256));
        // In formats with a palette a byte is an index and must stay below the colour count. A
        // bilevel row packs eight pixels into a byte, so any value is valid there.
        if (format != ifBlackWhite && colours > 0)
            for (int x = 0; x < width; ++x)
                row[x] = uchar(row[x] % colours);
    }
    return page;
}

QByteArray encoded(const TDibGraphic &page)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    const Outcome written = pagecopy::write(page, buffer);
    EXPECT_TRUE(written) << written.detail().toStdString();
    return data;
}

Result<TDibGraphic> decode(const QByteArray &data)
{
    QBuffer buffer;
    // QBuffer takes new data only while it is closed, so this comes before open.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return pagecopy::read(buffer);
}

void expectSamePixels(const TDibGraphic &a, const TDibGraphic &b)
{
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    EXPECT_EQ(a.ImageFormat(), b.ImageFormat());
    EXPECT_EQ(a.XDotsPerInch(), b.XDotsPerInch());
    EXPECT_EQ(a.YDotsPerInch(), b.YDotsPerInch());
    EXPECT_EQ(a.palette(), b.palette());
    EXPECT_EQ(a.image(), b.image());
}

} // namespace

TEST(PageCopyFile, EveryFormatComesBackIdenticalWithItsResolution)
{
    const struct {
        TImageFormat format;
        int width;
    } cases[] = {
        { ifBlackWhite, 13 },
        { ifGray16, 31 },
        { ifGray256, 33 },
        { ifColor16, 7 },
        { ifColor256, 64 },
        { ifTrueColor, 45 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(imageFormatName(c.format));
        // Different resolutions across and down would show the two being swapped.
        const TDibGraphic page = noisyPage(c.width, 17, c.format, 300, 600);
        const Result<TDibGraphic> back = decode(encoded(page));
        ASSERT_TRUE(back) << back.detail().toStdString();
        expectSamePixels(page, *back);
    }
}

TEST(PageCopyFile, ACopyCutShortOrDamagedIsRefused)
{
    const TDibGraphic page = noisyPage(120, 80, ifTrueColor, 200, 200);
    const QByteArray whole = encoded(page);
    QByteArray flipped = whole;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
    QByteArray badMagic = whole;
    badMagic[0] = 'X';
    QByteArray hugeSize = whole;
    // Four bytes of 0x7f read as 0x7f7f7f7f in either byte order, a number above two billion.
    hugeSize[8] = hugeSize[9] = hugeSize[10] = hugeSize[11] = char(0x7f);
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        { "empty", QByteArray() },
        { "header only", whole.left(36) },
        { "half the pixels", whole.left(whole.size() / 2) },
        { "checksum missing", whole.left(whole.size() - 2) },
        { "one byte changed", flipped },
        { "trailing bytes", whole + QByteArray("more") },
        { "not a copy", badMagic },
        { "impossible size", hugeSize },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<TDibGraphic> back = decode(c.data);
        ASSERT_FALSE(back);
        // Whatever the damage, the caller gets one kind and one message.
        EXPECT_EQ(back.kind(), FailureKind::Damaged);
        EXPECT_EQ(back.detail(), QStringLiteral("La copie de secours est incomplète ou endommagée."));
    }
}

// A write the device refuses, and an empty page, say so; nothing is taken for a copy.
TEST(PageCopyFile, AFailedWriteOrAnEmptyPageIsReported)
{
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    const Outcome refused = pagecopy::write(noisyPage(8, 8, ifGray256, 96, 96), readOnly);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.kind(), FailureKind::WriteFailed);
    EXPECT_TRUE(refused.detail().startsWith(QStringLiteral("Impossible d'écrire la copie de secours : ")))
        << refused.detail().toStdString();

    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    const Outcome empty = pagecopy::write(TDibGraphic(), buffer);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.kind(), FailureKind::Internal);
    EXPECT_EQ(empty.detail(), QStringLiteral("La page à copier est vide."));
    // The empty page is refused before a single byte is written.
    EXPECT_TRUE(data.isEmpty());
}
