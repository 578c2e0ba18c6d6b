/*
 * Turns a window's placement into one text value and back, and moves that value between the window
 * and the registry. Restore applies a value only after decode has accepted it and it has been
 * fitted to a screen present now. The window is held by a guarded pointer, so both Save and
 * Restore report failure once it is gone.
 */
#include "ui/app/form_size_keeper.h"

#include "core/settings/registry.h"

#include <QGuiApplication>
#include <QScreen>

FormSizeKeeper::FormSizeKeeper(QWidget *form, const QString &section, const QString &valueName)
    : m_form(form)
    , m_section(section)
    , m_valueName(valueName)
{
}

QString FormSizeKeeper::encode(const Placement &p)
{
    // Height goes before width: a window 1024 wide and 700 high at 100, 50 gives
    // "100*50*700*1024*0".
    return QStringLiteral("%1*%2*%3*%4*%5")
        .arg(p.geometry.left())
        .arg(p.geometry.top())
        .arg(p.geometry.height())
        .arg(p.geometry.width())
        .arg(p.maximized ? 1 : 0);
}

std::optional<FormSizeKeeper::Placement> FormSizeKeeper::decode(const QString &value)
{
    const QStringList f = value.split(u'*');
    if (f.size() < 4)
        return std::nullopt;
    // The fifth flag starts true because a value with only four fields is accepted as not
    // maximised.
    bool ok[5] = {false, false, false, false, true};
    const int left = f[0].toInt(&ok[0]);
    const int top = f[1].toInt(&ok[1]);
    const int height = f[2].toInt(&ok[2]);
    const int width = f[3].toInt(&ok[3]);
    const int maximized = f.size() > 4 ? f[4].toInt(&ok[4]) : 0;
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    if (width < 64 || height < 64)
        return std::nullopt;
    Placement p;
    p.geometry = QRect(left, top, width, height);
    p.maximized = maximized != 0;
    return p;
}

bool FormSizeKeeper::Restore()
{
    if (!m_form)
        return false;
    QString value;
    if (RegReadString(m_section, m_valueName, value, QString()) != xxresOK || value.isEmpty())
        return false;
    const std::optional<Placement> p = decode(value);
    if (!p)
        return false;
    QRect g = p->geometry;
    // A placement saved on a screen that is gone is brought back onto the current one.
    QScreen *screen = QGuiApplication::screenAt(g.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // The size is cut first, so the right and bottom corrections below cannot push the left or
        // top edge off the area. On an area 1920 wide starting at 0, a window 1024 wide at 1500
        // ends at 2523 and is moved back to 896.
        g.setWidth(qMin(g.width(), area.width()));
        g.setHeight(qMin(g.height(), area.height()));
        if (!area.intersects(g) || g.left() < area.left() - g.width() / 2 || g.top() < area.top())
            g.moveTopLeft(area.topLeft() + QPoint(25, 25));
        if (g.right() > area.right())
            g.moveRight(area.right());
        if (g.bottom() > area.bottom())
            g.moveBottom(area.bottom());
    }
    m_form->resize(g.size());
    m_form->move(g.topLeft());
    // Maximising comes last, so the restored size and position stay the normal placement to return
    // to.
    if (p->maximized)
        m_form->setWindowState(m_form->windowState() | Qt::WindowMaximized);
    return true;
}

TxxResult FormSizeKeeper::Save()
{
    if (!m_form)
        return xxresKO;
    Placement p;
    p.maximized = m_form->isMaximized();
    if (p.maximized || m_form->isMinimized()) {
        const QRect normal = m_form->normalGeometry();
        p.geometry = normal.isValid() ? normal : QRect(m_form->pos(), m_form->size());
    } else {
        p.geometry = QRect(m_form->pos(), m_form->size());
    }
    return RegWriteString(m_section, m_valueName, encode(p));
}
