#include "ui/dialogs/window_placement.h"

#include "core/settings/registry.h"

#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace {

QString groupOf(const QString &section)
{
    QString g = section;
    g.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (g.endsWith(QLatin1Char('/')))
        g.chop(1);
    while (g.startsWith(QLatin1Char('/')))
        g.remove(0, 1);
    return g;
}

int fieldAt(const QStringList &fields, int i)
{
    if (i >= fields.size())
        return -1;
    bool ok = false;
    const int v = fields.at(i).trimmed().toInt(&ok);
    return ok ? v : -1;
}

bool isResizable(const QWidget *w)
{
    return w->minimumSize() != w->maximumSize();
}

} // namespace

WindowPlacement::WindowPlacement(QWidget *form)
    : QObject(form)
    , m_form(form)
{
}

void WindowPlacement::setAreasForTest(const QRect &workArea, const QRect &screen)
{
    m_testWorkArea = workArea;
    m_testScreen = screen;
}

bool WindowPlacement::usable() const
{
    if (KYRegSection.isEmpty() || !m_form)
        return false;
    if (qobject_cast<QMdiSubWindow *>(m_form->parentWidget()))
        return false;
    if (!KYUseReg && KYRegFile.isEmpty())
        return false;
    return true;
}

QString WindowPlacement::valueName() const
{
    return KYRegKey.isEmpty() ? m_form->objectName() : KYRegKey;
}

QRect WindowPlacement::workArea() const
{
    if (m_testWorkArea.isValid())
        return m_testWorkArea;
    QScreen *s = m_form && m_form->screen() ? m_form->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect WindowPlacement::screenRect() const
{
    if (m_testScreen.isValid())
        return m_testScreen;
    QScreen *s = m_form && m_form->screen() ? m_form->screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

QString WindowPlacement::storedValue() const
{
    if (!usable())
        return {};
    if (KYUseReg) {
        // The current user's root, whatever root other code selected.
        const RegistryRootKey previous = RegRootKey();
        RegSetRootKey(xxrkCurrentUser);
        QString value;
        if (RegKeyExists(KYRegSection) == xxresOK)
            RegReadString(KYRegSection, valueName(), value, QString());
        RegSetRootKey(previous);
        return value;
    }
    QSettings ini(KYRegFile, QSettings::IniFormat);
    ini.beginGroup(groupOf(KYRegSection));
    return ini.value(valueName()).toString();
}

void WindowPlacement::RestoreSizeAndPos()
{
    if (!usable())
        return;
    QWidget *form = m_form;
    const QString value = storedValue();
    const QRect work = workArea();
    const QRect screen = screenRect();

    int left = form->x();
    int top = form->y();
    int width = form->width();
    int height = form->height();

    if (!value.isEmpty()) {
        const QStringList f = value.split(QLatin1Char('*'));
        const bool positionOnly = !isResizable(form) && !KYMainWin;
        if (!positionOnly) {
            if (value == QLatin1String("-")) {
                form->setWindowState(form->windowState() | Qt::WindowMaximized);
                form->update();
                return;
            }
            const int h = fieldAt(f, 2);
            const int w = fieldAt(f, 3);
            if (h > 64 && h <= work.height())
                height = h;
            if (w >= 65 && w <= work.width())
                width = w;
        }
        const int l = fieldAt(f, 0);
        const int t = fieldAt(f, 1);
        if (l >= -7 && l < work.width() - 64)
            left = l;
        if (t > 0 && t < work.height() - 64)
            top = t;
    } else {
        if (!isResizable(form) && !KYMainWin) {
            const QSize s = form->frameGeometry().size();
            form->move(screen.x() + (screen.width() - s.width()) / 2, screen.y() + (screen.height() - s.height()) / 2);
            return;
        }
        if (form->height() < 64 || form->width() < 64) {
            width = work.width();
            height = work.height();
            left = 0;
            top = 0;
        } else if (KYMainWin) {
            form->resize(work.width() - 50, work.height() - 50);
            form->move(25, 25);
            return;
        } else {
            // The window system chooses the position.
            return;
        }
    }

    if (height < 64)
        height = (screen.height() + 1) / 2;
    if (width < 64)
        width = (screen.width() + 1) / 2;
    if (left > screen.width() || left + screen.width() < 0)
        left = 0;
    if (top > screen.height() || top + screen.height() < 0)
        top = 0;
    form->resize(width, height);
    form->move(left, top);
}

void WindowPlacement::SaveSizeAndPos()
{
    if (!usable())
        return;
    QWidget *form = m_form;
    QString value;
    if (form->isMinimized())
        return;
    if (form->isMaximized())
        value = QStringLiteral("-");
    else
        value = QStringLiteral("%1*%2*%3*%4").arg(form->x()).arg(form->y()).arg(form->height()).arg(form->width());
    if (KYUseReg) {
        const RegistryRootKey previous = RegRootKey();
        RegSetRootKey(xxrkCurrentUser);
        RegWriteString(KYRegSection, valueName(), value);
        RegSetRootKey(previous);
        return;
    }
    QSettings ini(KYRegFile, QSettings::IniFormat);
    ini.beginGroup(groupOf(KYRegSection));
    ini.setValue(valueName(), value);
    ini.endGroup();
    ini.sync();
}

int WindowPlacement::ClearSizeAndPos()
{
    if (!usable())
        return 0;
    if (KYUseReg) {
        const RegistryRootKey previous = RegRootKey();
        RegSetRootKey(xxrkCurrentUser);
        const TxxResult r = RegDeleteValue(KYRegSection, valueName());
        RegSetRootKey(previous);
        return r == xxresOK ? 1 : 0;
    }
    QSettings ini(KYRegFile, QSettings::IniFormat);
    ini.beginGroup(groupOf(KYRegSection));
    ini.remove(valueName());
    ini.endGroup();
    ini.sync();
    return ini.status() == QSettings::NoError ? 1 : 0;
}

FormSizeKeeper::FormSizeKeeper(QWidget *form, const QString &section, const QString &valueName)
    : m_form(form)
    , m_section(section)
    , m_valueName(valueName)
{
}

QString FormSizeKeeper::encode(const Placement &p)
{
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
    bool ok[5] = { false, false, false, false, true };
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
