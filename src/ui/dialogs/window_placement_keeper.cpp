/*
 * Keeps a window's position and size between runs by turning its geometry into text and back, as
 * one named value in the registry or an INI file. restore() reads and parses the text, then
 * follows one of two rule sets: a main window takes the placement whole, a dialog takes the fields
 * that fit. save() does the reverse and clear() deletes the value. These three ask usable() first,
 * so an unusable keeper touches neither the window nor the storage. The INI path is looked at on
 * each call and selects the storage, so it has to be set before the first restore.
 */
#include "ui/dialogs/window_placement_keeper.h"

#include "core/settings/registry.h"

#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSettings>

namespace {

// Turns a registry-style section into a QSettings group: "\Software\App\" gives "Software/App".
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

bool isResizable(const QWidget *w)
{
    // Qt fixes a size by making minimum and maximum equal. A form free in just one direction still
    // counts as resizable.
    return w->minimumSize() != w->maximumSize();
}

// Runs `step` with the current user's root selected, whatever root other code selected.
template <typename Step> auto underCurrentUser(Step step)
{
    // The selected root is shared with other code, so it is put back once the step has run. The
    // step must return a value, which is held meanwhile.
    const RegistryRootKey previous = RegRootKey();
    RegSetRootKey(xxrkCurrentUser);
    auto result = step();
    RegSetRootKey(previous);
    return result;
}

// A write or a deletion the registry refuses leaves the value as it was, without an error
// (xxresKO); any other failure is an error.
TxxResult keeperResult(const Outcome &registry)
{
    if (registry.ok())
        return xxresOK;
    return registry.kind() == FailureKind::AccessDenied ? xxresKO : xxresERROR;
}

// The placement the window has now; a maximised or minimised window gives its normal geometry.
WindowPlacement currentPlacement(const QWidget *form)
{
    WindowPlacement p;
    p.maximized = form->isMaximized();
    p.complete = true;
    p.geometry = QRect(form->pos(), form->size());
    // The current rectangle of a maximised window is the enlarged one; saving it would leave no
    // smaller size to go back to. Without a valid normal geometry, the current one stays.
    if (p.maximized || form->isMinimized()) {
        const QRect normal = form->normalGeometry();
        if (normal.isValid())
            p.geometry = normal;
    }
    return p;
}

// A geometry saved on a screen that is gone is brought back onto the current one.
QRect ontoAScreen(QRect g)
{
    // The centre decides which screen owns the rectangle. When it lies on none, the primary screen
    // is used.
    QScreen *screen = QGuiApplication::screenAt(g.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return g;
    const QRect area = screen->availableGeometry();
    // The size is cut first, so that the shifts to the right and bottom edges below cannot push
    // the opposite edges out.
    g.setWidth(qMin(g.width(), area.width()));
    g.setHeight(qMin(g.height(), area.height()));
    // A window may hang off the left by half its width, but not start above the area. On an area
    // starting at 0, an 800-wide window at -300 stays there; at -500 it moves to the corner, 25
    // pixels in.
    if (!area.intersects(g) || g.left() < area.left() - g.width() / 2 || g.top() < area.top())
        g.moveTopLeft(area.topLeft() + QPoint(25, 25));
    if (g.right() > area.right())
        g.moveRight(area.right());
    if (g.bottom() > area.bottom())
        g.moveBottom(area.bottom());
    return g;
}

} // namespace

WindowPlacementKeeper::WindowPlacementKeeper(
    QWidget *form, Rules rules, const QString &section, const QString &valueName)
    : m_form(form)
    , m_rules(rules)
    , m_section(section)
    , m_valueName(valueName)
{
}

void WindowPlacementKeeper::setAreasForTest(const QRect &workArea, const QRect &screen)
{
    m_testWorkArea = workArea;
    m_testScreen = screen;
}

bool WindowPlacementKeeper::usable() const
{
    // m_form is a QPointer, so this also catches a form destroyed since the keeper was built.
    if (m_section.isEmpty() || !m_form)
        return false;
    return qobject_cast<QMdiSubWindow *>(m_form->parentWidget()) == nullptr;
}

QString WindowPlacementKeeper::valueName() const
{
    if (!m_valueName.isEmpty() || !m_form)
        return m_valueName;
    return m_form->objectName();
}

QRect WindowPlacementKeeper::workArea() const
{
    // An unset test area is an invalid QRect, which lets the real screen answer.
    if (m_testWorkArea.isValid())
        return m_testWorkArea;
    QScreen *s = m_form && m_form->screen() ? m_form->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect WindowPlacementKeeper::screenRect() const
{
    if (m_testScreen.isValid())
        return m_testScreen;
    QScreen *s = m_form && m_form->screen() ? m_form->screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

QString WindowPlacementKeeper::storedValue() const
{
    if (!usable())
        return {};
    if (m_iniFile.isEmpty()) {
        return underCurrentUser([this] {
            // A missing key, a failed lookup and a failed read all give an empty text, which
            // restore() treats as nothing stored.
            const Result<bool> exists = RegKeyExists(m_section);
            if (!exists.ok() || !exists.value())
                return QString();
            const Result<QString> value = RegReadString(m_section, valueName(), QString());
            return value.ok() ? value.value() : QString();
        });
    }
    QSettings ini(m_iniFile, QSettings::IniFormat);
    ini.beginGroup(groupOf(m_section));
    return ini.value(valueName()).toString();
}

TxxResult WindowPlacementKeeper::store(const QString &text)
{
    if (m_iniFile.isEmpty())
        return underCurrentUser([&] { return keeperResult(RegWriteString(m_section, valueName(), text)); });
    QSettings ini(m_iniFile, QSettings::IniFormat);
    ini.beginGroup(groupOf(m_section));
    ini.setValue(valueName(), text);
    ini.endGroup();
    // sync() writes the file now; without it, status() could not yet tell of a failed write.
    ini.sync();
    return ini.status() == QSettings::NoError ? xxresOK : xxresERROR;
}

bool WindowPlacementKeeper::restore()
{
    if (!usable())
        return false;
    // The raw text is kept because a dialog counts any non-empty value as stored, whatever it
    // parses to.
    const QString value = storedValue();
    const WindowPlacement stored = WindowPlacement::fromText(value);
    if (m_rules == Rules::MainWindow)
        return restoreMainWindow(stored);
    return restoreDialog(stored, !value.isEmpty());
}

bool WindowPlacementKeeper::restoreMainWindow(const WindowPlacement &stored)
{
    if (!stored.hasWholeGeometry())
        return false;
    const QRect g = ontoAScreen(stored.geometry);
    // The normal geometry goes in before the maximised state, so that un-maximising returns to it.
    m_form->resize(g.size());
    m_form->move(g.topLeft());
    if (stored.maximized)
        m_form->setWindowState(m_form->windowState() | Qt::WindowMaximized);
    return true;
}

bool WindowPlacementKeeper::restoreDialog(const WindowPlacement &stored, bool anyStored)
{
    QWidget *form = m_form;
    const QRect work = workArea();
    const QRect screen = screenRect();
    const bool resizable = isResizable(form);

    // Starts from the present geometry, so a stored field that is rejected leaves that side as it
    // is.
    QRect target(form->pos(), form->size());
    if (anyStored) {
        // A fixed-size form takes only the position.
        if (resizable) {
            if (stored.stateOnly()) {
                form->setWindowState(form->windowState() | Qt::WindowMaximized);
                form->update();
                return true;
            }
            const int h = stored.geometry.height();
            const int w = stored.geometry.width();
            // Each side is judged alone. On a work area 1920 by 1040, a stored 800 by 1200 changes
            // the width and leaves the height.
            if (h > 64 && h <= work.height())
                target.setHeight(h);
            if (w >= 65 && w <= work.width())
                target.setWidth(w);
        }
        const int l = stored.geometry.left();
        const int t = stored.geometry.top();
        // At least 65 pixels must remain inside: with a width of 1920, the last left accepted is
        // 1855. The move calls keep the size set above.
        if (l >= -7 && l < work.width() - 64)
            target.moveLeft(l);
        if (t > 0 && t < work.height() - 64)
            target.moveTop(t);
    } else if (!resizable) {
        // move() places the frame, so the centring uses the frame's size: 400 wide on a 1920-wide
        // screen gives 760 from its left.
        const QSize s = form->frameGeometry().size();
        form->move(screen.x() + (screen.width() - s.width()) / 2, screen.y() + (screen.height() - s.height()) / 2);
        return false;
    } else if (form->height() < 64 || form->width() < 64) {
        target = QRect(0, 0, work.width(), work.height());
    } else {
        // The window system chooses the position.
        return false;
    }
    applyWithinScreen(target, screen);
    return anyStored;
}

void WindowPlacementKeeper::applyWithinScreen(QRect target, const QRect &screen)
{
    // A side under 64 becomes half the screen, rounded up: 1081 gives 541. A position more than
    // one screen size away from zero returns to 0.
    if (target.height() < 64)
        target.setHeight((screen.height() + 1) / 2);
    if (target.width() < 64)
        target.setWidth((screen.width() + 1) / 2);
    if (target.left() > screen.width() || target.left() + screen.width() < 0)
        target.moveLeft(0);
    if (target.top() > screen.height() || target.top() + screen.height() < 0)
        target.moveTop(0);
    m_form->resize(target.size());
    m_form->move(target.topLeft());
}

TxxResult WindowPlacementKeeper::save()
{
    if (!usable())
        return xxresKO;
    // A minimised dialog keeps what was stored before.
    if (m_rules == Rules::Dialog && m_form->isMinimized())
        return xxresKO;
    const WindowPlacement::Layout layout
        = m_rules == Rules::Dialog ? WindowPlacement::Layout::Short : WindowPlacement::Layout::WithState;
    return store(currentPlacement(m_form).toText(layout));
}

TxxResult WindowPlacementKeeper::clear()
{
    if (!usable())
        return xxresKO;
    if (m_iniFile.isEmpty())
        return underCurrentUser([this] { return keeperResult(RegDeleteValue(m_section, valueName())); });
    QSettings ini(m_iniFile, QSettings::IniFormat);
    ini.beginGroup(groupOf(m_section));
    ini.remove(valueName());
    ini.endGroup();
    ini.sync();
    // A file that cannot be rewritten is a value that could not be deleted, hence xxresKO here
    // where store() answers xxresERROR.
    return ini.status() == QSettings::NoError ? xxresOK : xxresKO;
}
