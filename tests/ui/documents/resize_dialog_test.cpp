/*
 * Drives the resize dialog through its own widgets and checks what it shows and what it would
 * return. Values typed in the edits, the unit box or the slider must reach the result sizes, the
 * coefficient labels and, while the proportion box is checked, the other side. A test that
 * validates relies on scripted answers for the confirmation. The last test goes through
 * AskResizeDimensions, which runs a dialog of its own and hands back the size, or nothing when it
 * is closed.
 */
#include "ui/documents/resize_dialog.h"

#include "ui/common/scripted_prompts.h"
#include "ui/dialogs/balloon_hint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Formats through the default locale, since the decimal sign of the expected label depends on it:
// 50 gives "50.00 %" or "50,00 %".
QString percentText(double v)
{
    return QLocale().toString(v, 'f', 2) + QStringLiteral(" %");
}

// Member order matters: the prompts exist before they are installed and before the dialog, and are
// destroyed after both.
struct ResizeDialogTest : ::testing::Test {
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed { &prompts };
    ResizeDialog dlg;
    ResizeDialogTest()
    {
        // Height comes first, then width: the document is 2000 wide and 1000 high, so the ratio is
        // 2 to 1.
        dlg.initialise(1000, 2000);
        dlg.show();
    }
    void typeWidth(double v) { dlg.widthEdit()->setValue(v); }
    // Selects by the code stored as item data, so the order of the entries in the box does not
    // matter.
    void selectUnit(int code) { dlg.unitBox()->setCurrentIndex(dlg.unitBox()->findData(code)); }
};

} // namespace

TEST_F(ResizeDialogTest, StartsInPixelsWithTheCurrentSize)
{
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Redimensionner le document [Modification]"));
    EXPECT_EQ(dlg.unitBox()->currentText(), QStringLiteral("Pixel"));
    EXPECT_EQ(dlg.widthEdit()->value(), 2000);
    EXPECT_EQ(dlg.heightEdit()->value(), 1000);
    EXPECT_EQ(dlg.widthEdit()->suffix(), QStringLiteral(" px"));
    EXPECT_EQ(dlg.widthCoefficient()->text(), percentText(100));
    EXPECT_TRUE(dlg.keepProportion()->isChecked());
    // Position 4 stands for 100 %, as the step table further down shows.
    EXPECT_EQ(dlg.slider()->value(), 4);
    EXPECT_FALSE(dlg.searchButton()->isVisible());
    // The right edge of the validate button must end 5 pixels before the close button.
    EXPECT_EQ(dlg.validateButton()->x() + dlg.validateButton()->width(), dlg.closeButton()->x() - 5);
}

TEST_F(ResizeDialogTest, WidthInPixelsKeepsTheProportion)
{
    typeWidth(1000);
    EXPECT_EQ(dlg.heightEdit()->value(), 500);
    EXPECT_EQ(dlg.widthCoefficient()->text(), percentText(50));
    EXPECT_EQ(dlg.heightCoefficient()->text(), percentText(50));
    EXPECT_EQ(dlg.resultWidth(), 1000);
    EXPECT_EQ(dlg.resultHeight(), 500);
    EXPECT_TRUE(dlg.isModified());

    // 333 × 1000 / 2000 = 166.5, rounded up.
    typeWidth(333);
    EXPECT_EQ(dlg.heightEdit()->value(), 167);
}

TEST_F(ResizeDialogTest, SliderStepOneGivesTenPercentOfBoth)
{
    // Moving the slider also switches the unit, so the edits now hold percentages and the
    // coefficient labels pixels: 10 % of 2000 is 200, and 10 % of 1000 is 100.
    dlg.slider()->setValue(1);
    EXPECT_EQ(dlg.unitBox()->currentData().toInt(), ResizeDialog::UnitPercent);
    EXPECT_EQ(dlg.widthEdit()->value(), 10);
    EXPECT_EQ(dlg.heightEdit()->value(), 10);
    EXPECT_EQ(dlg.widthEdit()->suffix(), QStringLiteral(" %"));
    EXPECT_EQ(dlg.widthCoefficient()->text(), QStringLiteral("200 px"));
    EXPECT_EQ(dlg.heightCoefficient()->text(), QStringLiteral("100 px"));
    EXPECT_EQ(dlg.resultWidth(), 200);
    EXPECT_EQ(dlg.resultHeight(), 100);

    // Positions outside 1 to 6, here 0 and 7, fall back to 100 %.
    const int steps[][2]
        = { { 1, 10 }, { 2, 20 }, { 3, 50 }, { 4, 100 }, { 5, 200 }, { 6, 500 }, { 0, 100 }, { 7, 100 } };
    for (const auto &s : steps)
        EXPECT_EQ(ResizeDialog::slidePercent(s[0]), s[1]) << s[0];
}

TEST_F(ResizeDialogTest, PercentIsRoundedUpAndPixelRestoresTheStart)
{
    ResizeDialog square;
    square.initialise(1000, 1000);
    square.show();
    square.unitBox()->setCurrentIndex(square.unitBox()->findData(ResizeDialog::UnitPercent));
    // 33.33 % of 1000 is 333.3, which must give 334: percentages round up, not to the nearest
    // pixel.
    square.widthEdit()->setValue(33.33);
    EXPECT_EQ(square.resultWidth(), 334);
    EXPECT_EQ(square.resultHeight(), 334);
    EXPECT_EQ(square.widthCoefficient()->text(), QStringLiteral("334 px"));

    square.unitBox()->setCurrentIndex(square.unitBox()->findData(ResizeDialog::UnitPixel));
    // Going back to pixels drops the percentage: the edits show the starting 1000, not the
    // computed 334.
    EXPECT_EQ(square.widthEdit()->value(), 1000);
    EXPECT_EQ(square.heightEdit()->value(), 1000);
    EXPECT_EQ(square.resultWidth(), 1000);
    EXPECT_EQ(square.widthCoefficient()->text(), percentText(100));
    square.SetModified(false);
}

TEST_F(ResizeDialogTest, WithoutProportionTheOtherSideStaysButIsRecomputed)
{
    dlg.keepProportion()->setChecked(false);
    typeWidth(500);
    EXPECT_EQ(dlg.heightEdit()->value(), 1000);
    EXPECT_EQ(dlg.resultWidth(), 500);
    EXPECT_EQ(dlg.resultHeight(), 1000);
    EXPECT_EQ(dlg.heightCoefficient()->text(), percentText(100));
}

TEST_F(ResizeDialogTest, HeightZeroIsRefusedFirstThenWidthZero)
{
    // With the proportion kept, correcting the height would also change the width; unchecked, both
    // can be zero and be refused one after the other.
    dlg.keepProportion()->setChecked(false);
    dlg.heightEdit()->setValue(0);
    typeWidth(0);
    dlg.validateButton()->click();
    BalloonWidget *b = dlg.balloonHint()->visibleBalloon();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->title(), QStringLiteral("Hauteur invalide !"));
    EXPECT_EQ(b->text(), QStringLiteral("La hauteur demandée pour la mise à l'échelle est incorrecte."));
    EXPECT_EQ(dlg.balloonHint()->balloonControl(), dlg.heightEdit());
    EXPECT_TRUE(dlg.isVisible());

    dlg.heightEdit()->setValue(10);
    dlg.validateButton()->click();
    ASSERT_NE(dlg.balloonHint()->visibleBalloon(), nullptr);
    EXPECT_EQ(dlg.balloonHint()->visibleBalloon()->title(), QStringLiteral("Longueur invalide !"));
    // A refused size stops before the confirmation, so no question was asked.
    EXPECT_TRUE(prompts.tasks().isEmpty());
    dlg.SetModified(false);
}

TEST_F(ResizeDialogTest, ValidateReturnsTheResultsThroughAskResizeDimensions)
{
    dlg.SetModified(false);
    dlg.close();
    prompts.yes();
    // The call below blocks in its modal loop, so the answer is queued first and runs once that
    // loop is turning.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<ResizeDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->widthEdit()->setValue(1000);
        d->validateButton()->click();
    });
    const auto got = AskResizeDimensions(nullptr, 1000, 2000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->width, 1000);
    EXPECT_EQ(got->height, 500);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Confirmer la validation ?"));

    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<ResizeDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->closeButton()->click();
    });
    EXPECT_FALSE(AskResizeDimensions(nullptr, 1000, 2000).has_value());
}
