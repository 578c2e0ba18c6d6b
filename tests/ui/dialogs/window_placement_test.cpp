/*
 * Checks the conversion between a window placement and its stored text, with no window or settings
 * involved. The short layout writes four numbers, or a dash for a maximised window; the layout
 * with state writes a fifth number, 0 or 1. The first test writes texts and reads them back, and
 * the second feeds a table of good and broken texts to the reader and compares each flag it sets.
 */
#include "ui/dialogs/window_placement.h"

#include <gtest/gtest.h>

namespace {

// Builds a placement as the reader returns it for a text with all its numbers. The complete flag
// is set too, so that the round trips compare like with like.
WindowPlacement placement(QRect geometry, bool maximized)
{
    WindowPlacement p;
    p.geometry = geometry;
    p.maximized = maximized;
    p.complete = true;
    return p;
}

} // namespace

TEST(WindowPlacement, TextOfBothLayouts)
{
    using Layout = WindowPlacement::Layout;
    const WindowPlacement normal = placement(QRect(100, 80, 600, 400), false);
    const WindowPlacement maximized = placement(QRect(100, 80, 600, 400), true);
    EXPECT_EQ(normal.toText(Layout::Short), QStringLiteral("100*80*400*600"));
    // The short layout drops the geometry of a maximised window, so this text cannot be turned
    // back into the same placement.
    EXPECT_EQ(maximized.toText(Layout::Short), QStringLiteral("-"));
    EXPECT_EQ(normal.toText(Layout::WithState), QStringLiteral("100*80*400*600*0"));
    EXPECT_EQ(maximized.toText(Layout::WithState), QStringLiteral("100*80*400*600*1"));

    // The third placement has a negative left, a top of 0 and a height of 64, which the dialog
    // rules would refuse: the conversion carries numbers and leaves the bounds to others.
    for (const WindowPlacement &p : { normal, maximized, placement(QRect(-7, 0, 65, 64), false) }) {
        EXPECT_EQ(WindowPlacement::fromText(p.toText(Layout::WithState)), p);
        if (!p.maximized) {
            EXPECT_EQ(WindowPlacement::fromText(p.toText(Layout::Short)), p);
        }
    }
}

TEST(WindowPlacement, ReadsEveryStoredText)
{
    // The flag complete says that the fields of the text were readable, and whole adds that the
    // size is usable. "10*10*63*600" is complete but not whole because of its height of 63, and
    // "1*2*400*600*x" is not complete although its four numbers are good, as its state is no
    // number.
    struct Case {
        const char *text;
        QRect geometry;
        bool maximized;
        bool complete;
        bool whole;
    };
    // -1 stands for a field that is missing or no number. Height is read before width, so "1*2*3"
    // yields height 3 and width -1.
    const QRect none(-1, -1, -1, -1);
    const Case cases[] = {
        { "100*80*400*600*1", QRect(100, 80, 600, 400), true, true, true },
        { "100*80*400*600*0", QRect(100, 80, 600, 400), false, true, true },
        { "-7*0*400*600", QRect(-7, 0, 600, 400), false, true, true }, // without the state: normal
        { "-", none, true, false, false }, // the short layout's maximised window
        { "", none, false, false, false },
        { "1*2*3", QRect(1, 2, -1, 3), false, false, false },
        { "a*b*c*d", none, false, false, false },
        { "abc*12", QRect(-1, 12, -1, -1), false, false, false }, // a field that is no number reads -1
        { "10*10*63*600", QRect(10, 10, 600, 63), false, true, false },
        { "10*10*400*20", QRect(10, 10, 20, 400), false, true, false },
        { "1*2*400*600*x", QRect(1, 2, 600, 400), false, false, false },
        { "1*2*3*x*1", QRect(1, 2, -1, 3), false, false, false }, // the state of a broken text is not taken
        { " 1 * 2 *400*600", QRect(1, 2, 600, 400), false, true, true },
    };
    for (const Case &c : cases) {
        const WindowPlacement p = WindowPlacement::fromText(QString::fromLatin1(c.text));
        EXPECT_EQ(p.geometry, c.geometry) << c.text;
        EXPECT_EQ(p.maximized, c.maximized) << c.text;
        EXPECT_EQ(p.complete, c.complete) << c.text;
        EXPECT_EQ(p.hasWholeGeometry(), c.whole) << c.text;
        // Only the dash carries a state without geometry; an empty text carries neither. The
        // std::string makes this a comparison of characters, not of pointers.
        EXPECT_EQ(p.stateOnly(), std::string(c.text) == "-") << c.text;
    }
}
