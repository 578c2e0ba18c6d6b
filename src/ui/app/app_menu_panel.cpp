#include "ui/app/app_menu_panel.h"

#include "ui/common/look_helpers.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int menuColumnWidth = 170;

// An item of the menu as assistive technology sees it: a menu item that can be pressed.
class MenuItemAccessible : public QAccessibleWidget
{
public:
    explicit MenuItemAccessible(QToolButton *button)
        : QAccessibleWidget(button, QAccessible::MenuItem)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // The "&" that marks a keyboard shortcut is removed so that it is not read out as part of
        // the name.
        if (t == QAccessible::Name)
            return static_cast<QToolButton *>(widget())->text().remove(u'&');
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        return s;
    }
    QStringList actionNames() const override
    {
        // A disabled item offers no action, and doAction checks again because the state may have
        // changed in between.
        return widget()->isEnabled() ? QStringList { pressAction() } : QStringList();
    }
    void doAction(const QString &action) override
    {
        // click() emits the same signal as the mouse, so both ways run the same handler.
        if (action == pressAction() && widget()->isEnabled())
            static_cast<QToolButton *>(widget())->click();
    }
};

QAccessibleInterface *menuAccessibleFactory(const QString &, QObject *object)
{
    if (auto *button = qobject_cast<QToolButton *>(object); button && button->property("menuItem").toBool())
        return new MenuItemAccessible(button);
    if (auto *frame = qobject_cast<AppMenuPanel *>(object))
        return new QAccessibleWidget(frame, QAccessible::PopupMenu, QStringLiteral("Menu"));
    if (auto *column = qobject_cast<QWidget *>(object);
        column && column->objectName() == QLatin1String("MNU_FILE") && qobject_cast<AppMenuPanel *>(column->parent()))
        return new QAccessibleWidget(column, QAccessible::MenuBar, QStringLiteral("Menu de l'application"));
    return nullptr;
}

// Colours of the menu column and the about panel.
QString menuStyleSheet()
{
    // The rules select by object name and by the "menuItem" property; renaming a widget in the
    // build methods without changing them here loses its colours.
    return QStringLiteral("QWidget#MNU_FILE { background: #1e6fc8; }"
                          "QToolButton[menuItem=\"true\"] { color: white; background: transparent; border: none;"
                          " padding: 8px 14px; text-align: left; }"
                          "QToolButton[menuItem=\"true\"]:hover { background: #2b82e0; }"
                          "QToolButton[menuItem=\"true\"]:pressed { background: #185aa3; }"
                          "QToolButton[menuItem=\"true\"]:focus { background: #2b82e0; border: 1px dotted white; }"
                          "QToolButton[menuItem=\"true\"]:disabled { color: #a9c8ea; }"
                          "QLabel#TE_APPNAME { color: #1e6fc8; }"
                          "QLabel#TE_VERSION, QLabel#TE_CREDIT, QLabel#TE_DATES { color: #3c4650; }"
                          "QLabel#TE_QUOTE { color: #6b7580; font-style: italic; }"
                          "QLabel#TE_LEGAL { color: #8a939c; }"
                          "QFrame#OBJ_BEVEL { color: #c5ccd4; }");
}

} // namespace

QWidget *AppMenuPanel::mainWindow() const
{
    return parentWidget();
}

QString AppMenuPanel::siteLinkText()
{
    return QStringLiteral("Cliquez pour accéder au site Internet de %1").arg(QStringLiteral("Vellumio"));
}

AppMenuPanel::AppMenuPanel(QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(menuAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("OBJ_MENUFRAME"));
    setAccessibleName(QStringLiteral("Menu"));
    setFont(GetUIFont());
    setStyleSheet(menuStyleSheet());

    buildMenuColumn();
    buildAboutPanel();
    resize(560, 330);
}

// The blue column of menu items: "Options" and "Quitter".
void AppMenuPanel::buildMenuColumn()
{
    m_menuColumn = new QWidget(this);
    m_menuColumn->setObjectName(QStringLiteral("MNU_FILE"));
    m_menuColumn->setAttribute(Qt::WA_StyledBackground);
    auto *menu = new QVBoxLayout(m_menuColumn);
    menu->setContentsMargins(0, 12, 0, 12);
    menu->setSpacing(2);
    auto makeItem = [this](const char *name, const QString &icon, const QString &text) {
        auto *b = new QToolButton(m_menuColumn);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("menuItem", true);
        b->setIcon(QIcon(icon));
        b->setIconSize(QSize(20, 20));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAccessibleName(text);
        b->installEventFilter(this);
        return b;
    };
    MNU_FILE_OPTIONS
        = makeItem("MNU_FILE_OPTIONS", QStringLiteral(":/vellumio/app/options.svg"), QStringLiteral("Options"));
    MNU_FILE_CLOSE = makeItem("MNU_FILE_CLOSE", QStringLiteral(":/vellumio/app/quit.svg"), QStringLiteral("Quitter"));
    menu->addWidget(MNU_FILE_OPTIONS);
    menu->addWidget(MNU_FILE_CLOSE);
    menu->addStretch(1);

    connect(MNU_FILE_OPTIONS, &QToolButton::clicked, this, [this] {
        hide();
        Q_EMIT optionsRequested();
    });
    connect(MNU_FILE_CLOSE, &QToolButton::clicked, this, [this] {
        hide();
        if (QWidget *main = mainWindow())
            main->close();
    });
}

// The panel beside the column: name, version, site, credits and the legal notice.
void AppMenuPanel::buildAboutPanel()
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("GB_ABOUT"));
    TE_APPNAME = new QLabel(QStringLiteral("Vellumio"), m_panel);
    TE_APPNAME->setObjectName(QStringLiteral("TE_APPNAME"));
    QFont big = font();
    big.setPointSize(24);
    big.setBold(true);
    TE_APPNAME->setFont(big);
    TE_VERSION = new QLabel(m_panel);
    TE_VERSION->setObjectName(QStringLiteral("TE_VERSION"));
    TE_SITEINTERNET = new QLabel(m_panel);
    TE_SITEINTERNET->setObjectName(QStringLiteral("TE_SITEINTERNET"));
    TE_SITEINTERNET->setTextFormat(Qt::RichText);
    TE_SITEINTERNET->setText(
        QStringLiteral("<a href=\"site\" style=\"color:#1e6fc8\">%1</a>").arg(siteLinkText().toHtmlEscaped()));
    TE_SITEINTERNET->setCursor(Qt::PointingHandCursor);
    connect(TE_SITEINTERNET, &QLabel::linkActivated, this, [this] {
        hide();
        Q_EMIT siteRequested();
    });
    TE_CREDIT = new QLabel(QStringLiteral("Conçu et développé par l'équipe Vellumio."), m_panel);
    TE_CREDIT->setObjectName(QStringLiteral("TE_CREDIT"));
    TE_DATES = new QLabel(QStringLiteral("2014 – 2026"), m_panel);
    TE_DATES->setObjectName(QStringLiteral("TE_DATES"));
    TE_QUOTE = new QLabel(QStringLiteral("« Le papier se range, le document se retrouve. »"), m_panel);
    TE_QUOTE->setObjectName(QStringLiteral("TE_QUOTE"));
    OBJ_BEVEL = new QFrame(m_panel);
    OBJ_BEVEL->setObjectName(QStringLiteral("OBJ_BEVEL"));
    OBJ_BEVEL->setFrameShape(QFrame::HLine);
    OBJ_BEVEL->setFrameShadow(QFrame::Plain);
    TE_LEGAL
        = new QLabel(QStringLiteral("Ce logiciel est protégé par le droit d'auteur et les traités internationaux. "
                                    "Toute reproduction ou diffusion non autorisée de ce logiciel, ou d'une partie "
                                    "de celui-ci, est interdite."),
            m_panel);
    TE_LEGAL->setObjectName(QStringLiteral("TE_LEGAL"));
    TE_LEGAL->setWordWrap(true);
    QFont small = font();
    small.setPointSize(7);
    TE_LEGAL->setFont(small);

    TE_APPNAME->move(24, 18);
    TE_VERSION->move(26, 66);
    TE_SITEINTERNET->move(26, 90);
    TE_CREDIT->move(26, 124);
    TE_DATES->move(26, 142);
    for (QLabel *l : { TE_APPNAME, TE_VERSION, TE_SITEINTERNET, TE_CREDIT, TE_DATES, TE_QUOTE })
        l->adjustSize();
}

void AppMenuPanel::Prepare(const QString &appVersion, bool is64bit, const QPixmap &background)
{
    TE_VERSION->setText(QStringLiteral("Version ") + appVersion + QStringLiteral(" (")
        + (is64bit ? QStringLiteral("64-bit") : QStringLiteral("32-bit")) + QStringLiteral(")"));
    TE_VERSION->adjustSize();
    BMP_BACK = background;
    update();
}

void AppMenuPanel::ShowAt(const QPoint &globalTopLeft, const QSize &size)
{
    move(globalTopLeft);
    resize(size);
    show();
    raise();
    activateWindow();
    const QList<QToolButton *> enabled = items();
    if (!enabled.isEmpty())
        enabled.first()->setFocus(Qt::PopupFocusReason);
    QAccessibleEvent started(this, QAccessible::PopupMenuStart);
    QAccessible::updateAccessibility(&started);
}

QList<QToolButton *> AppMenuPanel::items() const
{
    QList<QToolButton *> list;
    for (QToolButton *b : { MNU_FILE_OPTIONS, MNU_FILE_CLOSE })
        if (b->isEnabled())
            list << b;
    return list;
}

void AppMenuPanel::moveFocus(int step)
{
    const QList<QToolButton *> list = items();
    if (list.isEmpty())
        return;
    const qsizetype at = list.indexOf(qobject_cast<QToolButton *>(focusWidget()));
    const qsizetype next = at < 0 ? 0 : (at + step + list.size()) % list.size();
    list[next]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool AppMenuPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == MNU_FILE_OPTIONS || watched == MNU_FILE_CLOSE)) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Tab:
            moveFocus(1);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Backtab:
            moveFocus(-1);
            return true;
        case Qt::Key_Home:
        case Qt::Key_End: {
            const QList<QToolButton *> list = items();
            if (!list.isEmpty())
                (key->key() == Qt::Key_Home ? list.first() : list.last())->setFocus(Qt::OtherFocusReason);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!key->isAutoRepeat())
                static_cast<QToolButton *>(watched)->click();
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void AppMenuPanel::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    QAccessibleEvent ended(this, QAccessible::PopupMenuEnd);
    QAccessible::updateAccessibility(&ended);
}

void AppMenuPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!BMP_BACK.isNull())
        p.drawPixmap(rect(), BMP_BACK);
    else
        p.fillRect(rect(), Qt::white);
    p.setPen(QColor(0xC5, 0xCC, 0xD4));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void AppMenuPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    FrameResize();
}

void AppMenuPanel::FrameResize()
{
    m_menuColumn->setGeometry(0, 0, menuColumnWidth, height());
    m_panel->setGeometry(menuColumnWidth, 0, width() - menuColumnWidth, height());
    const int w = m_panel->width();
    const int h = m_panel->height();
    // The legal notice keeps its left edge, ends 8 pixels short of the right edge and sits
    // 8 pixels above the bottom; the bevel 8 pixels above it; the quotation above the bevel.
    const int left = 26;
    const int legalWidth = qMax(40, w - left - 8);
    const int legalHeight = TE_LEGAL->heightForWidth(legalWidth);
    TE_LEGAL->setGeometry(left, h - 8 - legalHeight, legalWidth, legalHeight);
    OBJ_BEVEL->setGeometry(left, TE_LEGAL->y() - 8 - 2, legalWidth, 2);
    TE_QUOTE->adjustSize();
    const int bevelBottom = OBJ_BEVEL->y() + OBJ_BEVEL->height();
    TE_QUOTE->move(left, bevelBottom - 8 - TE_QUOTE->height());
}

void AppMenuPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        Q_EMIT dismissed();
        return;
    }
    QFrame::keyPressEvent(event);
}
