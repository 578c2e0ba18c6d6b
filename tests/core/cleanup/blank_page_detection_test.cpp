/*
 * Draws synthetic scans and checks the blank-or-not verdict DetectBlankPage gives for them. Each
 * table row couples a page description with the expected answer; the parameterised test renders it
 * with makePage and compares the verdict's blank flag. The blank rows carry scanning artefacts,
 * singly and together, while the others hold real content, some of it under the same artefacts. A
 * separate test covers cancellation and an empty image.
 */
#include "core/cleanup/blank_page_detection.h"

#include "cleanup_test_pages.h"

#include <gtest/gtest.h>

using cleanuptest::Content;
using cleanuptest::PageSpec;

namespace {

struct BlankCase {
    const char *name;
    PageSpec spec;
    bool blank;
};

struct Options {
    bool grain = false, dust = false, holes = false, showThrough = false;
    QMargins border = {};
};

// Grain has no default, so a plain page is written with(false). The flags are positional:
// with(false, true) means dust alone.
Options with(bool grain, bool dust = false, bool holes = false, bool showThrough = false, QMargins border = {})
{
    return { grain, dust, holes, showThrough, border };
}

// Border margins are in pixels, so at the fixed 200 dpi a 40 pixel margin is about 5 mm of border.
PageSpec sheet(Content content, Options o, TImageFormat format = ifTrueColor, unsigned seed = 1)
{
    PageSpec spec;
    spec.content = content;
    spec.dpi = 200;
    spec.grain = o.grain;
    spec.dust = o.dust;
    spec.holes = o.holes;
    spec.showThrough = o.showThrough;
    spec.border = o.border;
    spec.format = format;
    spec.seed = seed;
    return spec;
}

class BlankCases : public ::testing::TestWithParam<BlankCase>
{
};

TEST_P(BlankCases, TellsBlankFromNotBlank)
{
    const BlankCase &c = GetParam();
    const Result<TBlankPageVerdict> verdict = DetectBlankPage(cleanuptest::makePage(c.spec));
    // Must stay an ASSERT: the next lines dereference the verdict, which exists only on success.
    ASSERT_TRUE(verdict.ok());
    EXPECT_EQ(verdict->blank, c.blank) << verdict->marks << " marks, " << verdict->markArea << " mm2, largest "
                                       << verdict->largestMark << " mm";
}

// The margins run left, top, right, bottom. This set serves both blank and signed pages, so the
// same artefacts must neither pass for content nor hide it.
const Options kEverything = with(true, true, true, true, QMargins(30, 20, 25, 40));

INSTANTIATE_TEST_SUITE_P(Pages, BlankCases,
    ::testing::Values(BlankCase { "clean", sheet(Content::Blank, with(false)), true },
        BlankCase { "grain", sheet(Content::Blank, with(true)), true },
        BlankCase { "dust", sheet(Content::Blank, with(false, true), ifTrueColor, 2), true },
        BlankCase { "punched_holes", sheet(Content::Blank, with(false, false, true)), true },
        BlankCase { "show_through", sheet(Content::Blank, with(false, false, false, true)), true },
        BlankCase {
            "scanner_border", sheet(Content::Blank, with(false, false, false, false, QMargins(40, 0, 0, 60))), true },
        BlankCase { "everything_grey", sheet(Content::Blank, kEverything, ifGray256, 3), true },
        BlankCase { "everything_black_and_white", sheet(Content::Blank, kEverything, ifBlackWhite, 4), true },
        BlankCase { "signature", sheet(Content::Signature, with(true, true)), false },
        BlankCase { "signature_black_and_white", sheet(Content::Signature, kEverything, ifBlackWhite, 5), false },
        BlankCase { "handwritten_line", sheet(Content::HandwrittenLine, with(true, true, true, true)), false },
        BlankCase { "text", sheet(Content::Text, with(false), ifGray256), false },
        BlankCase { "photograph", sheet(Content::Photograph, with(false)), false }),
    [](const ::testing::TestParamInfo<BlankCase> &info) { return std::string(info.param.name); });

TEST(BlankPage, StopsWhenAskedAndRefusesAnEmptyPage)
{
    const TDibGraphic page = cleanuptest::makePage(sheet(Content::Blank, with(false)));
    // The callback answers false once it is given 50 or more, and the call must then report
    // cancellation instead of a verdict.
    EXPECT_TRUE(DetectBlankPage(page, [](int p) { return p < 50; }).cancelled());
    EXPECT_EQ(DetectBlankPage(TDibGraphic()).kind(), FailureKind::Refused);
}

} // namespace
