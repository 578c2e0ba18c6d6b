/*
 * Exercises ImageView with small generated pictures and checks both what its accessors report and
 * the pixels grabbed from its viewport. The fixture gives the view a set size and a grey
 * background, so expected positions can be written as constants. Mouse and wheel input goes to the
 * viewport, whose coordinates are the ones imageRectInViewport() uses, while selections are
 * expected in image pixels.
 */
#include "ui/documents/image_view.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Left half red, right half blue.
TDibGraphic halves(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB888);
    img.fill(Qt::red);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            img.setPixelColor(x, y, Qt::blue);
    return TDibGraphic::fromImage(img);
}

struct View : ::testing::Test {
    ImageView view;
    View()
    {
        // Without scroll bars the viewport keeps its 400 x 300 size even when the zoomed image is
        // larger.
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(400, 300);
        view.setBackgroundColor(QColor(0x80, 0x80, 0x80));
        view.show();
    }
    QImage shot() { return view.viewport()->grab().toImage(); }
};

} // namespace

TEST_F(View, ReducedPageIsCentredOnTheBackground)
{
    view.setGraphic(halves(400, 200));
    ASSERT_TRUE(view.setZoomPercent(50));
    const QRect r = view.imageRectInViewport();
    // At 50 % the page is 200 x 100, which leaves (400 - 200) / 2 = 100 at the left and (300 -
    // 100) / 2 = 100 above.
    EXPECT_EQ(r, QRect(100, 100, 200, 100));
    const QImage s = shot();
    EXPECT_EQ(s.pixelColor(5, 5), QColor(0x80, 0x80, 0x80));
    // The colours meet at x = 100 + 100 = 200, so 120 lies well inside the red half and 280 inside
    // the blue one.
    EXPECT_EQ(s.pixelColor(120, 150), QColor(Qt::red));
    EXPECT_EQ(s.pixelColor(280, 150), QColor(Qt::blue));
}

TEST_F(View, EnlargedPageDrawsTheVisiblePixelsSharp)
{
    QImage img(4, 4, QImage::Format_RGB888);
    img.fill(Qt::white);
    img.setPixelColor(1, 1, Qt::black);
    view.setGraphic(TDibGraphic::fromImage(img));
    ASSERT_TRUE(view.setZoomPercent(1000));
    const QRect r = view.imageRectInViewport();
    const QImage s = shot();
    // Pixel (1,1) covers the 10 x 10 block starting at (10,10) of the image rectangle.
    EXPECT_EQ(s.pixelColor(r.x() + 10, r.y() + 10), QColor(Qt::black));
    EXPECT_EQ(s.pixelColor(r.x() + 19, r.y() + 19), QColor(Qt::black));
    // One step past the block is pure white already: smoothing would have left a grey here.
    EXPECT_EQ(s.pixelColor(r.x() + 20, r.y() + 20), QColor(Qt::white));
    EXPECT_FALSE(view.setZoomPercent(0));
}

TEST_F(View, RubberBandSelectsInImagePixelsAndCrops)
{
    view.setGraphic(halves(400, 200));
    view.setZoomPercent(50);
    view.setMouseMode(ImageView::MouseMode::RubberBand);
    QSignalSpy changed(&view, &ImageView::selectionChanged);
    const QRect r = view.imageRectInViewport();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, r.topLeft() + QPoint(10, 10));
    QTest::mouseMove(view.viewport(), r.topLeft() + QPoint(60, 40));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, r.topLeft() + QPoint(60, 40));
    // At half size a viewport offset counts double: (10,10) becomes (20,20) and (60,40) becomes
    // (120,80). The two-point QRect includes both corners.
    EXPECT_EQ(view.selection(), QRect(QPoint(20, 20), QPoint(120, 80)));
    EXPECT_GE(changed.count(), 1);

    // A drag past the edge is clipped to the page.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, r.topLeft() + QPoint(150, 50));
    // The page rectangle ends at (299,199), so this point is outside it and the selection stops at
    // the last image pixel, (399,199).
    QTest::mouseMove(view.viewport(), QPoint(395, 295));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(395, 295));
    EXPECT_EQ(view.selection(), QRect(QPoint(300, 100), QPoint(399, 199)));

    ASSERT_TRUE(view.cropToSelection());
    // 300 to 399 and 100 to 199, ends included, are 100 pixels each way. The area starts right of
    // x = 200, hence the blue corner below.
    EXPECT_EQ(view.graphic().Width(), 100);
    EXPECT_EQ(view.graphic().Height(), 100);
    EXPECT_EQ(view.graphic().image().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_FALSE(view.hasSelection());
    // The first crop has dropped the selection, so a second one has nothing to work on and returns
    // false.
    EXPECT_FALSE(view.cropToSelection());
}

TEST_F(View, LeavingRubberBandModeDropsTheSelectionAndTheWheelDoesNotScroll)
{
    view.setGraphic(halves(400, 200));
    view.setMouseMode(ImageView::MouseMode::RubberBand);
    view.setSelection(QRect(1, 1, 10, 10));
    view.setMouseMode(ImageView::MouseMode::None);
    EXPECT_FALSE(view.hasSelection());

    QSignalSpy wheel(&view, &ImageView::wheelTurned);
    QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &e);
    ASSERT_EQ(wheel.count(), 1);
    EXPECT_EQ(wheel[0][0].toInt(), 120);
    EXPECT_TRUE(e.isAccepted());
}
