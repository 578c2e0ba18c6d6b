/*
 * Builds the ribbon as three stacked rows: a caption line with quick-access buttons, a row with
 * the menu button and page tabs, and a stack of pages holding groups of large buttons. The tab bar
 * holds the current index, and the page stack follows it through a signal connection, so a tab and
 * its page must share the same index. Callers fill it from the outside in: a page first, then
 * groups on that page, then buttons in a group, because each step finds its place through the
 * layout made by the step before.
 */
#include "ui/app/ribbon_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The selectors match object names and the dynamic properties ribbonGroup, ribbonGroupCaption,
// ribbonLarge and quickAccess set in the code below. Renaming one side alone silently drops that
// part of the look. Keep the text plain ASCII, as it is decoded as Latin-1.
const char *const ribbonStyle = R"(
RibbonBar { background: #f3f4f6; }
QLabel#TE_RIBBONCAPTION { color: #3c4650; }
QToolButton#PB_SHAPEBUTTON {
    background: #1e6fc8; color: white; border: none; padding: 4px 16px; font-weight: bold;
}
QToolButton#PB_SHAPEBUTTON:hover { background: #2b82e0; }
QToolButton#PB_SHAPEBUTTON:pressed { background: #185aa3; }
QTabBar#OBJ_TBPAGER_TABS::tab {
    background: transparent; color: #3c4650; border: 1px solid transparent; border-bottom: none;
    padding: 4px 14px; margin-right: 2px;
}
QTabBar#OBJ_TBPAGER_TABS::tab:hover { color: #1e6fc8; }
QTabBar#OBJ_TBPAGER_TABS::tab:selected {
    background: #ffffff; color: #1e6fc8; border-color: #d5d8dc;
}
QStackedWidget#OBJ_RIBBONPAGES { background: #ffffff; border-top: 1px solid #d5d8dc; border-bottom: 1px solid #d5d8dc; }
QFrame[ribbonGroup="true"] { background: transparent; border: none; border-right: 1px solid #e1e4e8; }
QLabel[ribbonGroupCaption="true"] { color: #6b7580; }
QToolButton[ribbonLarge="true"] {
    background: transparent; border: 1px solid transparent; border-radius: 2px; padding: 3px 4px; color: #1f2a33;
}
QToolButton[ribbonLarge="true"]:hover { background: #deecf9; border-color: #b6d3ef; }
QToolButton[ribbonLarge="true"]:pressed { background: #c6def5; border-color: #8fbce6; }
QToolButton[ribbonLarge="true"]::menu-button { border: none; width: 14px; }
QToolButton[quickAccess="true"] { background: transparent; border: 1px solid transparent; border-radius: 2px; padding: 1px; }
QToolButton[quickAccess="true"]:hover { background: #deecf9; border-color: #b6d3ef; }
)";

} // namespace

RibbonBar::RibbonBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OBJ_TBPAGER"));
    setStyleSheet(QString::fromLatin1(ribbonStyle));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Caption line: quick-access buttons on the left, the caption in the middle.
    auto *captionRow = new QHBoxLayout;
    captionRow->setContentsMargins(6, 2, 6, 2);
    auto *qat = m_quickAccessBar = new QWidget(this);
    qat->setObjectName(QStringLiteral("OBJ_QATB"));
    m_quickAccess = new QHBoxLayout(qat);
    m_quickAccess->setContentsMargins(0, 0, 0, 0);
    m_quickAccess->setSpacing(2);
    captionRow->addWidget(qat);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("TE_RIBBONCAPTION"));
    m_caption->setAlignment(Qt::AlignCenter);
    captionRow->addWidget(m_caption, 1);
    // Keeps the caption centred against the quick-access bar.
    m_balance = new QWidget(this);
    // Starts at zero because the quick-access bar is still empty; addQuickAccessButton widens it.
    m_balance->setFixedWidth(0);
    captionRow->addWidget(m_balance);
    root->addLayout(captionRow);

    // Tab row: the application button and the page tabs.
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(8);
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("PB_SHAPEBUTTON"));
    m_menuButton->setText(QStringLiteral("Menu"));
    m_menuButton->setCursor(Qt::PointingHandCursor);
    tabRow->addWidget(m_menuButton, 0, Qt::AlignBottom);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("OBJ_TBPAGER_TABS"));
    // The line under the tabs comes from the page stack's top border in the style sheet, so the
    // tab bar's own base line is turned off.
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_tabs->setCursor(Qt::PointingHandCursor);
    // Polished now, the tabs are measured with the style sheet from the first one added: measured
    // before, the row kept the plain style's narrower width and clipped the last tab.
    m_tabs->ensurePolished();
    tabRow->addWidget(m_tabs, 0, Qt::AlignBottom);
    tabRow->addStretch(1);
    root->addLayout(tabRow);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("OBJ_RIBBONPAGES"));
    m_pages->setFixedHeight(96);
    root->addWidget(m_pages);

    // A click is reported before the tab bar switches, so currentIndex() still gives the page
    // being left. The index is -1 for a click beside the tabs, and a click on the current tab
    // changes nothing; neither is announced.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0 && index != m_tabs->currentIndex())
            Q_EMIT pageChanging(m_tabs->currentIndex(), index);
    });
    // Runs for clicks and for changes made in code alike. The stack is switched before the signal
    // goes out, so a receiver asking for currentPageWidget() already gets the new page.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        Q_EMIT currentPageChanged(index);
    });
}

void RibbonBar::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}

QString RibbonBar::caption() const
{
    return m_caption->text();
}

QToolButton *RibbonBar::addQuickAccessButton(const QString &name, const QIcon &icon, const QString &text)
{
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    // Style sheet property selectors are evaluated when the widget is polished, so the property is
    // set here, before the button is first shown.
    b->setProperty("quickAccess", true);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    m_quickAccess->addWidget(b);
    // Measured again after each button so that both sides of the caption stay equally wide: if the
    // bar asks for 48 pixels, the spacer on the right becomes 48 too.
    m_balance->setFixedWidth(m_quickAccessBar->sizeHint().width());
    return b;
}

// Returns the page to be passed to addGroup. It is made without a parent because the stack takes
// ownership when it is added.
QWidget *RibbonBar::addPage(const QString &name, const QString &caption)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(4, 2, 4, 0);
    row->setSpacing(0);
    // This trailing stretch keeps the groups packed to the left; addGroup relies on it being the
    // last item of the row.
    row->addStretch(1);
    // The page must enter the stack before its tab is added: the first tab becomes current at
    // once, and the resulting currentChanged(0) selects page 0, which has to exist by then.
    m_pages->addWidget(page);
    m_tabs->addTab(caption);
    return page;
}

// The page must come from addPage, since its layout is cast to a horizontal box without a check.
QFrame *RibbonBar::addGroup(QWidget *page, const QString &name, const QString &caption)
{
    auto *group = new QFrame(page);
    group->setObjectName(name);
    group->setProperty("ribbonGroup", true);
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(4, 2, 6, 2);
    column->setSpacing(0);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    // The button row must stay the first item of the column, as addLargeButton fetches it by
    // position 0. Its stretch gives it the height left over by the caption below.
    column->addLayout(buttons, 1);
    auto *label = new QLabel(caption, group);
    label->setObjectName(name + QStringLiteral("_CAPTION"));
    label->setProperty("ribbonGroupCaption", true);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    auto *row = static_cast<QHBoxLayout *>(page->layout());
    // Inserts just before the trailing stretch, so groups appear in the order they are added: the
    // first sees a count of 1 and goes to 0, the second sees 2 and goes to 1.
    row->insertWidget(row->count() - 1, group);
    return group;
}

// The group must come from addGroup, whose first layout item is the button row.
QToolButton *RibbonBar::addLargeButton(QFrame *group, const QString &name, const QIcon &icon, const QString &caption)
{
    auto *b = new QToolButton(group);
    b->setObjectName(name);
    b->setProperty("ribbonLarge", true);
    b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumWidth(64);
    // Expanding vertically makes the button fill the row, so its hover and pressed backgrounds
    // cover the full height above the group caption.
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *buttons = static_cast<QHBoxLayout *>(group->layout()->itemAt(0)->layout());
    buttons->addWidget(b);
    return b;
}

// Gives -1 while no page has been added.
int RibbonBar::currentPage() const
{
    return m_tabs->currentIndex();
}

QWidget *RibbonBar::currentPageWidget() const
{
    return m_pages->currentWidget();
}

// Switches the page from code with the same signals as a click. From page 0, setCurrentPage(1)
// emits pageChanging(0, 1), then the tab change moves the stack and emits currentPageChanged(1).
// Asking for the current page emits nothing.
void RibbonBar::setCurrentPage(int index)
{
    if (index == m_tabs->currentIndex())
        return;
    // Emitted by hand because tabBarClicked reports only mouse clicks, not a change made through
    // setCurrentIndex.
    Q_EMIT pageChanging(m_tabs->currentIndex(), index);
    m_tabs->setCurrentIndex(index);
}

int RibbonBar::pageCount() const
{
    return m_tabs->count();
}

// An index out of range gives an empty string.
QString RibbonBar::pageCaption(int index) const
{
    return m_tabs->tabText(index);
}

void RibbonBar::paintEvent(QPaintEvent *)
{
    // Style sheets paint a plain QWidget subclass only through its style.
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}
