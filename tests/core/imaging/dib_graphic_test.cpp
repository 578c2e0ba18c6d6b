/*
 * Checks TDibGraphic: how a QImage is brought to one of its formats, how resolution is carried
 * along, how pages convert to grey and true colour, and when two objects share pixels. Most tests
 * build a tiny image, pass it through fromImage or a conversion, and compare the pixels listed by
 * testimg::values with numbers worked out by hand. For an image held with a palette, whether those
 * numbers are indices or levels depends on the format chosen.
 */
#include "core/imaging/dib_graphic.h"

#include "core/imaging/test_images.h"

#include <gtest/gtest.h>

namespace {

// Builds a 4 x 2 image whose pixels hold the indices 0 to 7 in reading order when there are at
// least eight colours. In the coloured table red is i and green 255 - i; their sum is odd, so they
// always differ and no entry is grey. The mask keeps blue in a byte: for i = 199, 1393 & 255 =
// 113.
QImage indexed(int colours, bool grey)
{
    QImage img(4, 2, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i)
        table.append(grey ? qRgb(i, i, i) : qRgb(i, 255 - i, (i * 7) & 255));
    img.setColorTable(table);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            img.scanLine(y)[x] = uchar((x + 4 * y) % colours);
    return img;
}

} // namespace

TEST(DibGraphic, FromImageChoosesTheNearestOfTheSixFormats)
{
    QImage mono(5, 3, QImage::Format_MonoLSB);
    // White comes first and black second, so a conversion that assumed the opposite order would
    // show.
    mono.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
    mono.fill(1);
    QImage argb(2, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(10, 20, 30, 255));
    argb.setPixel(1, 0, qRgba(0, 0, 0, 0));
    QImage gray(3, 3, QImage::Format_Grayscale8);
    gray.fill(7);

    struct Case {
        const char *name;
        QImage image;
        TImageFormat format;
        QImage::Format qt;
    };
    // For indexed images the choice rests on two things, whether the table is all grey and whether
    // it fits in 16 entries. With 200 greys the indices give way to levels in Grayscale8, while
    // 200 colours stay indexed.
    const Case cases[] = {
        { "mono lsb", mono, ifBlackWhite, QImage::Format_Mono },
        { "16 greys", indexed(16, true), ifGray16, QImage::Format_Indexed8 },
        { "200 greys", indexed(200, true), ifGray256, QImage::Format_Grayscale8 },
        { "16 colours", indexed(16, false), ifColor16, QImage::Format_Indexed8 },
        { "200 colours", indexed(200, false), ifColor256, QImage::Format_Indexed8 },
        { "grey8", gray, ifGray256, QImage::Format_Grayscale8 },
        { "rgb32", QImage(4, 4, QImage::Format_RGB32), ifTrueColor, QImage::Format_RGB888 },
        { "argb", argb, ifTrueColor, QImage::Format_RGB888 },
    };
    for (const Case &c : cases) {
        const TDibGraphic g = TDibGraphic::fromImage(c.image);
        EXPECT_EQ(g.ImageFormat(), c.format) << c.name;
        EXPECT_EQ(g.image().format(), c.qt) << c.name;
        EXPECT_EQ(g.Width(), c.image.width()) << c.name;
    }
    // Pixels survive: the 1-bit palette is kept as held, the grey palette becomes grey levels,
    // transparency is composed over white.
    const TDibGraphic m = TDibGraphic::fromImage(mono);
    EXPECT_EQ(m.palette(), mono.colorTable());
    // All 5 x 3 = 15 pixels keep index 1, although the order of bits within a byte changes from
    // the source to Format_Mono.
    EXPECT_EQ(testimg::values(m), std::vector<unsigned>(15, 1));
    const TDibGraphic g200 = TDibGraphic::fromImage(indexed(200, true));
    EXPECT_EQ(testimg::values(g200), (std::vector<unsigned> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    // 10, 20, 30 is 0x0A141E. The second pixel is black but fully transparent, so only the white
    // behind it is seen.
    EXPECT_EQ(testimg::values(TDibGraphic::fromImage(argb)), (std::vector<unsigned> { 0x0A141E, 0xFFFFFF }));
}

TEST(DibGraphic, IndexedImageWithPixelsPastItsPaletteGetsAPaddedPalette)
{
    QImage img(2, 1, QImage::Format_Indexed8);
    img.setColorTable({ qRgb(255, 0, 0), qRgb(0, 255, 0) });
    img.scanLine(0)[0] = 0;
    // Index 5 lies past the two colours of the table. The palette must grow to 5 + 1 = 6 entries,
    // the new ones black, and six still fit the 16-colour format.
    img.scanLine(0)[1] = 5;
    const TDibGraphic g = TDibGraphic::fromImage(img);
    EXPECT_EQ(g.ImageFormat(), ifColor16);
    ASSERT_EQ(g.palette().size(), 6);
    EXPECT_EQ(g.palette()[5], qRgb(0, 0, 0));
}

TEST(DibGraphic, ResolutionDefaultsTo96AndIsKept)
{
    QImage noDpi(2, 2, QImage::Format_RGB32);
    // Qt gives a new image a resolution of its own, so zero is set by hand to mean that none is
    // known.
    noDpi.setDotsPerMeterX(0);
    noDpi.setDotsPerMeterY(0);
    EXPECT_EQ(TDibGraphic::fromImage(noDpi).XDotsPerInch(), 96);
    EXPECT_EQ(TDibGraphic::fromImage(noDpi).YDotsPerInch(), 96);

    QImage scanned(2, 2, QImage::Format_RGB32);
    scanned.setDotsPerMeterX(11811); // 300 dpi
    scanned.setDotsPerMeterY(23622); // 600 dpi
    const TDibGraphic g = TDibGraphic::fromImage(scanned);
    // 11811 dots per metre x 0.0254 = 299.9994, so the value has to be rounded; cutting it off
    // would give 299.
    EXPECT_EQ(g.XDotsPerInch(), 300);
    EXPECT_EQ(g.YDotsPerInch(), 600);

    // A resolution passed in is used in place of the missing one, for each axis on its own.
    TDibGraphic explicitDpi = TDibGraphic::fromImage(noDpi, 150, 75);
    EXPECT_EQ(explicitDpi.XDotsPerInch(), 150);
    explicitDpi.setDotsPerInch(1200, 1200);
    // The resolution travels inside the QImage: a new object made from it alone still finds 1200.
    EXPECT_EQ(TDibGraphic::fromImage(explicitDpi.image()).XDotsPerInch(), 1200);
    EXPECT_EQ(explicitDpi.copyRect(QRect(0, 0, 1, 1)).YDotsPerInch(), 1200);
}

TEST(DibGraphic, ConversionsUsePaletteGreyAndLookup)
{
    const QList<QRgb> palette = { qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(40, 40, 40) };
    const TDibGraphic src = testimg::bytes(ifColor16, { { 0, 1, 2 } }, palette);
    const TDibGraphic grey = ConvertToGray256(src);
    EXPECT_EQ(grey.ImageFormat(), ifGray256);
    // 299 * 255 / 1000 = 76, 114 * 255 / 1000 = 29, a grey entry keeps its level
    EXPECT_EQ(testimg::values(grey), (std::vector<unsigned> { 76, 29, 40 }));
    const TDibGraphic colour = ConvertToTrueColor(src);
    EXPECT_EQ(colour.ImageFormat(), ifTrueColor);
    EXPECT_EQ(testimg::values(colour), (std::vector<unsigned> { 0xFF0000, 0x0000FF, 0x282828 }));

    // In a black and white page 0 is black and 1 white, so the two values become the ends of the
    // grey range.
    const TDibGraphic bw = testimg::mono({ { 0, 1 } });
    EXPECT_EQ(testimg::values(ConvertToGray256(bw)), (std::vector<unsigned> { 0, 255 }));
    EXPECT_EQ(testimg::values(ConvertToTrueColor(bw)), (std::vector<unsigned> { 0, 0xFFFFFF }));
}

TEST(DibGraphic, AssignDeepCopyReusesAFittingBufferAndNeverShares)
{
    const TDibGraphic a = testimg::pattern(30, 20);
    TDibGraphic b(30, 20, ifTrueColor);
    // constBits does not detach, so taking the address leaves the buffer where it is and the later
    // comparison means something.
    const uchar *before = b.image().constBits();
    b.assignDeepCopy(a);
    EXPECT_EQ(b.image().constBits(), before);
    EXPECT_EQ(testimg::values(b), testimg::values(a));
    EXPECT_FALSE(b.sharesPixelsWith(a));

    // A shared or differently sized destination gets its own new buffer.
    TDibGraphic c = a;
    EXPECT_TRUE(c.sharesPixelsWith(a));
    // The size fits here, but the buffer also belongs to `a`; writing into it in place would be
    // writing into `a`.
    c.assignDeepCopy(a);
    EXPECT_FALSE(c.sharesPixelsWith(a));
    // Flipping the eight bits of one byte is sure to change the first sample, so equal values
    // afterwards would mean that `a` had changed too.
    c.mutableImage().scanLine(0)[0] ^= 0xFF;
    EXPECT_NE(testimg::values(c), testimg::values(a));
}
