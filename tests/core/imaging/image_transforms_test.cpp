/*
 * Runs the image transforms on small hand-made images and compares the resulting pixels, format,
 * palette and resolution with values worked out by hand. Most tests build a TTransformParams, pass
 * it with a source through the run helper to ApplyTransform, and read the result back as a flat
 * row-by-row list from values(). Brightness and contrast are also checked over a very large set of
 * colours against a second implementation in doubles, held in ReferenceLightness. Further tests
 * cover progress reports, cancelling, agreement between one and two threads, reuse of the
 * destination, errors thrown while rows are processed, and refused parameters. The thread count is
 * set through a global call, not passed in the parameters, so it carries over from one transform
 * to the next.
 */
#include "core/imaging/image_transforms.h"

#include "core/imaging/row_parallel.h"
#include "core/imaging/test_images.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using testimg::values;
using V = std::vector<unsigned>;

namespace {

// Entry 3 has three different channel values, so a result with two channels swapped would not
// compare equal.
const QList<QRgb> kPalette16 = { qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(10, 20, 30) };

// Every format, filled with the same 3 x 2 layout of pixel values 0..5 (bits for black and white).
std::vector<TDibGraphic> everyFormat3x2()
{
    // Black and white cannot hold 0..5, so its bits are a separate layout and the tests need
    // separate expected values for it.
    return {
        testimg::mono({ { 1, 0, 0 }, { 1, 1, 0 } }),
        testimg::bytes(ifGray16, { { 0, 1, 2 }, { 3, 4, 5 } }),
        testimg::bytes(ifGray256, { { 0, 1, 2 }, { 3, 4, 5 } }),
        testimg::bytes(ifColor16, { { 0, 1, 2 }, { 3, 4, 5 } }),
        testimg::bytes(ifColor256, { { 0, 1, 2 }, { 3, 4, 5 } }),
        testimg::rgb({ { 0, 1, 2 }, { 3, 4, 5 } }),
    };
}

// "ok", or the failure's kind and detail, for the checks' messages.
std::string describe(const Outcome &outcome)
{
    if (outcome.ok())
        return "ok";
    return std::string(failureKindName(outcome.kind())) + ": " + outcome.detail().toStdString();
}

// Starts from an empty destination. A failed transform is recorded with EXPECT, since gtest's
// ASSERT macros cannot be used in a function that returns a value; the caller then goes on with
// whatever dest holds.
TDibGraphic run(const TTransformParams &params, const TDibGraphic &source)
{
    TDibGraphic dest;
    const Outcome r = ApplyTransform(source, dest, params);
    EXPECT_TRUE(r.ok()) << describe(r);
    return dest;
}

// Sets the kind alone and leaves every other field at its default. Tests that depend on percent,
// factor or a size must set those themselves, while the Smooth case further down relies on the
// default strength.
TTransformParams kind(TTransformKind k)
{
    TTransformParams p;
    p.kind = k;
    return p;
}

} // namespace

TEST(ImageTransforms, QuarterTurnsAndMirrorsMovePixelsAndKeepFormatAndPalette)
{
    // A B C / D E F with values 0..5 (bits 1 0 0 / 1 1 0 for black and white).
    struct Case {
        // The field has the same name as the helper function, but inside the loop the call
        // kind(c.kind) still finds the function, because the field is reached only through c.
        TTransformKind kind;
        V expected;
        V expectedMono;
        int w, h;
    };
    // In a clockwise turn, output pixel (x, y) comes from source column y and row 1 - x. Output
    // (0, 0) is therefore source column 0, row 1, which is D = 3, and output (1, 0) is A = 0.
    const Case cases[] = {
        { TTransformKind::Rotate90, { 3, 0, 4, 1, 5, 2 }, { 1, 1, 1, 0, 0, 0 }, 2, 3 }, // D A / E B / F C
        { TTransformKind::Rotate270, { 2, 5, 1, 4, 0, 3 }, { 0, 0, 0, 1, 1, 1 }, 2, 3 }, // C F / B E / A D
        { TTransformKind::MirrorLeftRight, { 2, 1, 0, 5, 4, 3 }, { 0, 0, 1, 0, 1, 1 }, 3, 2 }, // C B A / F E D
        { TTransformKind::MirrorTopBottom, { 3, 4, 5, 0, 1, 2 }, { 1, 1, 0, 1, 0, 0 }, 3, 2 }, // D E F / A B C
    };
    for (const Case &c : cases) {
        // Each image is taken by value, so its resolution can be changed without touching the
        // list.
        for (TDibGraphic src : everyFormat3x2()) {
            // The two resolutions differ on purpose of the check below: with equal values a
            // missing swap of the axes would go unnoticed.
            src.setDotsPerInch(300, 150);
            const TDibGraphic out = run(kind(c.kind), src);
            const char *name = imageFormatName(src.ImageFormat());
            EXPECT_EQ(out.ImageFormat(), src.ImageFormat()) << name;
            EXPECT_EQ(out.palette(), src.palette()) << name;
            EXPECT_EQ(out.Width(), c.w) << name;
            EXPECT_EQ(out.Height(), c.h) << name;
            EXPECT_EQ(values(out), src.ImageFormat() == ifBlackWhite ? c.expectedMono : c.expected)
                << name << " kind " << int(c.kind);
            // The source is 3 wide and a quarter turn makes it 2 wide, so the width alone tells
            // whether the horizontal and vertical resolutions must have changed places.
            const bool turned = c.w != 3;
            EXPECT_EQ(out.XDotsPerInch(), turned ? 150 : 300) << name;
        }
    }
}

TEST(ImageTransforms, RotationAndMirrorEdgeCases)
{
    // Two turns clockwise equal two turns counter-clockwise, across the byte boundaries of 1 bit.
    for (TImageFormat f : { ifBlackWhite, ifGray16, ifColor256, ifTrueColor }) {
        // Neither side is a multiple of 8. At 1 bit per pixel a row of 37 ends 5 bits into its
        // fifth byte, and after a quarter turn a row of 11 ends 3 bits into its second.
        const TDibGraphic src = testimg::pattern(37, 11, f);
        TDibGraphic a = run(kind(TTransformKind::Rotate90), src);
        a = run(kind(TTransformKind::Rotate90), a);
        TDibGraphic b = run(kind(TTransformKind::Rotate270), src);
        b = run(kind(TTransformKind::Rotate270), b);
        EXPECT_EQ(values(a), values(b)) << imageFormatName(f);
        // A half turn must differ from the source. Without this check, a pattern that looks the
        // same both ways, or a rotation that did nothing, would pass all the comparisons here.
        EXPECT_NE(values(a), values(src)) << imageFormatName(f);
        // Four turns give the source back; two mirrors too.
        a = run(kind(TTransformKind::Rotate90), run(kind(TTransformKind::Rotate90), a));
        EXPECT_EQ(values(a), values(src)) << imageFormatName(f);
        const TDibGraphic m = run(kind(TTransformKind::MirrorLeftRight), src);
        EXPECT_EQ(values(run(kind(TTransformKind::MirrorLeftRight), m)), values(src)) << imageFormatName(f);
    }
    // A one-pixel-wide image is copied unchanged by the left-right mirror.
    const TDibGraphic column = testimg::rgb({ { 0x010203 }, { 0x040506 } });
    EXPECT_EQ(values(run(kind(TTransformKind::MirrorLeftRight), column)), (V { 0x010203, 0x040506 }));
}

TEST(ImageTransforms, BrightnessAndContrastWorkOnLightness)
{
    struct Case {
        unsigned in;
        int percent;
        // Selects the transform. For contrast rows only the sign of percent is used, to choose
        // between increase and decrease, and the factor is fixed at 5.
        bool contrast;
        unsigned expected;
    };
    // Worked through for (200,100,50) at +3 %: lightness is 250/510 = 0.490 and becomes 0.520,
    // saturation is 150/250 = 0.6, so the channel range becomes 0.232 to 0.808. Times 255 and
    // rounded, that gives 59 and 206; green, a third of the way up, gives 108.
    const Case cases[] = {
        { 0xFFFFFF, 3, false, 0xFFFFFF }, // white stays white going up
        { 0x000000, -3, false, 0x000000 }, // black stays black going down
        { 0x000000, 3, false, 0x080808 }, { 0xFFFFFF, -3, false, 0xF7F7F7 }, { 0x808080, 3, false, 0x888888 },
        { 0x808080, -3, false, 0x787878 }, { 0xFF0000, 3, false, 0xFF0F0F }, { 0xFF0000, -3, false, 0xF00000 },
        { 0xC86432, 3, false, 0xCE6C3B }, // (200,100,50) -> (206,108,59)
        { 0xC86432, -3, false, 0xBC5E2F }, // -> (188,94,47)
        { 0x0AC81E, 1, true, 0x09BC1C }, // increase: (10,200,30) -> (9,188,28)
        { 0x0AC81E, -1, true, 0x0BD420 }, // decrease: -> (11,212,32)
        { 0x404040, 1, true, 0x333333 }, // 64 -> 51
        { 0x404040, -1, true, 0x4D4D4D }, // 64 -> 77
        { 0xE6C8B4, 1, true, 0xEDD7C8 }, // (230,200,180) -> (237,215,200)
    };
    for (const Case &c : cases) {
        TTransformParams p;
        if (c.contrast) {
            p.kind = TTransformKind::Contrast;
            p.factor = 5;
            p.increase = c.percent > 0;
        } else {
            p.kind = TTransformKind::Brightness;
            p.percent = c.percent;
        }
        EXPECT_EQ(values(run(p, testimg::rgb({ { c.in } }))), V { c.expected }) << std::hex << c.in << " " << c.percent;
    }
    // Grey pixels follow the same rule; palette formats change their palette, not their pixels.
    TTransformParams up;
    up.kind = TTransformKind::Brightness;
    up.percent = 3;
    EXPECT_EQ(values(run(up, testimg::bytes(ifGray256, { { 128, 0, 255 } }))), (V { 136, 8, 255 }));
    // The palette has two entries given in the order grey, red, while the pixels are 1, 0.
    // Unchanged pixels together with a changed palette show that the indices were not treated as
    // brightness.
    const TDibGraphic pal = run(up, testimg::bytes(ifColor16, { { 1, 0 } }, { qRgb(128, 128, 128), qRgb(255, 0, 0) }));
    EXPECT_EQ(pal.ImageFormat(), ifColor16);
    EXPECT_EQ(values(pal), (V { 1, 0 }));
    EXPECT_EQ(pal.palette(), (QList<QRgb> { qRgb(136, 136, 136), qRgb(255, 15, 15) }));
}

// The hue-saturation-lightness formula of record, pixel by pixel in doubles: the transform must
// give exactly its bytes.
struct ReferenceLightness {
    // Indexed by the largest plus the smallest channel, which runs from 0 to 510. Lightness is
    // that sum divided by 510, so each possible lightness has exactly one entry.
    std::array<double, 511> lut {};

    // Tabulates the lightness curve f once. The clamp to 0..1 is what makes strong settings end in
    // black or white: +50 % on lightness 0.8 gives 1.0, not 1.3.
    explicit ReferenceLightness(const std::function<double(double)> &f)
    {
        for (int s = 0; s <= 510; ++s)
            lut[size_t(s)] = std::clamp(f(s / 510.0), 0.0, 1.0);
    }
    // Adding 0.5 before the cast rounds to the nearest byte, so 0.03 * 255 = 7.65 becomes 8.
    // Results outside 0..255 are held at the ends rather than wrapping in the cast to uchar.
    static uchar toByte(double v)
    {
        const int r = int(v * 255.0 + 0.5);
        return uchar(r < 0 ? 0 : (r > 255 ? 255 : r));
    }
    // Changes the colour in place. The extremes are copied to mx and mn first, and each channel is
    // read only for its own result, so overwriting r does not disturb g or b.
    void apply(uchar &r, uchar &g, uchar &b) const
    {
        const int mx = std::max({ r, g, b });
        const int mn = std::min({ r, g, b });
        const int sum = mx + mn;
        const double l2 = lut[size_t(sum)];
        // Grey has no hue or saturation and takes the new lightness directly. Returning here also
        // keeps d from being 0 in the division by d below.
        if (mx == mn) {
            r = g = b = toByte(l2);
            return;
        }
        const int d = mx - mn;
        // Saturation is the channel spread divided by the largest spread possible at this
        // lightness. Neither divisor can be 0: a sum of 0 means black and a sum of 510 means
        // white, and both are grey and have already returned. Pure red has d = 255 and sum = 255,
        // giving 1.0.
        const double s = sum <= 255 ? double(d) / sum : double(d) / (510 - sum);
        // q is the new value of the largest channel and p that of the smallest. The branch goes by
        // the new lightness l2, while s above was chosen by the old one, so a colour that crosses
        // the middle uses a different half for each step.
        const double q = l2 < 0.5 ? l2 * (1.0 + s) : l2 + s - l2 * s;
        const double p = 2.0 * l2 - q;
        // Scales distances above mn so that mn lands on p and mx on q. The middle channel keeps
        // its relative place between them, which keeps the hue.
        const double k = (q - p) / d;
        r = toByte(p + (r - mn) * k);
        g = toByte(p + (g - mn) * k);
        b = toByte(p + (b - mn) * k);
    }
};

// Any kind other than Brightness is treated as Contrast, so only those two may be passed in.
ReferenceLightness referenceFor(const TTransformParams &p)
{
    if (p.kind == TTransformKind::Brightness) {
        const double delta = p.percent / 100.0;
        return ReferenceLightness([delta](double l) { return l + delta; });
    }
    // Factor 5 gives k = 1, factor 0 leaves the lightness as it was, and factor 100 gives k = 20,
    // where the curve overshoots and the table's clamp takes effect. A decrease makes k negative.
    const double k = (p.increase ? 1.0 : -1.0) * p.factor / 5.0;
    // Moves the lightness by half of k times its distance to a sine curve that meets the straight
    // line at 0, 0.5 and 1, so those three points stay put. For 64 and k = 1: 0.251 lies above the
    // curve's 0.148, so it moves to 0.199, which is byte 51.
    return ReferenceLightness([k](double l) { return l + ((std::sin((l - 0.5) * M_PI) + 1.0) / 2.0 - l) * k * 0.5; });
}

// Every colour the transform can tell apart (each sorted triple of levels, in the six channel
// orders in turn) for the settings the window uses and the extremes; and a sample of colours
// for every other setting.
TEST(ImageTransforms, BrightnessAndContrastGiveExactlyTheFormulasBytes)
{
    std::vector<std::array<uchar, 3>> colours;
    for (int a = 0; a < 256; ++a)
        for (int b = a; b < 256; ++b)
            for (int c = b; c < 256; ++c) {
                static const int orders[6][3]
                    = { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };
                const uchar v[3] = { uchar(a), uchar(b), uchar(c) };
                // The size before the push is the index of the triple, so the channel order
                // advances by one each time. The second triple, 0 0 1, takes order 0 2 1 and is
                // stored as (0, 1, 0).
                const int *o = orders[colours.size() % 6];
                colours.push_back({ v[o[0]], v[o[1]], v[o[2]] });
            }
    ASSERT_EQ(colours.size(), 2829056u); // 258 x 257 x 256 / 6
    // Lays the list out in rows of 4096 pixels and rounds the height up. The full list needs 691
    // rows, and the 1280 places left over in the last one repeat the last colour, so no pixel is
    // left unset. The list must not be empty, because size() - 1 would wrap around.
    const auto imageOf = [](const std::vector<std::array<uchar, 3>> &list) {
        const int width = 4096;
        const int height = int((list.size() + width - 1) / width);
        TDibGraphic g(width, height, ifTrueColor, 300, 300);
        for (size_t i = 0; i < size_t(width) * height; ++i) {
            const std::array<uchar, 3> &c = list[std::min(i, list.size() - 1)];
            // Copies the three bytes in red, green, blue order, the same order in which the
            // comparison loop reads them back.
            std::memcpy(g.mutableImage().scanLine(int(i / width)) + 3 * (i % width), c.data(), 3);
        }
        return g;
    };
    std::vector<TTransformParams> settings;
    // These 6 settings and the 6 contrast settings after them must stay first in the list: the run
    // loop gives the full colour set to the first 12 entries by position.
    for (int percent : { -100, -50, -3, 3, 50, 100 }) {
        TTransformParams p;
        p.kind = TTransformKind::Brightness;
        p.percent = percent;
        settings.push_back(p);
    }
    for (int factor : { 0, 5, 100 })
        for (bool increase : { true, false }) {
            TTransformParams p;
            p.kind = TTransformKind::Contrast;
            p.factor = factor;
            p.increase = increase;
            settings.push_back(p);
        }
    std::vector<std::array<uchar, 3>> sample;
    // 97 leaves a remainder of 1 when divided by 6, so consecutive samples still go through all
    // six channel orders. The sample holds 29166 colours.
    for (size_t i = 0; i < colours.size(); i += 97)
        sample.push_back(colours[i]);
    for (int percent = -100; percent <= 100; ++percent) {
        TTransformParams p;
        p.kind = TTransformKind::Brightness;
        p.percent = percent;
        settings.push_back(p);
    }
    for (int factor = 0; factor <= 100; ++factor)
        for (bool increase : { true, false }) {
            TTransformParams p;
            p.kind = TTransformKind::Contrast;
            p.factor = factor;
            p.increase = increase;
            settings.push_back(p);
        }

    const TDibGraphic all = imageOf(colours);
    const TDibGraphic some = imageOf(sample);
    for (size_t n = 0; n < settings.size(); ++n) {
        const TTransformParams &p = settings[n];
        SCOPED_TRACE((p.kind == TTransformKind::Brightness ? "brightness " : "contrast ") + std::to_string(p.percent)
            + " " + std::to_string(p.factor) + (p.increase ? " up" : " down"));
        // The 12 matches the number of settings pushed before the full ranges. Adding one to that
        // first group without raising this limit would move its last setting to the small sample.
        const TDibGraphic &source = n < 12 ? all : some;
        const TDibGraphic out = run(p, source);
        const ReferenceLightness reference = referenceFor(p);
        // Counted afresh for each setting. Both loops stop at five wrong pixels, so a broken
        // formula gives a readable report instead of millions of lines.
        int wrong = 0;
        for (int y = 0; y < source.Height() && wrong < 5; ++y) {
            const uchar *in = source.image().constScanLine(y);
            const uchar *got = out.image().constScanLine(y);
            for (int x = 0; x < source.Width() && wrong < 5; ++x) {
                uchar r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
                reference.apply(r, g, b);
                if (got[3 * x] != r || got[3 * x + 1] != g || got[3 * x + 2] != b) {
                    ++wrong;
                    ADD_FAILURE() << "colour " << int(in[3 * x]) << "," << int(in[3 * x + 1]) << ","
                                  << int(in[3 * x + 2]) << " gave " << int(got[3 * x]) << "," << int(got[3 * x + 1])
                                  << "," << int(got[3 * x + 2]) << " instead of " << int(r) << "," << int(g) << ","
                                  << int(b);
                }
            }
        }
    }
}

TEST(ImageTransforms, NegativeInvertsPixelsOrPalette)
{
    EXPECT_EQ(values(run(kind(TTransformKind::Negative), testimg::rgb({ { 0x102030, 0xFF00FF } }))),
        (V { 0xEFDFCF, 0x00FF00 }));
    // Grey formats invert the stored value against their own maximum: 255 - 10 = 245 for 256 greys
    // and 15 - 3 = 12 for 16 greys.
    EXPECT_EQ(values(run(kind(TTransformKind::Negative), testimg::bytes(ifGray256, { { 0, 10, 255 } }))),
        (V { 255, 245, 0 }));
    EXPECT_EQ(
        values(run(kind(TTransformKind::Negative), testimg::bytes(ifGray16, { { 0, 3, 15 } }))), (V { 15, 12, 0 }));
    // Nine pixels reach one bit into a second byte, so the inversion is also checked past the byte
    // boundary.
    const TDibGraphic bw = testimg::mono({ { 1, 0, 1, 1, 0, 0, 1, 0, 1 } });
    const TDibGraphic nbw = run(kind(TTransformKind::Negative), bw);
    EXPECT_EQ(values(nbw), (V { 0, 1, 0, 0, 1, 1, 0, 1, 0 }));
    // For black and white the bits are flipped, so the palette must stay as it is: inverting both
    // would give back the same picture.
    EXPECT_EQ(nbw.palette(), bw.palette());

    const TDibGraphic c16 = testimg::bytes(ifColor16, { { 1, 3 } }, kPalette16);
    const TDibGraphic n16 = run(kind(TTransformKind::Negative), c16);
    // Colour palette images work the other way round: the indices stay and the entries are
    // inverted, (10,20,30) becoming (245,235,225).
    EXPECT_EQ(values(n16), (V { 1, 3 }));
    EXPECT_EQ(n16.palette(),
        (QList<QRgb> { qRgb(255, 255, 255), qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(245, 235, 225) }));
}

TEST(ImageTransforms, DespeckleRemovesIsolatedPixelsOfBlackAndWhiteImagesOnly)
{
    // An isolated 1 in 0s (centre-left), an isolated 0 in 1s (right block), a pair (kept), and a
    // lone pixel on the border (kept).
    const TDibGraphic bw = testimg::mono({
        { 0, 0, 0, 0, 1, 1, 1, 1 },
        { 0, 1, 0, 0, 1, 0, 1, 0 },
        { 0, 0, 0, 0, 1, 1, 1, 0 },
        { 1, 0, 1, 1, 0, 0, 0, 0 },
        { 0, 0, 0, 0, 0, 0, 0, 0 },
    });
    // Only two pixels change, both in the second row: column 1 goes to 0 and column 5 to 1,
    // because all eight neighbours of each have the opposite value. Touching pixels, as in the
    // pair in the fourth row, protect each other.
    EXPECT_EQ(values(run(kind(TTransformKind::Despeckle), bw)),
        (V {
            0, 0, 0, 0, 1, 1, 1, 1, //
            0, 0, 0, 0, 1, 1, 1, 0, //
            0, 0, 0, 0, 1, 1, 1, 0, //
            1, 0, 1, 1, 0, 0, 0, 0, //
            0, 0, 0, 0, 0, 0, 0, 0, //
        }));
    // Grey and colour images with the same "speckle" come back unchanged, format included.
    const TDibGraphic grey = testimg::bytes(ifGray256, { { 0, 0, 0 }, { 0, 255, 0 }, { 0, 0, 0 } });
    const TDibGraphic g = run(kind(TTransformKind::Despeckle), grey);
    EXPECT_EQ(g.ImageFormat(), ifGray256);
    EXPECT_EQ(values(g), values(grey));
    const TDibGraphic colour = testimg::rgb({ { 0, 0, 0 }, { 0, 0xFFFFFF, 0 }, { 0, 0, 0 } });
    EXPECT_EQ(values(run(kind(TTransformKind::Despeckle), colour)), values(colour));
}

TEST(ImageTransforms, ConvolutionsFollowTheirKernelsIntoTrueColour)
{
    // Grey source 1 2 3 / 4 50 6 / 7 8 9: the centre pixel tells the kernel, the border is copied.
    const TDibGraphic src = testimg::bytes(ifGray256, { { 1, 2, 3 }, { 4, 50, 6 }, { 7, 8, 9 } });
    struct Case {
        TTransformKind kind;
        unsigned centre;
    };
    // The neighbours 1, 2, 3, 4, 6, 7, 8, 9 add up to 40. SharpenMore thus weighs the centre 50 by
    // 12 and each neighbour by -1, and SharpenLess weighs the centre by 24. The 128 and 192 of the
    // emboss kinds are added to a sum in which the centre has no part.
    const Case cases[] = {
        { TTransformKind::SharpenMore, 140 }, // (600 - 40) / 4
        { TTransformKind::SharpenLess, 72 }, // (1200 - 40) / 16 = 72.5, integer division
        { TTransformKind::EmbossDark, 152 }, // -(1 + 4 + 3) + (7 + 16 + 9) + 128: first row is the row above
        { TTransformKind::EmbossLight, 198 }, // -2 + 8 + 192
        { TTransformKind::Smooth, 33 }, // strength 80: centre 20, divisor 32, 1060 / 32
    };
    for (const Case &c : cases) {
        const TDibGraphic out = run(kind(c.kind), src);
        EXPECT_EQ(out.ImageFormat(), ifTrueColor);
        // The result is true colour, so a grey level is repeated in all three channels: 140 is
        // expected as 0x8C8C8C.
        const auto grey = [](unsigned v) { return v << 16 | v << 8 | v; };
        EXPECT_EQ(
            values(out), (V { grey(1), grey(2), grey(3), grey(4), grey(c.centre), grey(6), grey(7), grey(8), grey(9) }))
            << int(c.kind);
    }
    // Emboss light on a uniform colour: 192 grey inside a 1-pixel border of the source colour.
    TDibGraphic uniform(5, 4, ifTrueColor);
    uniform.mutableImage().fill(QColor(0x33, 0x66, 0x99));
    // The emboss weights cancel out on a uniform area, which leaves just the added 192, or 0xC0,
    // in each channel.
    const V out = values(run(kind(TTransformKind::EmbossLight), uniform));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool border = x == 0 || y == 0 || x == 4 || y == 3;
            EXPECT_EQ(out[size_t(y * 5 + x)], border ? 0x336699u : 0xC0C0C0u) << x << "," << y;
        }
    // Clamping: negative sums give 0, large ones 255.
    EXPECT_EQ(values(run(kind(TTransformKind::SharpenMore),
                  testimg::bytes(ifGray256, { { 40, 40, 40 }, { 40, 0, 40 }, { 40, 40, 40 } })))[4],
        0u);
    // 12 * 200 / 4 = 600 in each channel, held at 255.
    EXPECT_EQ(values(run(kind(TTransformKind::SharpenMore),
                  testimg::bytes(ifGray256, { { 0, 0, 0 }, { 0, 200, 0 }, { 0, 0, 0 } })))[4],
        0xFFFFFFu);
    // Images of 2 pixels or fewer in either direction are copied unchanged.
    const TDibGraphic thin = testimg::bytes(ifColor16, { { 1, 2, 3, 0 }, { 0, 1, 2, 3 } }, kPalette16);
    for (TTransformKind k : { TTransformKind::SharpenMore, TTransformKind::Smooth, TTransformKind::EmbossDark }) {
        const TDibGraphic o = run(kind(k), thin);
        EXPECT_EQ(o.ImageFormat(), ifColor16);
        EXPECT_EQ(values(o), values(thin));
    }
    // Palette sources are looked up before the kernel runs.
    const TDibGraphic pal = testimg::bytes(ifColor16, { { 3, 3, 3 }, { 3, 3, 3 }, { 3, 3, 3 } }, kPalette16);
    // A uniform area passes through unchanged, (24 - 8) / 16 = 1 times the colour, so the centre
    // must be palette entry 3, (10,20,30). Running the kernel on the indices would have given 3.
    EXPECT_EQ(values(run(kind(TTransformKind::SharpenLess), pal))[4], 0x0A141Eu);
}

TEST(ImageTransforms, SmoothKernelFollowsStrength)
{
    // In both strengths checked the divisor is the centre weight plus 12, the sum of the
    // neighbours: 20 + 12 = 32 and 40 + 12 = 52. With that sum a uniform area keeps its level, and
    // a lower centre weight means more smoothing.
    const TConvolutionKernel k = smoothKernel(80);
    EXPECT_EQ(k.weights[4], 20);
    EXPECT_EQ(k.divisor, 32);
    EXPECT_EQ(smoothKernel(0).weights[4], 40);
    EXPECT_EQ(smoothKernel(0).divisor, 52);
    int neighbours = 0;
    for (int i = 0; i < 9; ++i)
        neighbours += i == 4 ? 0 : k.weights[i];
    EXPECT_EQ(neighbours, 12);
}

TEST(ImageTransforms, GreyLevelsUseThousandthWeightsIntoTwoHundredFiftySixGreys)
{
    const TDibGraphic out
        = run(kind(TTransformKind::GreyLevels), testimg::rgb({ { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF } }));
    EXPECT_EQ(out.ImageFormat(), ifGray256);
    // The weights are 299, 587 and 114 thousandths, and the division drops the fraction: 255 * 587
    // / 1000 = 149.685 gives 149, not 150. They add up to 1000, so white stays exactly 255.
    EXPECT_EQ(values(out), (V { 76, 149, 29, 255 }));
    EXPECT_EQ(values(run(kind(TTransformKind::GreyLevels), testimg::bytes(ifColor16, { { 1, 3 } }, kPalette16))),
        (V { 76, 18 })); // (2990 + 11740 + 3420) / 1000
    EXPECT_EQ(values(run(kind(TTransformKind::GreyLevels), testimg::mono({ { 0, 1 } }))), (V { 0, 255 }));
}

TEST(ImageTransforms, ResizeIsBilinearAndKeepsTheFormat)
{
    TTransformParams p = kind(TTransformKind::Resize);
    p.width = 2;
    p.height = 1;
    // Halving: taps 1 3 3 1 / 8, edges repeated.
    EXPECT_EQ(values(run(p, testimg::bytes(ifGray256, { { 0, 96, 200, 40 } }))), (V { 61, 107 }));
    p.width = 4;
    // The output centres fall at -0.25, 0.25, 0.75 and 1.25 in source pixels. The outer two lie
    // beyond the source centres and take the edge value, the inner two mix 3 to 1. The height is
    // still 1 from the step above.
    EXPECT_EQ(values(run(p, testimg::bytes(ifGray256, { { 0, 100 } }))), (V { 0, 25, 75, 100 }));
    const TDibGraphic rgb = run(p, testimg::rgb({ { 0x000064, 0x640000 } }));
    EXPECT_EQ(values(rgb), (V { 0x000064, 0x19004B, 0x4B0019, 0x640000 }));

    // Palette and 1-bit images keep their format, palette and uniform colour.
    p.width = 5;
    p.height = 3;
    const TDibGraphic pal = run(p, testimg::bytes(ifColor16, { { 1, 1 }, { 1, 1 } }, kPalette16));
    EXPECT_EQ(pal.ImageFormat(), ifColor16);
    EXPECT_EQ(pal.palette(), kPalette16);
    EXPECT_EQ(values(pal), V(15, 1));
    const TDibGraphic bw = run(p, testimg::mono({ { 1, 1, 0, 0 }, { 1, 1, 0, 0 } }));
    EXPECT_EQ(bw.ImageFormat(), ifBlackWhite);
    // The middle output column has its centre at 2.5 * 4/5 = 2.0, exactly on the border between
    // the 1s and the 0s, and the expected value there is 1.
    EXPECT_EQ(values(bw), (V { 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0 }));
}

TEST(ImageTransforms, ProgressIsMonotoneCancelStopsAndThreadsAgree)
{
    const TDibGraphic src = testimg::pattern(700, 500);
    const TTransformKind kinds[] = { TTransformKind::Rotate90, TTransformKind::Rotate270,
        TTransformKind::MirrorLeftRight, TTransformKind::MirrorTopBottom, TTransformKind::Brightness,
        TTransformKind::Contrast, TTransformKind::Negative, TTransformKind::SharpenMore, TTransformKind::Smooth,
        TTransformKind::GreyLevels, TTransformKind::Resize };
    for (TTransformKind k : kinds) {
        // All kinds get the same settings: percent matters to Brightness and the size to Resize,
        // whose own defaults are not relied on here.
        TTransformParams p = kind(k);
        p.percent = 3;
        p.width = 350;
        p.height = 250;
        std::vector<int> seen;
        TDibGraphic one, two;
        setTransformThreads(1);
        // The callback adds to a plain vector without a lock, so reports have to arrive one at a
        // time. Returning true lets the work go on.
        ASSERT_TRUE(ApplyTransform(src, one, p, [&](int v) {
            seen.push_back(v);
            return true;
        }).ok());
        ASSERT_GE(seen.size(), 3u) << int(k);
        EXPECT_EQ(seen.front(), 0);
        EXPECT_EQ(seen.back(), 100);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        setTransformThreads(2);
        ASSERT_TRUE(ApplyTransform(src, two, p).ok());
        // Compares the pixels from one thread with those from two, which would differ if rows near
        // the split between threads were skipped or read after being overwritten.
        EXPECT_EQ(values(one), values(two)) << int(k);

        // The first report at or past 20 % cancels; nothing is reported after it.
        std::vector<int> untilCancel;
        TDibGraphic cancelled;
        // The thread count is still 2 here, so the cancel has to stop both threads and not just
        // the one that made the report.
        const Outcome stopped = ApplyTransform(src, cancelled, p, [&](int v) {
            untilCancel.push_back(v);
            return v < 20;
        });
        EXPECT_TRUE(stopped.cancelled()) << int(k) << " " << describe(stopped);
        ASSERT_FALSE(untilCancel.empty());
        EXPECT_GE(untilCancel.back(), 20);
        // The report that returned false is itself at or past 20, so a count of exactly 1 means
        // that none followed it.
        EXPECT_EQ(std::count_if(untilCancel.begin(), untilCancel.end(), [](int v) { return v >= 20; }), 1)
            << "progress after cancel, kind " << int(k);
    }
}

TEST(ImageTransforms, DestinationBufferIsReusedAndSourceMayBeTheDestination)
{
    const TDibGraphic src = testimg::pattern(64, 48);
    // Size and format already match what Negative will produce from this source, which is the
    // condition under which the buffer is expected to be kept.
    TDibGraphic dest(64, 48, ifTrueColor);
    // Read through constBits because the non-const bits() of a QImage may detach and copy shared
    // data, which would itself change the address being compared.
    const uchar *buffer = dest.image().constBits();
    ASSERT_TRUE(ApplyTransform(src, dest, kind(TTransformKind::Negative)).ok());
    EXPECT_EQ(dest.image().constBits(), buffer);

    TDibGraphic self = testimg::pattern(5, 3);
    // Holds the pixel values and not a second image, so it shares no storage with the image that
    // is about to be overwritten.
    const V before = values(self);
    ASSERT_TRUE(ApplyTransform(self, self, kind(TTransformKind::MirrorLeftRight)).ok());
    ASSERT_TRUE(ApplyTransform(self, self, kind(TTransformKind::MirrorLeftRight)).ok());
    EXPECT_EQ(values(self), before);
}

TEST(ImageTransforms, AnErrorOnAHelperThreadIsReportedNotFatal)
{
    // An out-of-memory exception is reported with a fixed message, while any other standard
    // exception passes on its own text as the detail.
    const struct {
        const char *name;
        std::function<void()> fault;
        FailureKind kind;
        const char *detail;
    } cases[] = {
        { "memory", [] { throw std::bad_alloc(); }, FailureKind::OutOfMemory,
            "Mémoire insuffisante pour traiter l'image." },
        { "other", [] { throw std::runtime_error("ligne illisible"); }, FailureKind::Internal, "ligne illisible" },
    };
    for (const auto &c : cases) {
        for (int threads : { 1, 2 }) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(threads));
            const TImageProgress none;
            ProgressTicker ticker(none);
            // Atomic because blocks of rows may run on two threads at once.
            std::atomic<int> rowsRun { 0 };
            const Outcome outcome = rowparallel::runGuarded(2000, 1000, threads, ticker, [&](int first, int end) {
                // Exactly the block that holds row 1500 throws, however the rows are divided. It
                // throws before adding its rows to the count, so the total must end below 2000.
                if (first <= 1500 && 1500 < end)
                    c.fault();
                rowsRun += end - first;
            });
            ASSERT_FALSE(outcome.ok());
            EXPECT_EQ(outcome.kind(), c.kind) << describe(outcome);
            EXPECT_EQ(outcome.detail(), QString::fromUtf8(c.detail));
            EXPECT_LT(rowsRun.load(), 2000);
        }
    }
}

TEST(ImageTransforms, BadParametersAndEmptySourcesFailWithTheirKind)
{
    // One valid pixel, so in the cases that use it only the parameter can be the cause of the
    // refusal.
    const TDibGraphic pixel = testimg::rgb({ { 0 } });
    TTransformParams brightness = kind(TTransformKind::Brightness);
    // One step past the highest percentage covered by the formula test, just as the factor -1
    // below is one step under the lowest.
    brightness.percent = 101;
    TTransformParams contrast = kind(TTransformKind::Contrast);
    contrast.factor = -1;
    TTransformParams resize = kind(TTransformKind::Resize);
    resize.width = 0;
    resize.height = 4;
    const TConvolutionKernel noDivisor = { { 0, 0, 0, 0, 1, 0, 0, 0, 0 }, 0, 0 };
    // The first six cases pair a usable source with a bad request and expect Unsupported. The last
    // four pair an empty source with a valid request and expect Internal.
    const struct {
        const char *name;
        std::function<Outcome(TDibGraphic &dest)> transform;
        FailureKind kind;
    } cases[] = {
        { "half turn", [&](TDibGraphic &d) { return RotateImage(pixel, d, 180); }, FailureKind::Unsupported },
        { "brightness 101 %", [&](TDibGraphic &d) { return ApplyTransform(pixel, d, brightness); },
            FailureKind::Unsupported },
        { "contrast factor -1", [&](TDibGraphic &d) { return ApplyTransform(pixel, d, contrast); },
            FailureKind::Unsupported },
        { "resize to 0 x 4", [&](TDibGraphic &d) { return ApplyTransform(pixel, d, resize); },
            FailureKind::Unsupported },
        { "divisor 0", [&](TDibGraphic &d) { return ConvolveImage(pixel, d, noDivisor); }, FailureKind::Unsupported },
        { "unknown kind", [&](TDibGraphic &d) { return ApplyTransform(pixel, d, kind(TTransformKind::Count)); },
            FailureKind::Unsupported },
        { "empty rotated", [](TDibGraphic &d) { return RotateImage(TDibGraphic(), d, 90); }, FailureKind::Internal },
        { "empty brightened", [](TDibGraphic &d) { return ChangeBrightness(TDibGraphic(), d, 3); },
            FailureKind::Internal },
        { "empty despeckled", [](TDibGraphic &d) { return DespeckleImage(TDibGraphic(), d); }, FailureKind::Internal },
        { "empty resized", [](TDibGraphic &d) { return ResizeImage(TDibGraphic(), d, 2, 2); }, FailureKind::Internal },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TDibGraphic dest;
        const Outcome outcome = c.transform(dest);
        // The checks that follow only make sense for a failure, so a transform that wrongly
        // succeeds ends the whole test here, not just this case.
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.kind(), c.kind) << describe(outcome);
        EXPECT_EQ(outcome.legacyResult(), xxresERROR);
        EXPECT_FALSE(outcome.detail().isEmpty());
    }
}

TEST(ImageTransforms, EveryTransformTakesEveryFormatAndGivesTheExpectedFormat)
{
    const TImageFormat formats[] = { ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor };
    // Every kind keeps the source's format, but for these; a kind added to the enumeration is
    // taken in here without being listed.
    const TTransformKind trueColour[] = { TTransformKind::SharpenMore, TTransformKind::SharpenLess,
        TTransformKind::EmbossDark, TTransformKind::EmbossLight, TTransformKind::Smooth };
    const TTransformKind grey[] = { TTransformKind::GreyLevels };
    // Takes the array by reference, so its length is kept and one lambda serves both lists.
    const auto among = [](TTransformKind k, const auto &kinds) {
        return std::find(std::begin(kinds), std::end(kinds), k) != std::end(kinds);
    };
    // Relies on the kinds being numbered from 0 without gaps and on Count coming last. A new kind
    // that changes the format must be added to one of the two lists above, or its result is
    // expected in the source's format.
    for (int k = 0; k < int(TTransformKind::Count); ++k) {
        const TTransformKind kindOf = TTransformKind(k);
        for (TImageFormat f : formats) {
            TTransformParams p = kind(kindOf);
            p.percent = -3;
            p.width = 9;
            p.height = 4;
            TDibGraphic src = testimg::pattern(17, 6, f);
            // Equal in both directions, so the resolution check below holds for the quarter turns
            // too.
            src.setDotsPerInch(200, 200);
            TDibGraphic out;
            const Outcome done = ApplyTransform(src, out, p);
            ASSERT_TRUE(done.ok()) << k << " " << imageFormatName(f) << " " << describe(done);
            const TImageFormat expected
                = among(kindOf, trueColour) ? ifTrueColor : (among(kindOf, grey) ? ifGray256 : f);
            EXPECT_EQ(out.ImageFormat(), expected) << k << " " << imageFormatName(f);
            // The held pixels agree with the declared format (a 16-entry format has at most 16 entries).
            EXPECT_EQ(TDibGraphic::fromImage(out.image()).ImageFormat(), expected) << k << " " << imageFormatName(f);
            EXPECT_EQ(out.XDotsPerInch(), 200);
            // Resize gives 9 * 4 = 36 pixels. The others keep 17 * 6 = 102, and comparing the
            // product lets turned images of 6 x 17 pass as well.
            const int pixels = kindOf == TTransformKind::Resize ? 36 : 102;
            EXPECT_EQ(out.Width() * out.Height(), pixels) << k << " " << imageFormatName(f);
        }
    }
}
