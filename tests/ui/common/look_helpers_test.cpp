/*
 * Compares the look helpers with values worked out another way: fonts against Qt's font database,
 * and colours mostly against a second lookup by name instead of fixed RGB values. The styler tests
 * pass in an object with one style and read back its style and theme flag, since the helper
 * changes the object as well as returning a panel colour.
 */
#include "ui/common/look_helpers.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

TEST(Look, VersionCodeAndFont)
{
    EXPECT_EQ(GetWindowsVersionCode(), 62);
    EXPECT_TRUE(IsVistaOrLater());
    EXPECT_EQ(GetUIFontSize(), 8);
    // The expected family depends on the machine: Segoe UI wins over Tahoma, and Qt's general font
    // is the last resort when neither is installed.
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("Segoe UI")))
        EXPECT_EQ(GetUIFontName(), QStringLiteral("Segoe UI"));
    else if (families.contains(QStringLiteral("Tahoma")))
        EXPECT_EQ(GetUIFontName(), QStringLiteral("Tahoma"));
    else
        EXPECT_EQ(GetUIFontName(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(GetUIFont().pointSize(), 8);
}

TEST(Look, StatusBarStylerFollowsThemes)
{
    EXPECT_EQ(InitStatusBarStyler(true, nullptr), xxNamedColor(QStringLiteral("clBtnFace")));

    TxxStatusBarStyler blue(TxxStatusBarStyler::psOffice2003Blue);
    const QColor panel = InitStatusBarStyler(true, &blue, true);
    EXPECT_EQ(panel, blue.lightPanelColor());
    EXPECT_TRUE(blue.autoThemeAdapt());
    EXPECT_EQ(blue.style(), TxxStatusBarStyler::psOffice2007Luna);

    TxxStatusBarStyler w8(TxxStatusBarStyler::psWindows8);
    EXPECT_EQ(InitStatusBarStyler(true, &w8, false), xxNamedColor(QStringLiteral("clBtnFace")));
    EXPECT_FALSE(w8.autoThemeAdapt());
    EXPECT_EQ(w8.style(), TxxStatusBarStyler::psOffice2003Silver);

    TxxStatusBarStyler noAdapt(TxxStatusBarStyler::psWindows8);
    // A false first argument outweighs the true third one: the style ends as psOffice2003Silver,
    // not the psOffice2007Luna that blue received.
    InitStatusBarStyler(false, &noAdapt, true);
    EXPECT_EQ(noAdapt.style(), TxxStatusBarStyler::psOffice2003Silver);
}

TEST(Look, StoredColoursResolve)
{
    EXPECT_EQ(xxColor(clHotLight), xxNamedColor(QStringLiteral("clHotLight")));
    EXPECT_EQ(xxColor(clBtnFace), xxNamedColor(QStringLiteral("clBtnFace")));
    EXPECT_EQ(xxColor(clBlue), QColor(Qt::blue));
    EXPECT_EQ(xxColor(clRed), QColor(Qt::red));
    // clNone gives an invalid QColor through both lookups, so callers can test isValid() for "no
    // colour".
    EXPECT_FALSE(xxColor(clNone).isValid());
    EXPECT_FALSE(xxNamedColor(QStringLiteral("clNone")).isValid());
    EXPECT_EQ(xxNamedColor(QStringLiteral("CLHOTLIGHT")), xxNamedColor(QStringLiteral("clHotLight")));
}
