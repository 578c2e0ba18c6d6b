/*
 * Converts between stored 0x00BBGGRR integers and QColor, with red in the low byte.
 */
#include "core/common/color.h"

QColor TColorToQColor(TColor c, QColor (*systemColor)(int index))
{
    // Without this test clNone would count as plain and come out white.
    if (c == clNone)
        return QColor();
    if ((static_cast<quint32>(c) & 0xFF000000u) == 0xFF000000u)
        return systemColor ? systemColor(c & 0xFF) : QColor();
    const quint32 v = static_cast<quint32>(c);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

TColor QColorToTColor(const QColor &c)
{
    if (!c.isValid())
        return clNone;
    return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}
