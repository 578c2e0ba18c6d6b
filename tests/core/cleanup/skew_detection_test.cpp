/*
 * Checks that the tilt of a scanned sheet is measured and undone. Pages are generated with a known
 * angle, FindSkew has to report that angle within a tolerance, and StraightenPage has to give a
 * page of the same size and kind on which a second measurement reads about zero. Pages that are
 * already straight or give no clear direction must come out identical to their input. The last
 * test runs the same work as an edit operation, with its shared estimate, its cancellation and its
 * refusal of an empty page.
 */
#include "core/cleanup/skew_detection.h"

#include "core/cleanup/cleanup_operations.h"
#include "core/cleanup/page_straightening.h"

#include "cleanup_test_pages.h"

#include <gtest/gtest.h>

#include <cmath>

using cleanuptest::Content;
using cleanuptest::PageSpec;

namespace {

struct SkewCase {
    // Used as the test name's suffix, where dots and minus signs are not allowed: -1.3 is written
    // minus1_3.
    const char *name;
    PageSpec spec;
    // Largest accepted error in degrees: 0.1 for text and columns, 0.15 for the steepest page
    // (-14.5) and 0.2 for pages that are mostly picture, which have few lines to measure.
    double tolerance;
};

PageSpec page(Content content, double angle, TImageFormat format = ifTrueColor, int dpi = 300, unsigned seed = 1)
{
    PageSpec spec;
    spec.content = content;
    spec.angle = angle;
    spec.format = format;
    spec.dpi = dpi;
    spec.seed = seed;
    return spec;
}

class SkewCases : public ::testing::TestWithParam<SkewCase>
{
};

TEST_P(SkewCases, FindsTheAngleTheSheetWasTurnedBy)
{
    const SkewCase &c = GetParam();
    const TDibGraphic scan = cleanuptest::makePage(c.spec);
    const Result<TSkewEstimate> skew = FindSkew(scan);
    ASSERT_TRUE(skew.ok()) << failureKindName(skew.kind());
    EXPECT_TRUE(skew->found) << "confidence " << skew->confidence;
    // The estimate has the sign of the sheet's own turn, positive for clockwise, and not that of
    // the correction that would undo it.
    EXPECT_NEAR(skew->degrees, c.spec.angle, c.tolerance) << "confidence " << skew->confidence;
}

PageSpec withBorder(PageSpec spec)
{
    // Left, top, right and bottom all differ, so the sheet does not sit in the middle of the
    // image.
    spec.border = QMargins(60, 90, 40, 120);
    return spec;
}

// Takes and returns the spec by value, like withBorder, so the helpers can be wrapped round page()
// inside the case table.
PageSpec noisy(PageSpec spec)
{
    spec.grain = true;
    spec.dust = true;
    spec.holes = true;
    return spec;
}

// Both signs, all three page kinds and two resolutions are mixed, and each case has its own seed,
// so the words and fonts vary along with the angle.
INSTANTIATE_TEST_SUITE_P(Pages, SkewCases,
    ::testing::Values(SkewCase { "text_plus0_3", page(Content::Text, 0.3), 0.1 },
        SkewCase { "text_minus0_4", page(Content::Text, -0.4, ifTrueColor, 300, 2), 0.1 },
        SkewCase { "text_plus0_8_grey", page(Content::Text, 0.8, ifGray256, 300, 3), 0.1 },
        SkewCase { "text_minus1_3_bw", page(Content::Text, -1.3, ifBlackWhite, 300, 4), 0.1 },
        SkewCase { "text_plus2_3_200dpi", page(Content::Text, 2.3, ifTrueColor, 200, 5), 0.1 },
        SkewCase { "columns_minus2_7", page(Content::TwoColumns, -2.7, ifTrueColor, 300, 6), 0.1 },
        SkewCase { "text_plus3_6_noisy", noisy(page(Content::Text, 3.6, ifTrueColor, 300, 7)), 0.1 },
        SkewCase { "text_minus4_4_border", withBorder(page(Content::Text, -4.4, ifGray256, 300, 8)), 0.1 },
        SkewCase { "columns_plus5_9_bw", page(Content::TwoColumns, 5.9, ifBlackWhite, 300, 9), 0.1 },
        SkewCase { "text_minus7_2", page(Content::Text, -7.2, ifTrueColor, 300, 10), 0.1 },
        SkewCase { "text_plus10", page(Content::Text, 10.0, ifGray256, 300, 11), 0.1 },
        SkewCase { "text_minus14_5", page(Content::Text, -14.5, ifTrueColor, 200, 12), 0.15 },
        SkewCase { "picture_plus1_1", page(Content::MostlyPicture, 1.1, ifTrueColor, 300, 13), 0.2 },
        SkewCase { "picture_minus3_8", page(Content::MostlyPicture, -3.8, ifTrueColor, 300, 14), 0.2 },
        SkewCase { "picture_plus6_5_grey", page(Content::MostlyPicture, 6.5, ifGray256, 300, 15), 0.2 }),
    [](const ::testing::TestParamInfo<SkewCase> &info) { return std::string(info.param.name); });

// A straightened page measures straight, keeps its kind, and its corners are the paper's colour.
TEST(Straighten, TurnsTheSheetBackAndFillsTheCornersWithPaper)
{
    for (const TImageFormat format : { ifTrueColor, ifBlackWhite }) {
        const TDibGraphic scan = cleanuptest::makePage(page(Content::Text, -3.2, format, 200, 21));
        TDibGraphic straight;
        const Result<TSkewEstimate> skew = StraightenPage(scan, straight);
        ASSERT_TRUE(skew.ok());
        EXPECT_TRUE(skewNeedsTurning(*skew));
        EXPECT_EQ(straight.ImageFormat(), format);
        // The sheet is turned inside its original frame, so the image does not grow with the
        // angle.
        EXPECT_EQ(QSize(straight.Width(), straight.Height()), QSize(scan.Width(), scan.Height()));
        // Measuring the output again checks the direction of the turn as well: turned the wrong
        // way, a page at -3.2 would read about -6.4.
        const Result<TSkewEstimate> again = FindSkew(straight);
        ASSERT_TRUE(again.ok());
        EXPECT_NEAR(again->degrees, 0.0, 0.1) << imageFormatName(format);
        const QImage rgb = straight.image().convertToFormat(QImage::Format_RGB888);
        // A grey level of 230 or more accepts paper that is not pure white, but not a black fill.
        for (const QPoint corner : { QPoint(0, 0), QPoint(rgb.width() - 1, 0), QPoint(0, rgb.height() - 1) })
            EXPECT_GE(qGray(rgb.pixel(corner)), 230) << imageFormatName(format);
    }
}

// Pages that must come out exactly as they went in: a straight page, a photograph, a blank page
// with a signature, an empty sheet.
TEST(Straighten, LeavesPagesWithoutAClearSkewUntouched)
{
    struct Case {
        const char *name;
        PageSpec spec;
    };
    // Built apart from the table because page() has no arguments for grain and dust.
    PageSpec grainy = page(Content::Blank, 0, ifGray256, 200, 33);
    grainy.grain = true;
    grainy.dust = true;
    const Case cases[] = {
        { "straight text", page(Content::Text, 0, ifTrueColor, 300, 31) },
        { "straight columns, black and white", page(Content::TwoColumns, 0, ifBlackWhite, 300, 32) },
        { "photograph", page(Content::Photograph, 0, ifTrueColor, 200, 34) },
        { "signature", page(Content::Signature, 0, ifTrueColor, 200, 35) },
        { "grainy empty sheet", grainy },
    };
    for (const Case &c : cases) {
        const TDibGraphic scan = cleanuptest::makePage(c.spec);
        TDibGraphic out;
        // Finding nothing to turn still counts as success, and the output must then hold the scan
        // itself rather than stay empty.
        const Result<TSkewEstimate> skew = StraightenPage(scan, out);
        ASSERT_TRUE(skew.ok()) << c.name;
        EXPECT_FALSE(skewNeedsTurning(*skew)) << c.name << ": " << skew->degrees << " confidence " << skew->confidence;
        EXPECT_EQ(out.image(), scan.image()) << c.name;
    }
}

TEST(Straighten, RunsAsAnEditOperationThatCanBeStopped)
{
    const TDibGraphic scan = cleanuptest::makePage(page(Content::Text, 1.5, ifGray256, 150, 41));
    // The operation's Outcome carries no angle; the estimate comes back through this object, which
    // the test and the operation share.
    auto found = std::make_shared<TSkewEstimate>();
    const TPageOperation straighten = straightenOperation(found);
    TDibGraphic dest;
    const Outcome straightened = straighten(scan, dest, {});
    EXPECT_TRUE(straightened.ok()) << straightened.detail().toStdString();
    EXPECT_NEAR(found->degrees, 1.5, 0.1);
    // Refuses as soon as the reported progress reaches 30, so the run ends as cancelled rather
    // than failed.
    EXPECT_TRUE(straighten(scan, dest, [](int p) { return p < 30; }).cancelled());
    // Nothing to straighten: not done, without an error, the window's sentence as the detail.
    const Outcome empty = straighten(TDibGraphic(), dest, {});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.kind(), FailureKind::Refused) << failureKindName(empty.kind());
    EXPECT_EQ(empty.detail(), QStringLiteral("L'image à traiter est vide."));
}

} // namespace
