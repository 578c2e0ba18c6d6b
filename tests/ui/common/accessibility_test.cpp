/*
 * Checks the tree that screen readers walk from the application object, through QAccessible
 * queries on live widgets. The first test opens and hides a window, menus and a combo box list,
 * and after each change asks which objects sit directly under the application. The second reads
 * the names that buttons report when they have a picture, an arrow, a text or a chosen name. Both
 * call InstallApplicationAccessibility() before they build their widgets, and both need a platform
 * on which windows really become exposed.
 */
#include "ui/common/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The objects the application's accessible object lists.
QList<QObject *> applicationChildren()
{
    QList<QObject *> list;
    // Queried afresh on each call, so the list reflects what is open at that moment.
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(qApp);
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        EXPECT_NE(child, nullptr) << i;
        if (child) {
            // Child and index must agree both ways: the object returned for position i has to
            // report i as its own position.
            EXPECT_EQ(root->indexOfChild(child), i);
            // A null child is reported but skipped, so positions in the list match child indexes
            // only while no child is null.
            list << child->object();
        }
    }
    return list;
}

} // namespace

TEST(ApplicationAccessibility, OpenPopUpMenusAreListedBesideTheWindowsAndSubMenusUnderTheirItem)
{
    // Asked for before: the object made then gives way.
    ASSERT_NE(QAccessible::queryAccessibleInterface(qApp), nullptr);
    InstallApplicationAccessibility();
    // The second call checks that installing twice does no harm.
    InstallApplicationAccessibility();
    // Fetched after the install, since an interface obtained earlier may have been replaced.
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_EQ(root->role(), QAccessible::Application);

    QWidget window;
    auto *combo = new QComboBox(&window);
    combo->addItems({ QStringLiteral("Un"), QStringLiteral("Deux") });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu menu(&window);
    menu.addAction(QStringLiteral("Ouvrir"));
    QMenu *sub = menu.addMenu(QStringLiteral("Rotation"));
    sub->addAction(QStringLiteral("90° droite"));
    // Made and hidden: not listed.
    menu.popup(QPoint(10, 10));
    // The menu has now been shown once, so its widget and window exist; only its visibility can
    // keep it out of the list.
    menu.hide();
    EXPECT_TRUE(applicationChildren().contains(&window));
    EXPECT_FALSE(applicationChildren().contains(&menu));

    menu.popup(QPoint(10, 10));
    // Waits until the menu is visible, for 5000 ms at most, and goes on as soon as it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 5000));
    EXPECT_TRUE(applicationChildren().contains(&menu));
    EXPECT_TRUE(applicationChildren().contains(&window));
    // The position in the list serves as the child index, which works because
    // applicationChildren() drops nothing but null children.
    EXPECT_EQ(root->child(int(applicationChildren().indexOf(&menu)))->role(), QAccessible::PopupMenu);

    // The open sub-menu stays under its item, the combo box's list under the combo box.
    sub->popup(QPoint(60, 30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub->isVisible(); }, 5000));
    // The sub-menu is a visible pop-up like its parent, so being open is not enough to be listed:
    // it must not appear twice in the tree.
    EXPECT_FALSE(applicationChildren().contains(sub));
    QAccessibleInterface *menuIface = QAccessible::queryAccessibleInterface(&menu);
    QAccessibleInterface *rotation = nullptr;
    // Searches the menu's items by name, so the test does not depend on the position of the entry.
    for (int i = 0; i < menuIface->childCount(); ++i)
        if (menuIface->child(i)->text(QAccessible::Name) == QStringLiteral("Rotation"))
            rotation = menuIface->child(i);
    // Stops the test here, as the next lines dereference the item.
    ASSERT_NE(rotation, nullptr);
    ASSERT_EQ(rotation->childCount(), 1);
    EXPECT_EQ(rotation->child(0)->object(), sub);
    sub->hide();
    menu.hide();
    EXPECT_FALSE(applicationChildren().contains(&menu));

    combo->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }, 5000));
    // view()->window() is the separate top-level window that holds the open list, not the window
    // the combo box lives in.
    for (QObject *o : applicationChildren())
        EXPECT_NE(o, combo->view()->window()) << "the list of the combo box";
    combo->hidePopup();
}

TEST(ApplicationAccessibility, AButtonShowingOnlyAPictureIsNamedAfterItsHint)
{
    InstallApplicationAccessibility();
    QWidget window;
    auto *picture = new QToolButton(&window);
    picture->setToolTip(QStringLiteral("Fermer"));
    auto *arrow = new QToolButton(&window);
    arrow->setArrowType(Qt::UpArrow);
    arrow->setToolTip(QStringLiteral("Liste des documents ouverts"));
    // Has both a hint and a chosen name, to show which one wins.
    auto *named = new QToolButton(&window);
    named->setToolTip(QStringLiteral("Une aide"));
    named->setAccessibleName(QStringLiteral("Un nom choisi"));
    // Its own text must win over the hint.
    auto *texted = new QPushButton(QStringLiteral("Valider"), &window);
    texted->setToolTip(QStringLiteral("Valide la fiche"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Asks for the interface at each call, so a name read after a change is the current one.
    const auto nameOf
        = [](QWidget *widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
    EXPECT_EQ(nameOf(picture), QStringLiteral("Fermer"));
    EXPECT_EQ(nameOf(arrow), QStringLiteral("Liste des documents ouverts"));
    EXPECT_EQ(nameOf(named), QStringLiteral("Un nom choisi"));
    EXPECT_EQ(nameOf(texted), QStringLiteral("Valider"));
    // A hint that changes renames the button it named; a chosen name stays.
    picture->setToolTip(QStringLiteral("Réduire"));
    named->setToolTip(QStringLiteral("Une autre aide"));
    EXPECT_EQ(nameOf(picture), QStringLiteral("Réduire"));
    EXPECT_EQ(nameOf(named), QStringLiteral("Un nom choisi"));
    // Made after the window showed.
    auto *late = new QToolButton(&window);
    // A child added to a window already on screen stays hidden until it is shown itself, hence the
    // separate show().
    late->setToolTip(QStringLiteral("Agrandir"));
    late->show();
    EXPECT_EQ(nameOf(late), QStringLiteral("Agrandir"));
}
