/*
 * Checks that an edited page can be undone and redone without loss, at three levels. Snapshots
 * must give back the same pixels, palette and resolution; a step must undo by its inverse
 * operation or by its snapshot; and the history must keep its steps in order, know which state is
 * clean and stay under its caps. The snapshot and step tests run on generated noise pages, while
 * the history tests use tiny steps that carry a number, so that the step on top can be told
 * without a real edit.
 */
#include "core/imaging/edit_history.h"

#include "core/imaging/image_transforms.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A page of `format` whose pixels are noise over runs of white, with a palette for the indexed
// formats and an odd resolution: all of it must come back.
TDibGraphic noisyPage(TImageFormat format, int width, int height)
{
    TDibGraphic g(width, height, format, 301, 599);
    // A fixed seed: the same format and size give the same page on every run, so a failure can be
    // repeated.
    std::mt19937 random(int(format) * 1000 + width);
    QImage &image = g.mutableImage();
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        const int bytes = int(image.bytesPerLine());
        // Bands of seven rows, one of noise then two of white: rows 0 to 6 are noise, 7 to 20
        // white, 21 to 27 noise again. The white leaves something to compress, the noise shows any
        // misplaced byte.
        for (int x = 0; x < bytes; ++x)
            line[x] = (y / 7) % 3 == 0 ? uchar(random()) : 0xff;
    }
    if (format == ifGray16 || format == ifColor16) {
        // Indices must stay inside the 16-entry palette.
        for (int y = 0; y < height; ++y) {
            // These formats take one byte a pixel here, so the mask keeps each index within 0 to
            // 15; white's 0xff becomes 15.
            uchar *line = image.scanLine(y);
            for (int x = 0; x < width; ++x)
                line[x] &= 0x0f;
        }
    }
    return g;
}

void expectSamePage(const TDibGraphic &actual, const TDibGraphic &expected)
{
    EXPECT_EQ(actual.Width(), expected.Width());
    EXPECT_EQ(actual.Height(), expected.Height());
    EXPECT_EQ(actual.ImageFormat(), expected.ImageFormat());
    EXPECT_EQ(actual.XDotsPerInch(), expected.XDotsPerInch());
    EXPECT_EQ(actual.YDotsPerInch(), expected.YDotsPerInch());
    EXPECT_EQ(actual.palette(), expected.palette());
    EXPECT_TRUE(actual.image() == expected.image()) << "pixels differ";
}

// The parameters are captured by value, since the operation outlives this call.
TPageOperation transform(TTransformKind kind)
{
    TTransformParams p;
    p.kind = kind;
    return [p](const TDibGraphic &s, TDibGraphic &d, const TImageProgress &progress) {
        return ApplyTransform(s, d, p, progress);
    };
}

// A step whose snapshot is `bytes` large, recognisable by `id` (read back through its redo).
TEditStep stepOf(int id, int side = 8)
{
    TEditStep step;
    step.redo = [id](const TDibGraphic &, TDibGraphic &d, const TImageProgress &) -> Outcome {
        // The number travels as the width of the page made, one row high; the source is ignored,
        // which lets idOf pass a null page.
        d = TDibGraphic(id, 1, ifGray256);
        return {};
    };
    // One byte a pixel, so a side of 100 makes a snapshot of 10 000 bytes.
    step.before = std::make_shared<TPageSnapshot>(TPageSnapshot::keep(TDibGraphic(side, side, ifGray256)));
    return step;
}

int idOf(const TEditStep &step)
{
    TDibGraphic out;
    EXPECT_TRUE(step.redoInto(TDibGraphic(), out, {}).ok());
    return out.Width();
}

} // namespace

TEST(PageSnapshot, LargePagesOfEveryFormatComeBackIdenticalAndSmaller)
{
    for (TImageFormat format : { ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor }) {
        SCOPED_TRACE(imageFormatName(format));
        // Black and white packs eight pixels in a byte and needs a wider page to reach the size
        // limit. Both widths are odd, so lines end in a partly used byte or in padding.
        const int width = format == ifBlackWhite ? 9001 : 1501;
        const TDibGraphic page = noisyPage(format, width, 1200);
        // Below this limit the page would be held as it is, and the checks on compression would
        // mean nothing.
        ASSERT_GE(page.image().sizeInBytes(), TPageSnapshot::RawLimit);
        std::vector<int> steps;
        const auto snapshot = TPageSnapshot::capture(page, [&](int p) {
            steps.push_back(p);
            return true;
        });
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_TRUE(snapshot->compressed());
        EXPECT_LT(snapshot->bytes(), page.image().sizeInBytes());
        EXPECT_EQ(steps.back(), 100);

        // Into an empty image, a shared one of another size and format, and one that fits.
        TDibGraphic shared = noisyPage(ifTrueColor, 30, 20);
        // A second holder of the same pixels: restoring into `shared` has to give it a buffer of
        // its own.
        const TDibGraphic holder = shared;
        TDibGraphic fits(page.Width(), page.Height(), format);
        TDibGraphic empty;
        for (TDibGraphic *dest : { &empty, &shared, &fits }) {
            ASSERT_TRUE(snapshot->restore(*dest).ok());
            expectSamePage(*dest, page);
        }
        EXPECT_EQ(holder.Width(), 30) << "a shared buffer is never written";
    }
}

TEST(PageSnapshot, SmallPagesAreHeldAsTheyAreAndCancelsStop)
{
    const TDibGraphic small = noisyPage(ifTrueColor, 40, 30);
    const auto kept = TPageSnapshot::capture(small);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->compressed());
    TDibGraphic back;
    ASSERT_TRUE(kept->restore(back).ok());
    // Holding a small page costs no copy, as the snapshot and the restored page share its pixels.
    EXPECT_TRUE(back.sharesPixelsWith(small));

    const TDibGraphic large = noisyPage(ifTrueColor, 2000, 1000);
    // The callback returns false once progress reaches 30, which stops the work. A stopped capture
    // gives no snapshot at all, a stopped restore an outcome marked as cancelled.
    EXPECT_FALSE(TPageSnapshot::capture(large, [](int p) { return p < 30; }).has_value());
    const auto snapshot = TPageSnapshot::capture(large);
    ASSERT_TRUE(snapshot.has_value());
    TDibGraphic dest;
    EXPECT_TRUE(snapshot->restore(dest, [](int p) { return p < 30; }).cancelled());
}

TEST(EditStep, TurnsUndoByTheirInverseAndFiltersByTheirSnapshot)
{
    const TDibGraphic page = noisyPage(ifTrueColor, 700, 600);
    struct Case {
        TTransformKind kind;
        // Empty for operations that lose information and can only be undone from a snapshot of the
        // page before.
        std::optional<TTransformKind> inverse;
    };
    const Case cases[] = {
        { TTransformKind::Rotate90, TTransformKind::Rotate270 },
        { TTransformKind::Rotate270, TTransformKind::Rotate90 },
        { TTransformKind::MirrorLeftRight, TTransformKind::MirrorLeftRight },
        { TTransformKind::MirrorTopBottom, TTransformKind::MirrorTopBottom },
        { TTransformKind::SharpenMore, std::nullopt },
        { TTransformKind::GreyLevels, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        TEditStep step;
        step.redo = transform(c.kind);
        if (c.inverse)
            step.inverse = transform(*c.inverse);
        else
            step.before = std::make_shared<TPageSnapshot>(*TPageSnapshot::capture(page));
        // A step with an inverse holds no pixels and so counts for nothing against the memory cap
        // of a history.
        EXPECT_EQ(step.bytes() == 0, c.inverse.has_value());
        TDibGraphic edited;
        ASSERT_TRUE(step.redoInto(page, edited, {}).ok());
        TDibGraphic undone;
        ASSERT_TRUE(step.undoInto(edited, undone, {}).ok());
        expectSamePage(undone, page);
        TDibGraphic redone;
        // Redone from the undone page, not from the original, as happens when a user goes back and
        // forth.
        ASSERT_TRUE(step.redoInto(undone, redone, {}).ok());
        expectSamePage(redone, edited);

        // Stopped through the progress callback, either way.
        const auto stop = [](int p) { return p < 10; };
        TDibGraphic stopped;
        EXPECT_TRUE(step.redoInto(page, stopped, stop).cancelled());
        EXPECT_TRUE(step.undoInto(edited, stopped, stop).cancelled());
    }
    // A step with nothing to run is a fault of its maker.
    TEditStep empty;
    // Neither an operation nor a snapshot is set, so both directions must fail with a reason
    // instead of giving a page.
    TDibGraphic out;
    const Outcome undone = empty.undoInto(page, out, {});
    ASSERT_FALSE(undone.ok());
    EXPECT_EQ(undone.kind(), FailureKind::Internal);
    EXPECT_FALSE(undone.detail().isEmpty());
    const Outcome redone = empty.redoInto(page, out, {});
    ASSERT_FALSE(redone.ok());
    EXPECT_EQ(redone.kind(), FailureKind::Internal);
    EXPECT_FALSE(redone.detail().isEmpty());
}

TEST(EditHistory, UndoRedoAndANewEditDropsTheUndoneSteps)
{
    TEditHistory h;
    EXPECT_FALSE(h.canUndo());
    EXPECT_FALSE(h.canRedo());
    for (int id = 1; id <= 3; ++id)
        h.record(stepOf(id));
    EXPECT_EQ(idOf(h.undoStep()), 3);
    h.stepBack();
    h.stepBack();
    // Steps 1, 2 and 3 were recorded and two undone: 1 is left to undo, 2 and 3 to redo, with 2
    // first because it was undone last.
    EXPECT_EQ(h.undoCount(), 1);
    EXPECT_EQ(h.redoCount(), 2);
    EXPECT_EQ(idOf(h.redoStep()), 2);
    h.stepForward();
    EXPECT_EQ(idOf(h.undoStep()), 2);
    EXPECT_EQ(idOf(h.redoStep()), 3);

    const qint64 oneStep = stepOf(0).bytes();
    h.record(stepOf(4));
    EXPECT_FALSE(h.canRedo()) << "a new edit clears the redo list";
    EXPECT_EQ(h.undoCount(), 3);
    EXPECT_EQ(idOf(h.undoStep()), 4);
    // Steps 1, 2 and 4 remain; the bytes of the dropped step 3 are no longer counted.
    EXPECT_EQ(h.bytes(), 3 * oneStep);
}

TEST(EditHistory, TheCleanPointFollowsTheStateWritten)
{
    TEditHistory h;
    EXPECT_TRUE(h.isClean()) << "an opened page is clean";
    h.record(stepOf(1));
    EXPECT_FALSE(h.isClean());
    h.stepBack();
    EXPECT_TRUE(h.isClean()) << "undoing back to the state opened";
    h.stepForward();
    // The clean point moves from the origin to the state after step 1, so the second step back
    // below leaves it.
    h.markClean();
    h.record(stepOf(2));
    h.stepBack();
    EXPECT_TRUE(h.isClean());
    h.stepBack();
    EXPECT_FALSE(h.isClean());
    // Recording here drops step 1, and the clean state with it. Step 3 then stands at the same
    // depth as step 1 did, so comparing depths alone would wrongly call the page clean.
    h.record(stepOf(3));
    EXPECT_FALSE(h.isClean());
    h.stepBack();
    EXPECT_FALSE(h.isClean()) << "the state written was on the dropped branch";

    TEditHistory never;
    // No state is clean from here on, not even the origin; only marking one or clearing the
    // history brings a clean state back.
    never.forgetClean();
    EXPECT_FALSE(never.isClean());
    never.record(stepOf(1));
    never.stepBack();
    EXPECT_FALSE(never.isClean()) << "a page never written stays modified";
    never.clear();
    EXPECT_TRUE(never.isClean());
}

TEST(EditHistory, TheCapDropsTheOldestSteps)
{
    // By count: 10 steps kept, the first two dropped; the clean point at the origin goes with them.
    TEditHistory byCount;
    for (int id = 1; id <= 12; ++id)
        byCount.record(stepOf(id));
    EXPECT_EQ(byCount.undoCount(), 10);
    // Ten steps back reach the state after step 2, not the page first opened, which is why the
    // history is not clean there.
    for (int i = 0; i < 10; ++i)
        byCount.stepBack();
    EXPECT_FALSE(byCount.canUndo());
    EXPECT_EQ(idOf(byCount.redoStep()), 3);
    EXPECT_FALSE(byCount.isClean());

    // By memory: steps of 10 000 bytes under a 25 000-byte cap keep the two newest.
    TEditHistory byBytes(10, 25000);
    for (int id = 1; id <= 4; ++id)
        byBytes.record(stepOf(id, 100));
    // Two steps take 20 000 bytes; a third would make 30 000, so step 1 goes when 3 comes, and
    // step 2 when 4 comes.
    EXPECT_EQ(byBytes.undoCount(), 2);
    EXPECT_EQ(byBytes.bytes(), 20000);
    EXPECT_EQ(idOf(byBytes.undoStep()), 4);
    byBytes.stepBack();
    EXPECT_EQ(idOf(byBytes.undoStep()), 3);

    // A step larger than the whole cap cannot be kept.
    byBytes.record(stepOf(5, 200));
    EXPECT_FALSE(byBytes.canUndo());
    EXPECT_FALSE(byBytes.canRedo());
    EXPECT_EQ(byBytes.bytes(), 0);
}
