/*
 * Checks that a page scanned on its side or upside down is found and turned upright. Each case
 * builds the same page twice from one spec, once with its quarter turns and once without, and
 * UprightPage must turn the first into the second, pixel for pixel. Pages without text must come
 * back unturned with a successful result, and the edit operation must stop when its callback says
 * so and still work when run again.
 */
#include "core/cleanup/orientation_detection.h"

#include "core/cleanup/cleanup_operations.h"

#include "cleanup_test_pages.h"

#include <gtest/gtest.h>

using cleanuptest::Content;
using cleanuptest::PageSpec;

namespace {

struct OrientationCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    PageSpec spec;
};

PageSpec turned(Content content, int quarterTurns, TImageFormat format = ifTrueColor, unsigned seed = 1)
{
    PageSpec spec;
    spec.content = content;
    spec.quarterTurns = quarterTurns;
    spec.format = format;
    spec.seed = seed;
    return spec;
}

// One engine for the whole suite, as a window keeps one.
TOrientationDetector &detector()
{
    static TOrientationDetector shared;
    return shared;
}

class OrientationCases : public ::testing::TestWithParam<OrientationCase>
{
};

// A page turned by whole quarters comes back exactly as it was printed.
TEST_P(OrientationCases, TurnsTheTextUpright)
{
    // A copy, because the quarter turns are reset below to build the expected page while the
    // parameter keeps the original count.
    PageSpec spec = GetParam().spec;
    const TDibGraphic scan = cleanuptest::makePage(spec);
    spec.quarterTurns = 0;
    const TDibGraphic upright = cleanuptest::makePage(spec);
    TDibGraphic out;
    const Result<TPageOrientation> orientation = UprightPage(detector(), scan, out);
    ASSERT_TRUE(orientation.ok()) << orientation.detail().toStdString();
    EXPECT_TRUE(orientation->found) << orientation->confidence;
    // The result is the clockwise turn still needed, not the one applied: a page turned by 1 needs
    // 3 more, and the modulo maps 4 - 0 back to 0.
    EXPECT_EQ(orientation->quarterTurns, (4 - GetParam().spec.quarterTurns) % 4) << orientation->confidence;
    EXPECT_EQ(out.image(), upright.image());
}

INSTANTIATE_TEST_SUITE_P(Pages, OrientationCases,
    ::testing::Values(OrientationCase { "upright", turned(Content::Text, 0) },
        OrientationCase { "quarter", turned(Content::Text, 1, ifGray256, 2) },
        OrientationCase { "half", turned(Content::TwoColumns, 2, ifTrueColor, 3) },
        OrientationCase { "three_quarters", turned(Content::Text, 3, ifBlackWhite, 4) },
        OrientationCase { "half_black_and_white", turned(Content::Text, 2, ifBlackWhite, 5) },
        OrientationCase { "quarter_columns", turned(Content::TwoColumns, 1, ifTrueColor, 6) }),
    [](const ::testing::TestParamInfo<OrientationCase> &info) { return std::string(info.param.name); });

TEST(Orientation, LeavesPagesWithoutTextAsTheyAre)
{
    for (const Content content : { Content::Photograph, Content::Blank, Content::Signature }) {
        // The page does lie on its side, yet without text there is nothing to tell it by, so the
        // output must equal the turned scan.
        PageSpec spec = turned(content, 1, ifTrueColor, 9);
        spec.dpi = 200;
        const TDibGraphic scan = cleanuptest::makePage(spec);
        TDibGraphic out;
        const Result<TPageOrientation> orientation = UprightPage(detector(), scan, out);
        ASSERT_TRUE(orientation.ok()) << orientation.detail().toStdString();
        EXPECT_FALSE(orientation->found) << int(content) << " confidence " << orientation->confidence;
        EXPECT_EQ(out.image(), scan.image()) << int(content);
    }
}

TEST(Orientation, RunsAsAnEditOperationThatCanBeStopped)
{
    const TDibGraphic scan = cleanuptest::makePage(turned(Content::Text, 3, ifGray256, 7));
    const TPageOperation upright = uprightOperation(std::make_shared<TOrientationDetector>());
    TDibGraphic out;
    // Agrees until the reported progress reaches 5, which cancels the run; the same operation
    // object is then run again without a callback.
    EXPECT_TRUE(upright(scan, out, [](int p) { return p < 5; }).cancelled());
    const Outcome done = upright(scan, out, {});
    EXPECT_TRUE(done.ok()) << done.detail().toStdString();
    // Three quarter turns laid the portrait sheet on its side, so standing it up swaps width and
    // height.
    EXPECT_EQ(out.Width(), scan.Height());
}

} // namespace
