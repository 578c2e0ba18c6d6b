// The main window's document area: the area with its tabs at the bottom, the button listing the
// open documents laid at the right end of the tab row, the adding of a document window, and the
// walk that asks every document before the window closes.

#include "ui/app/main_window.h"

#include "ui/app/document_area.h"
#include "ui/common/cancellable_work.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

// The document area, its tabs at the bottom and the button listing the open documents.
void MainWindow::buildDocumentArea()
{
    OBJ_MDIAREA = new DocumentArea(this);
    setCentralWidget(OBJ_MDIAREA);
    // A child of the window, not of the document area, laid over the area's tab row: the area's
    // accessible object lists only its documents, so a child of its own would be out of reach of
    // a screen reader.
    OBJ_TABLIST = new QToolButton(this);
    OBJ_TABLIST->setObjectName(QStringLiteral("OBJ_TABLIST"));
    OBJ_TABLIST->setArrowType(Qt::UpArrow);
    OBJ_TABLIST->setAutoRaise(true);
    OBJ_TABLIST->setToolTip(QStringLiteral("Liste des documents ouverts"));
    // An arrow has no text: a screen reader says the hint.
    OBJ_TABLIST->setAccessibleName(OBJ_TABLIST->toolTip());
    auto *tabList = new QMenu(OBJ_TABLIST);
    tabList->setObjectName(QStringLiteral("PMNU_TABLIST"));
    // The list opens on a click (not as the button's own instant pop-up menu, which Qt's
    // accessible actions cannot open), filled at that moment and laid above the arrow, over
    // the tabs' row at the bottom of the window.
    connect(OBJ_TABLIST, &QToolButton::clicked, this, [this, tabList] {
        tabList->clear();
        for (QMdiSubWindow *sub : OBJ_MDIAREA->subWindowList(QMdiArea::CreationOrder)) {
            QString title = sub->windowTitle();
            title.replace(QStringLiteral("[*]"), sub->isWindowModified() ? QStringLiteral("*") : QString());
            QAction *a = tabList->addAction(title);
            a->setCheckable(true);
            a->setChecked(sub == OBJ_MDIAREA->activeSubWindow());
            QPointer<QMdiSubWindow> target(sub);
            connect(a, &QAction::triggered, this, [this, target] {
                if (target)
                    OBJ_MDIAREA->setActiveSubWindow(target);
            });
        }
        const QSize size = tabList->sizeHint();
        const QPoint topRight = OBJ_TABLIST->mapToGlobal(QPoint(OBJ_TABLIST->width(), 0));
        tabList->popup(QPoint(topRight.x() - size.width(), topRight.y() - size.height()));
    });
    OBJ_TABLIST->hide();
    connect(OBJ_MDIAREA, &QMdiArea::subWindowActivated, this, [this] { placeTabListButton(); });
}

QMdiSubWindow *MainWindow::addDocumentWindow(QWidget *window)
{
    QMdiSubWindow *sub = OBJ_MDIAREA->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    OBJ_MDIAREA->setActiveSubWindow(sub);
    connect(sub, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { placeTabListButton(); }); });
    placeTabListButton();
    OBJ_MDIAREA->viewport()->update();
    return sub;
}

bool MainWindow::FormCloseQuery()
{
    const QList<QMdiSubWindow *> windows = OBJ_MDIAREA->subWindowList(QMdiArea::CreationOrder);
    for (const QPointer<QMdiSubWindow> sub : windows) {
        if (!sub)
            continue;
        // A window's background work (an edit, an export) is stopped and waited for first.
        if (auto *work = dynamic_cast<CancellableWork *>(sub.data()))
            work->cancelWorkAndWait();
        else if (auto *inner = dynamic_cast<CancellableWork *>(sub->widget()))
            inner->cancelWorkAndWait();
        if (sub && !sub->close())
            return false;
    }
    return true;
}

void MainWindow::placeTabListButton()
{
    if (FPlacingTabBar || !OBJ_MDIAREA)
        return;
    QTabBar *tabs = OBJ_MDIAREA->findChild<QTabBar *>();
    if (!tabs || !tabs->isVisible() || OBJ_MDIAREA->subWindowList().isEmpty()) {
        OBJ_TABLIST->hide();
        return;
    }
    FPlacingTabBar = true;
    // The tab-list button sits at the right end of the tab row; the tabs keep the rest.
    const int side = tabs->height();
    const QRect areaRect = OBJ_MDIAREA->rect();
    QRect g = tabs->geometry();
    const int right = areaRect.right() - side;
    if (g.right() > right) {
        g.setRight(right);
        tabs->setGeometry(g);
    }
    OBJ_TABLIST->setGeometry(QRect(OBJ_MDIAREA->mapTo(this, QPoint(right + 1, g.top())), QSize(side, side)));
    OBJ_TABLIST->show();
    OBJ_TABLIST->raise();
    FPlacingTabBar = false;
}
