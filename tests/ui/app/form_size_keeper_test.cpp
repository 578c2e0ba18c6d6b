/*
 * Checks the text form of a window placement in both directions. The order is left, top, height,
 * width, state, so height comes before width, unlike in QRect.
 */
#include "ui/app/form_size_keeper.h"

#include <gtest/gtest.h>

TEST(FormSizeKeeper, EncodeAndDecode)
{
    FormSizeKeeper::Placement p;
    p.geometry = QRect(100, 80, 600, 400);
    EXPECT_EQ(FormSizeKeeper::encode(p), QStringLiteral("100*80*400*600*0"));
    p.maximized = true;
    EXPECT_EQ(FormSizeKeeper::encode(p), QStringLiteral("100*80*400*600*1"));

    const auto back = FormSizeKeeper::decode(QStringLiteral("100*80*400*600*1"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->geometry, QRect(100, 80, 600, 400));
    EXPECT_TRUE(back->maximized);
    // Without the state field: a normal window.
    EXPECT_FALSE(FormSizeKeeper::decode(QStringLiteral("-7*0*400*600"))->maximized);

    // Missing fields, non-numbers, a height of 63, a width of 20 and a bad state each give no
    // placement.
    for (const char *bad : {"", "-", "1*2*3", "a*b*c*d", "10*10*63*600", "10*10*400*20", "1*2*400*600*x"})
        EXPECT_FALSE(FormSizeKeeper::decode(QString::fromLatin1(bad)).has_value()) << bad;
}
