/*
 * Supplies the fonts and colours that give the windows one look, from fixed tables rather than
 * from the desktop's current theme. Stored colours go through xxColor, which hands system colour
 * indexes to xxSystemColor; that in turn takes several of its values from the table in
 * xxNamedColor. The status bar part picks a style from the theme state and derives its colours
 * from that style. The one value shared here between forms is the panel colour, which a caller has
 * to store with SetSharedPanelColor.
 */
#include "ui/common/look_helpers.h"

#include "core/settings/registry.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>

int GetWindowsVersionCode()
{
    // Off Windows the table's "unknown" would force the old look everywhere: report "8 and later".
    return 62;
}

// With the code fixed at 62 this is true, so the "Segoe UI" choice and the change to
// psOffice2007Luna below both apply.
bool IsVistaOrLater()
{
    return GetWindowsVersionCode() >= 60;
}

QString GetUIFontName()
{
    // Worked out once, on the first call, and kept: a font installed later is not noticed.
    // QFontDatabase needs the application object, so the first call must come after that is made.
    static const QString name = [] {
        const QStringList families = QFontDatabase::families();
        auto installed = [&](const QString &f) { return families.contains(f, Qt::CaseInsensitive); };
        if (IsVistaOrLater() && installed(QStringLiteral("Segoe UI")))
            return QStringLiteral("Segoe UI");
        if (installed(QStringLiteral("Tahoma")))
            return QStringLiteral("Tahoma");
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return name;
}

int GetUIFontSize()
{
    return 8;
}

QFont GetUIFont()
{
    QFont f(GetUIFontName());
    f.setPointSize(GetUIFontSize());
    return f;
}

QColor xxNamedColor(const QString &name)
{
    static const QHash<QString, QColor> colours = {
        { QStringLiteral("clhotlight"), QColor(0x00, 0x66, 0xCC) },
        { QStringLiteral("clbtnface"), QColor(0xF0, 0xF0, 0xF0) },
        { QStringLiteral("clwindow"), QColor(0xFF, 0xFF, 0xFF) },
        { QStringLiteral("clwindowtext"), QColor(0x00, 0x00, 0x00) },
        { QStringLiteral("clinfobk"), QColor(0xFF, 0xFF, 0xE1) },
        { QStringLiteral("clbtntext"), QColor(0x00, 0x00, 0x00) },
        { QStringLiteral("clhighlight"), QColor(0x00, 0x78, 0xD7) },
        { QStringLiteral("clblue"), QColor(0x00, 0x00, 0xFF) },
        { QStringLiteral("clred"), QColor(0xFF, 0x00, 0x00) },
        { QStringLiteral("clyellow"), QColor(0xFF, 0xFF, 0x00) },
        { QStringLiteral("cllime"), QColor(0x00, 0xFF, 0x00) },
        { QStringLiteral("clgreen"), QColor(0x00, 0x80, 0x00) },
        { QStringLiteral("clgray"), QColor(0x80, 0x80, 0x80) },
        { QStringLiteral("clsilver"), QColor(0xC0, 0xC0, 0xC0) },
        { QStringLiteral("clblack"), QColor(0x00, 0x00, 0x00) },
        { QStringLiteral("clwhite"), QColor(0xFF, 0xFF, 0xFF) },
        { QStringLiteral("clnavy"), QColor(0x00, 0x00, 0x80) },
        { QStringLiteral("clmaroon"), QColor(0x80, 0x00, 0x00) },
    };
    // The table's keys are in lower case and the name is trimmed and lowered to match: " clBtnFace
    // " becomes "clbtnface" and gives F0F0F0. A new entry whose key has a capital letter would
    // never be found.
    const QString key = name.trimmed().toLower();
    if (key == QLatin1String("clnone"))
        return QColor();
    return colours.value(key, QColor());
}

// Gives a valid colour for any index: one without a case of its own, such as 3, gets the light
// grey C8C8C8. It is passed to TColorToQColor as a function pointer, so its signature has to suit
// that parameter.
QColor xxSystemColor(int index)
{
    switch (index) {
    case 4: // menu
    case 5: // window
    case 14: // highlight text
    case 20: // button highlight
        return xxNamedColor(QStringLiteral("clWindow"));
    case 7: // menu text
    case 8: // window text
    case 9: // caption text
    case 18: // button text
    case 23: // info text
        return QColor(0x00, 0x00, 0x00);
    case 13: // highlight
    case 29: // menu highlight
        return xxNamedColor(QStringLiteral("clHighlight"));
    case 15: // button face
    case 30: // menu bar
        return xxNamedColor(QStringLiteral("clBtnFace"));
    case 16: // button shadow
        return QColor(0xA0, 0xA0, 0xA0);
    case 17: // grey text
        return QColor(0x6D, 0x6D, 0x6D);
    case 24: // info background
        return xxNamedColor(QStringLiteral("clInfoBk"));
    case 26: // hot light
        return xxNamedColor(QStringLiteral("clHotLight"));
    case 12: // application workspace
        return QColor(0xAB, 0xAB, 0xAB);
    default:
        return QColor(0xC8, 0xC8, 0xC8);
    }
}

QColor xxColor(TColor color)
{
    return TColorToQColor(color, &xxSystemColor);
}

QColor DefaultBarColorFrom()
{
    return QColor(0x6C, 0xB6, 0xF0);
}

QColor DefaultBarColorTo()
{
    return QColor(0x1E, 0x7C, 0xD6);
}

QColor TxxStatusBarStyler::lightPanelColor() const
{
    // There is no default case, so a compiler can warn when a new style is not handled. Silver
    // leaves the switch and takes the colour after it, as would a value outside the enumeration.
    // barColor() is built the same way.
    switch (m_style) {
    case psWindows8:
        return QColor(0xF3, 0xF5, 0xF8);
    case psOffice2003Blue:
        return QColor(0xC3, 0xDA, 0xF9);
    case psOffice2007Luna:
        return QColor(0xD7, 0xE6, 0xF9);
    case psOffice2003Silver:
        break;
    }
    return QColor(0xE8, 0xE8, 0xEE);
}

QColor TxxStatusBarStyler::barColor() const
{
    switch (m_style) {
    case psWindows8:
        return QColor(0xF0, 0xF2, 0xF5);
    case psOffice2003Blue:
        return QColor(0x9E, 0xBE, 0xF5);
    case psOffice2007Luna:
        return QColor(0xBF, 0xDB, 0xFF);
    case psOffice2003Silver:
        break;
    }
    return QColor(0xD6, 0xD6, 0xDE);
}

QColor TxxStatusBarStyler::textColor() const
{
    return m_style == psWindows8 ? QColor(0x33, 0x3B, 0x44) : QColor(0x20, 0x20, 0x20);
}

bool VisualThemesActive()
{
    // A failed read counts as active; a value that is read must be exactly "1", so "0" or an empty
    // string means inactive.
    const Result<QString> value = RegReadString(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion"),
        QStringLiteral("ThemeManager"), QStringLiteral("1"));
    // Without such a value (every system but Windows) themes count as active.
    return !value.ok() || value.value() == QLatin1String("1");
}

namespace {
// A default QColor is invalid, so readers can tell with isValid() whether a colour has been set
// yet.
QColor g_sharedPanelColor;
}

QColor SharedPanelColor()
{
    return g_sharedPanelColor;
}

void SetSharedPanelColor(const QColor &color)
{
    g_sharedPanelColor = color;
}

// With themes active and autoAdapt on, the styler keeps its style, except that psOffice2003Blue
// becomes psOffice2007Luna. The change comes before the colour is read, so that styler returns
// D7E6F9 and not C3DAF9. Otherwise the styler is set to silver, but the result is the button face
// F0F0F0, not silver's own E8E8EE. A null styler also gives the button face. The colour is only
// returned, not stored for SharedPanelColor().
QColor InitStatusBarStyler(bool autoAdapt, TxxStatusBarStyler *styler, std::optional<bool> themesActive)
{
    const QColor buttonFace = xxNamedColor(QStringLiteral("clBtnFace"));
    if (!styler)
        return buttonFace;
    const bool active = themesActive.value_or(VisualThemesActive());
    if (active && autoAdapt) {
        styler->setAutoThemeAdapt(true);
        if (IsVistaOrLater() && styler->style() == TxxStatusBarStyler::psOffice2003Blue)
            styler->setStyle(TxxStatusBarStyler::psOffice2007Luna);
        return styler->lightPanelColor();
    }
    styler->setAutoThemeAdapt(false);
    styler->setStyle(TxxStatusBarStyler::psOffice2003Silver);
    return buttonFace;
}
