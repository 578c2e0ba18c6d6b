#include "ui/common/accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QWindow>

namespace {

// A visible pop-up window shown on its own: not a sub-menu, which its parent menu's item holds,
// nor the list of a combo box, which the combo box holds.
bool isOpenPopup(QWindow *window, QAccessibleInterface *root)
{
    if (window->type() != Qt::Popup || !window->isVisible())
        return false;
    if (QAccessibleInterface *parent = root->parent()) {
        switch (parent->role()) {
        case QAccessible::PopupMenu:
        case QAccessible::MenuBar:
        case QAccessible::MenuItem:
            return false;
        default:
            break;
        }
    }
    auto *widget = qobject_cast<QWidget *>(root->object());
    return !widget || !qobject_cast<QComboBox *>(widget->parentWidget());
}

class ApplicationAccessible : public QAccessibleApplication
{
public:
    int childCount() const override { return int(windows().size()); }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(windows().indexOf(child->object())) : -1;
    }

    QAccessibleInterface *child(int index) const override
    {
        const QObjectList list = windows();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list[index]) : nullptr;
    }

private:
    // The top-level windows as Qt lists them (hidden ones too), and the open pop-ups.
    static QObjectList windows()
    {
        QObjectList list;
        const QWindowList all = QGuiApplication::topLevelWindows();
        for (QWindow *window : all) {
            if (window->type() == Qt::Desktop)
                continue;
            QAccessibleInterface *root = window->accessibleRoot();
            if (!root || !root->object())
                continue;
            if (window->type() == Qt::Popup && !isOpenPopup(window, root))
                continue;
            list.append(root->object());
        }
        return list;
    }
};

QAccessibleInterface *applicationFactory(const QString &, QObject *object)
{
    if (object && object == QCoreApplication::instance())
        return new ApplicationAccessible;
    return nullptr;
}

// Closes the open menus when an item of a shown menu is triggered while the menu is still open,
// which only an accessible action does: a click or a key closes the menus first. Names the
// buttons that show only a picture.
class AccessibleBehaviour : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::ToolTipChange)
            nameFromHint(watched);
        if (event->type() == QEvent::Show) {
            auto *menu = qobject_cast<QMenu *>(watched);
            if (menu && !menu->property(kWatched).toBool()) {
                menu->setProperty(kWatched, true);
                // A sub-menu's item triggers the parent menus too: the top one closes them all.
                connect(menu, &QMenu::triggered, menu, [menu] {
                    if (!menu->isVisible())
                        return;
                    for (QWidget *open = QApplication::activePopupWidget(); qobject_cast<QMenu *>(open);) {
                        open->close();
                        QWidget *next = QApplication::activePopupWidget();
                        if (next == open)
                            break;
                        open = next;
                    }
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A button that shows only a picture (a caption button, an arrow) is named after its hint,
    // and renamed when its hint changes; a name given on purpose stays.
    static void nameFromHint(QObject *watched)
    {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->text().isEmpty() || button->toolTip().isEmpty())
            return;
        // The name this filter gave last: any other was given on purpose.
        if (!button->accessibleName().isEmpty()
            && button->accessibleName() != button->property(kNamedFromHint).toString())
            return;
        button->setAccessibleName(button->toolTip());
        button->setProperty(kNamedFromHint, button->toolTip());
    }

    static constexpr const char *kWatched = "vlClosesOnTrigger";
    static constexpr const char *kNamedFromHint = "vlNamedFromHint";
};

} // namespace

void InstallApplicationAccessibility()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    static QPointer<QObject> installedFor;
    if (installedFor == app)
        return;
    installedFor = app;
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(applicationFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    app->installEventFilter(new AccessibleBehaviour(app));
    // Made before the factory was there: the next request makes the new one.
    QAccessibleInterface *current = QAccessible::queryAccessibleInterface(app);
    if (current && !dynamic_cast<ApplicationAccessible *>(current))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
}
