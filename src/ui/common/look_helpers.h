#pragma once

// Look helpers shared by every window: system version code, interface font, status-bar style
// and the named colours the windows use.

#include "core/common/color.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

#include <optional>

// 62 ("8 and later") on every system other than Windows; on Windows the code of its table.
int GetWindowsVersionCode();
// The version code is 60 or more.
bool IsVistaOrLater();
// "Segoe UI" if installed, else "Tahoma" if installed, else the system's general font family.
QString GetUIFontName();
// Always 8 (points).
int GetUIFontSize();
// The two above as a font.
QFont GetUIFont();

// Colours named after the system colours the windows are described with ("clHotLight",
// "clBtnFace", "clWindow", "clInfoBk", "clBtnText", "clBlue", "clRed", "clYellow", "clLime",
// "clGray", "clNone"...). Unknown names give an invalid colour.
QColor xxNamedColor(const QString &name);

// A stored colour (TColor) as drawn here, system colours included; clNone gives an invalid colour.
QColor xxColor(TColor color);
// The colour of a system colour index (5 window, 15 button face, 26 hot light...).
QColor xxSystemColor(int index);

// Default start and end colours of a gradient progress bar.
QColor DefaultBarColorFrom();
QColor DefaultBarColorTo();

// The style shared by a group of controls (ribbon "bsWindows8", menus "osWindows8", tab set
// "tsWindows8"); windows made later read it to look like the main window.
class TxxStyler : public QObject
{
    Q_OBJECT
public:
    explicit TxxStyler(const QString &style, QObject *parent = nullptr)
        : QObject(parent)
        , m_style(style)
    {
    }
    QString style() const { return m_style; }
    void setStyle(const QString &style) { m_style = style; }

private:
    QString m_style;
};

// The style of a status bar: its panel colours follow the style.
class TxxStatusBarStyler : public QObject
{
    Q_OBJECT
public:
    enum Style { psWindows8, psOffice2003Blue, psOffice2003Silver, psOffice2007Luna };

    explicit TxxStatusBarStyler(Style style = psWindows8, QObject *parent = nullptr)
        : QObject(parent)
        , m_style(style)
    {
    }
    // Takes the style and settings of another styler.
    void assign(const TxxStatusBarStyler &other)
    {
        m_style = other.m_style;
        m_autoThemeAdapt = other.m_autoThemeAdapt;
    }

    Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; }
    bool autoThemeAdapt() const { return m_autoThemeAdapt; }
    void setAutoThemeAdapt(bool on) { m_autoThemeAdapt = on; }

    // Colour of the light panel appearance, and of the bar itself, for the current style.
    QColor lightPanelColor() const;
    QColor barColor() const;
    QColor textColor() const;

private:
    Style m_style;
    bool m_autoThemeAdapt = false;
};

// Visual themes count as active when the string value "ThemeManager" of
// "Software\Microsoft\Windows\CurrentVersion" reads "1"; where there is no such value (every
// system but Windows) they count as active.
bool VisualThemesActive();

// Adapts a status-bar styler to the theme state and returns the panel colour the other forms
// share. `themesActive` overrides the registry lookup (tests).
QColor InitStatusBarStyler(bool autoAdapt, TxxStatusBarStyler *styler, std::optional<bool> themesActive = std::nullopt);

// The panel colour derived at start-up, shared with the other forms (invalid until set).
QColor SharedPanelColor();
void SetSharedPanelColor(const QColor &color);
