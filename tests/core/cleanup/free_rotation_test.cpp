/*
 * Checks page rotation by measuring where known ink ends up. One helper draws a black dot at a set
 * distance from the centre in the wanted page kind, RotatePage turns that page, and a second
 * helper takes the darkness-weighted centre of the result, which is compared with the position
 * trigonometry gives. The other tests compare quarter turns pixel by pixel with RotateImage, count
 * the rows that a thin turned line still inks, and use the progress callback first to stop a turn
 * and then to follow one to its end.
 */
#include "core/cleanup/free_rotation.h"

#include "core/imaging/image_transforms.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A page of `format`, paper white, with a black 3 x 3 dot `offset` pixels right of its centre.
TDibGraphic dotPage(TImageFormat format, int size, int offset)
{
    // With an odd size, the integer size / 2 is the middle pixel: for 101 it is 50, whose centre
    // 50.5 is exactly half the width. The dot has to fit, so size / 2 + offset + 1 must stay below
    // size.
    QImage rgb(size, size, QImage::Format_RGB888);
    rgb.fill(Qt::white);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            rgb.setPixelColor(size / 2 + offset + x, size / 2 + y, Qt::black);
    TDibGraphic page = TDibGraphic::fromImage(rgb, 300, 300);
    switch (format) {
    case ifGray256:
        return ConvertToGray256(page);
    case ifBlackWhite:
        return TDibGraphic::fromImage(rgb.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither), 300, 300);
    case ifColor256:
        // The third palette colour is used by no pixel, so a turn that rebuilt the palette from
        // the pixels would fail the palette comparison.
        return TDibGraphic::fromImage(rgb.convertToFormat(QImage::Format_Indexed8,
                                          { qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(200, 0, 0) }, Qt::ThresholdDither),
            300, 300);
    default:
        return page;
    }
}

// The centre of the dark pixels.
QPointF darkCentre(const TDibGraphic &page)
{
    const QImage rgb = page.image().convertToFormat(QImage::Format_RGB888);
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            // Weighting by darkness makes white count for nothing and lets grey edges pull the
            // centre in proportion. The 0.5 added to x and y measures from pixel centres, to match
            // width / 2.0 as the middle of the page.
            const double darkness = 255 - qGray(rgb.pixel(x, y));
            sx += darkness * (x + 0.5);
            sy += darkness * (y + 0.5);
            n += darkness;
        }
    }
    // A page without ink would divide by zero; (-1, -1) lies outside the page and so fails the
    // position checks.
    return n > 0 ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

struct TurnCase {
    TImageFormat format;
    double degrees;
    TRotationFrame frame;
};

class FreeRotationCases : public ::testing::TestWithParam<TurnCase>
{
};

// The dot travels clockwise round the centre by the angle, on every page kind, and the page keeps
// its kind, palette and resolution; what the turn uncovers is paper, never black.
TEST_P(FreeRotationCases, TurnsClockwiseRoundTheCentreKeepingThePageKind)
{
    const TurnCase c = GetParam();
    const int size = 101, offset = 30;
    const TDibGraphic source = dotPage(c.format, size, offset);
    TDibGraphic dest;
    ASSERT_TRUE(RotatePage(source, dest, c.degrees, c.frame).ok());
    EXPECT_EQ(dest.ImageFormat(), source.ImageFormat());
    EXPECT_EQ(dest.palette(), source.palette());
    EXPECT_EQ(dest.XDotsPerInch(), 300);
    const QSize expected = rotatedFrameSize(size, size, c.degrees, c.frame);
    ASSERT_EQ(QSize(dest.Width(), dest.Height()), expected);
    const double a = c.degrees * std::numbers::pi / 180;
    const QPointF centre(expected.width() / 2.0, expected.height() / 2.0);
    // Rows grow downwards, so adding the sine to y makes a positive angle clockwise. At 30 degrees
    // the dot belongs 25.98 pixels right of the centre and 15 below it.
    const QPointF want = centre + QPointF(offset * std::cos(a), offset * std::sin(a));
    const QPointF got = darkCentre(dest);
    EXPECT_NEAR(got.x(), want.x(), 1.0);
    EXPECT_NEAR(got.y(), want.y(), 1.0);
    // The corners, uncovered by any turn that is not a quarter, are the paper's white.
    const QImage rgb = dest.image().convertToFormat(QImage::Format_RGB888);
    for (const QPoint corner : { QPoint(0, 0), QPoint(rgb.width() - 1, rgb.height() - 1) })
        EXPECT_EQ(rgb.pixel(corner), qRgb(255, 255, 255));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FreeRotationCases,
    ::testing::Values(TurnCase { ifTrueColor, 30, TRotationFrame::KeepSize },
        TurnCase { ifTrueColor, -12.5, TRotationFrame::FitWhole }, TurnCase { ifGray256, 47, TRotationFrame::FitWhole },
        TurnCase { ifBlackWhite, 30, TRotationFrame::KeepSize },
        TurnCase { ifBlackWhite, -160, TRotationFrame::FitWhole },
        TurnCase { ifColor256, 75, TRotationFrame::FitWhole }, TurnCase { ifTrueColor, 90, TRotationFrame::FitWhole },
        TurnCase { ifGray256, -90, TRotationFrame::KeepSize }));

TEST(FreeRotation, QuarterTurnsAreTheExactTransforms)
{
    // Unequal sides reveal a missing swap of width and height. Red and green encode x and y
    // without overflow (at most 252 and 220), so no two pixels are alike.
    TDibGraphic source(37, 21, ifTrueColor);
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x)
            source.mutableImage().setPixel(x, y, qRgb(x * 7, y * 11, (x * y) & 255));
    TDibGraphic exact, turned;
    ASSERT_TRUE(RotateImage(source, exact, 90).ok());
    ASSERT_TRUE(RotatePage(source, turned, 90, TRotationFrame::FitWhole).ok());
    EXPECT_EQ(turned.image(), exact.image());
    ASSERT_TRUE(RotateImage(source, exact, 270).ok());
    ASSERT_TRUE(RotatePage(source, turned, -90, TRotationFrame::FitWhole).ok());
    EXPECT_EQ(turned.image(), exact.image());
}

TEST(FreeRotation, BlackAndWhiteStaysTwoColoursAndAStrokeStaysWhole)
{
    // A one-pixel-wide black line turned by 20 degrees must not break into dots: filtered and cut
    // at half, each of its rows keeps some black.
    TDibGraphic source(200, 60, ifBlackWhite);
    // Index 0 is ink and index 1 is paper; the row count below looks for index 0 and so relies on
    // the turned page keeping this order.
    source.mutableImage().setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    source.mutableImage().fill(1);
    for (int x = 20; x < 180; ++x)
        source.mutableImage().setPixel(x, 30, 0);
    TDibGraphic turned;
    ASSERT_TRUE(RotatePage(source, turned, 20, TRotationFrame::FitWhole).ok());
    ASSERT_EQ(turned.ImageFormat(), ifBlackWhite);
    int rowsWithInk = 0;
    for (int y = 0; y < turned.Height(); ++y) {
        for (int x = 0; x < turned.Width(); ++x) {
            if (turned.image().pixelIndex(x, y) == 0) {
                ++rowsWithInk;
                break;
            }
        }
    }
    // 160 pixels at 20 degrees rise 55 rows.
    EXPECT_GE(rowsWithInk, 50);
}

TEST(FreeRotation, StopsWhenTheProgressSaysSoAndRefusesAnEmptyPage)
{
    const TDibGraphic source = dotPage(ifTrueColor, 301, 10);
    TDibGraphic dest;
    int calls = 0;
    // The callback agrees on the first call and refuses on the second, so the turn has to report
    // progress at least twice to be stopped here.
    const Outcome stopped = RotatePage(source, dest, 3, TRotationFrame::KeepSize, [&](int) { return ++calls < 2; });
    EXPECT_TRUE(stopped.cancelled());
    std::vector<int> seen;
    ASSERT_TRUE(RotatePage(source, dest, 3, TRotationFrame::KeepSize, [&](int p) {
        seen.push_back(p);
        return true;
    }).ok());
    // Must hold before back() is called, which is undefined on an empty vector.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    const Outcome empty = RotatePage(TDibGraphic(), dest, 3, TRotationFrame::KeepSize);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.kind(), FailureKind::Refused);
}

} // namespace
