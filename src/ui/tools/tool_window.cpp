/*
 * Gives the tool windows a common font and places them on the screen.
 */
#include "ui/tools/tool_window.h"

#include "ui/common/look_helpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void SetToolFont(QWidget *window)
{
    QFont font(GetUIFontName());
    font.setPointSize(GetUIFontSize());
    window->setFont(font);
}

void CenterOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    // On an area of 1920 by 1040 at the origin, a 360 by 260 window goes to (779, 389).
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}
