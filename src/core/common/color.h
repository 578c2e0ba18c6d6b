#pragma once

#include <QColor>
#include <QtGlobal>

// A colour as the settings and the registry keep it: 0x00BBGGRR for a plain colour,
// clNone for "no colour", and system colours flagged in the high byte.
using TColor = qint32;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
inline constexpr TColor clHotLight = clSystemColor | 26;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clWindow = clSystemColor | 5;

// The RGB colour of a plain colour; system colours are resolved by `systemColor` (index 0..30),
// or give an invalid QColor without it; clNone gives an invalid QColor.
QColor TColorToQColor(TColor c, QColor (*systemColor)(int index) = nullptr);
// The stored form of an RGB colour.
TColor QColorToTColor(const QColor &c);
