/*
 * Checks that TrimBorders cuts a scan down to the sheet and leaves borderless pages alone.
 * Bordered pages come from makePage, and sheetRect works out from the same spec where the cut
 * should fall, so no expected rectangles are written by hand. Pages without a border are compared
 * exactly, pixels included. The last test covers cancellation and an empty image.
 */
#include "core/cleanup/border_trim.h"

#include "cleanup_test_pages.h"

#include <gtest/gtest.h>

using cleanuptest::Content;
using cleanuptest::PageSpec;

namespace {

struct TrimCase {
    const char *name;
    PageSpec spec;
};

PageSpec bordered(Content content, QMargins border, TImageFormat format = ifTrueColor, bool uneven = false)
{
    PageSpec spec;
    spec.content = content;
    spec.dpi = 200;
    spec.border = border;
    spec.format = format;
    spec.unevenBorder = uneven;
    // The seed follows the left and top margins, so the rows get different text: 40 and 55 give 40
    // + 55 * 7 = 425. Changing either margin also changes the page's random content.
    spec.seed = unsigned(border.left() + border.top() * 7);
    return spec;
}

class TrimCases : public ::testing::TestWithParam<TrimCase>
{
};

// The cut falls on the sheet's edge (within a couple of pixels), and what is left is the sheet.
TEST_P(TrimCases, CutsToTheSheetsEdge)
{
    const PageSpec spec = GetParam().spec;
    const TDibGraphic scan = cleanuptest::makePage(spec);
    TDibGraphic trimmed;
    const Result<QRect> area = TrimBorders(scan, trimmed);
    ASSERT_TRUE(area.ok());
    // For all_sides the 1654 by 2338 page loses 40, 55, 30 and 70 pixels, so the expected edges
    // are left 40, top 55, right 1623 and bottom 2267. QRect's right and bottom are the last
    // pixels inside.
    const QRect sheet = cleanuptest::sheetRect(spec);
    EXPECT_NEAR(area->left(), sheet.left(), 3);
    EXPECT_NEAR(area->top(), sheet.top(), 3);
    EXPECT_NEAR(area->right(), sheet.right(), 3);
    EXPECT_NEAR(area->bottom(), sheet.bottom(), 3);
    EXPECT_EQ(trimmed.ImageFormat(), scan.ImageFormat());
    EXPECT_EQ(QSize(trimmed.Width(), trimmed.Height()), area->size());
    EXPECT_EQ(trimmed.XDotsPerInch(), scan.XDotsPerInch());
    // No dark line of border is left along the trimmed edges.
    const QImage rgb = trimmed.image().convertToFormat(QImage::Format_RGB888);
    // Only the middle half of the top and bottom rows is sampled, which keeps clear of the
    // corners, where a side cut a pixel or two off could leave border. The level 150 lies between
    // the border shades, about 107 at their lightest, and the paper at about 244.
    for (int x = rgb.width() / 4; x < rgb.width() * 3 / 4; x += 7) {
        EXPECT_GT(qGray(rgb.pixel(x, 0)), 150) << x;
        EXPECT_GT(qGray(rgb.pixel(x, rgb.height() - 1)), 150) << x;
    }
}

// A side with a zero margin must stay at the page's own edge, within the same tolerance. The thin
// top border is 9 pixels, more than the 3 allowed, so leaving it uncut fails.
INSTANTIATE_TEST_SUITE_P(Borders, TrimCases,
    ::testing::Values(TrimCase { "all_sides", bordered(Content::Text, QMargins(40, 55, 30, 70)) },
        TrimCase { "left_and_bottom_grey", bordered(Content::Text, QMargins(25, 0, 0, 48), ifGray256) },
        TrimCase { "top_only_thin", bordered(Content::TwoColumns, QMargins(0, 9, 0, 0)) },
        TrimCase { "uneven_shadow", bordered(Content::Text, QMargins(35, 40, 50, 30), ifTrueColor, true) },
        TrimCase { "black_and_white", bordered(Content::Text, QMargins(30, 30, 30, 30), ifBlackWhite) },
        TrimCase { "picture_page", bordered(Content::MostlyPicture, QMargins(20, 60, 45, 15)) },
        TrimCase { "blank_sheet", bordered(Content::Blank, QMargins(50, 20, 20, 50)) }),
    [](const ::testing::TestParamInfo<TrimCase> &info) { return std::string(info.param.name); });

// Pages with no scanner border come out exactly as they went in.
TEST(TrimBorders, LeavesAnUnborderedPageExactlyAsItIs)
{
    struct Case {
        const char *name;
        PageSpec spec;
    };
    PageSpec noisy;
    noisy.dpi = 200;
    noisy.grain = true;
    noisy.dust = true;
    noisy.holes = true;
    // The picture runs to the page's edges and its gradient ends in a dark green at the bottom, so
    // dark edge rows alone must not count as a border.
    PageSpec photo;
    photo.content = Content::Photograph;
    photo.dpi = 150;
    // With no border the canvas behind the turned sheet has the paper's colour, so the tilt leaves
    // no dark wedges at the corners.
    PageSpec crooked;
    crooked.dpi = 150;
    crooked.angle = 4;
    PageSpec blank;
    blank.content = Content::Blank;
    blank.format = ifBlackWhite;
    blank.dpi = 150;
    const Case cases[] = { { "text with holes and dust", noisy }, { "photograph", photo },
        { "crooked text on a white lid", crooked }, { "blank black and white", blank } };
    for (const Case &c : cases) {
        const TDibGraphic scan = cleanuptest::makePage(c.spec);
        TDibGraphic out;
        const Result<QRect> area = TrimBorders(scan, out);
        ASSERT_TRUE(area.ok()) << c.name;
        // No tolerance here: the area must be the whole page, and losing a single row fails.
        EXPECT_EQ(*area, QRect(0, 0, scan.Width(), scan.Height())) << c.name;
        EXPECT_EQ(out.image(), scan.image()) << c.name;
    }
}

TEST(TrimBorders, StopsWhenAskedAndRefusesAnEmptyPage)
{
    const TDibGraphic scan = cleanuptest::makePage(bordered(Content::Text, QMargins(20, 20, 20, 20)));
    TDibGraphic out;
    EXPECT_TRUE(TrimBorders(scan, out, [](int p) { return p < 10; }).cancelled());
    const Result<QRect> empty = TrimBorders(TDibGraphic(), out);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.kind(), FailureKind::Refused);
}

} // namespace
