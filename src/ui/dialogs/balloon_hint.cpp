/*
 * Shows a balloon whose tail points at a control or at a point of a form, and takes it away when
 * its delay ends or its target can no longer be seen. A show call first tests the target with
 * canPointAt, then watch() follows it through an event filter and a repeating timer, and showAt()
 * fills, places and shows the one reused BalloonWidget. When the target moves, checkSight() moves
 * the balloon along. HideBalloon() ends it all: it stops the timers, drops the watch and withdraws
 * a balloon still waiting to be shown.
 */
#include "ui/dialogs/balloon_hint.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Height of the tail and also half the width of its base; the layout margins reserve this much on
// the tail's side.
constexpr int kTail = 10;
constexpr int kRadius = 6;
} // namespace

BalloonWidget::BalloonWidget(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_text(new QLabel(this))
    , m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("KYBalloon"));
    // Keeps the keyboard focus where the user is typing when the balloon appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text->setWordWrap(true);
    m_text->setMaximumWidth(360);
    // Plain text shows a "<" in a message as it is instead of reading it as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_title->setTextFormat(Qt::PlainText);
    m_close->setObjectName(QStringLiteral("PB_BALLOONCLOSE"));
    m_close->setText(QStringLiteral("\u2715"));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Fermer"));
    m_close->setCursor(Qt::PointingHandCursor);
    // Hides the widget only, without passing through HideBalloon(); checkSight() finds it hidden
    // at its next tick and ends the watch.
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);

    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(m_icon, 0, Qt::AlignTop);
    head->addWidget(m_title, 1);
    head->addWidget(m_close, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addLayout(head);
    layout->addWidget(m_text);
    layout->setContentsMargins(10, 8 + kTail, 10, 10);
}

void BalloonWidget::setContent(const QIcon &icon, const QString &title, const QString &text)
{
    m_icon->setPixmap(icon.pixmap(24, 24));
    m_title->setText(title);
    m_text->setText(text);
    // pointAt() reads height() to choose a side, so the size must fit the new text before it is
    // called.
    adjustSize();
}

QString BalloonWidget::title() const
{
    return m_title->text();
}
QString BalloonWidget::text() const
{
    return m_text->text();
}

// Chooses the side, then the position, then the tail, each step using the one before. With the
// screen's bottom at 1079, an anchor at y 1000 and a height of 90, 1090 doesn't fit: the balloon
// goes above, at y 910, with its tail ending at 1000.
void BalloonWidget::pointAt(const QPoint &anchor)
{
    m_anchor = anchor;
    QScreen *screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);

    // Tail on top (balloon below the anchor) unless the balloon would leave the screen.
    m_tailOnTop = anchor.y() + height() <= area.bottom();
    auto *layout = this->layout();
    // Top and bottom margins add up to 28 on either side (18 + 10 or 8 + 20), so switching sides
    // leaves the height on which the choice was based unchanged.
    layout->setContentsMargins(10, 8 + (m_tailOnTop ? kTail : 0), 10, 10 + (m_tailOnTop ? 0 : kTail));
    adjustSize();

    int x = anchor.x() - 20;
    // The inner max keeps the upper limit from falling below the lower one when the balloon is
    // wider than the screen, as std::clamp requires.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - width()));
    const int y = m_tailOnTop ? anchor.y() : anchor.y() - height();
    // Keeps the tail's base clear of the rounded corners, at least 16 pixels from each side. If
    // the right edge is 1919, the anchor 1910 and the width 200, x is 1719 and the tail, wanted at
    // 191, is held at 184.
    m_tailX = std::clamp(anchor.x() - x, kRadius + kTail, std::max(kRadius + kTail, width() - kRadius - kTail));
    move(x, y);
    // The shape of the balloon, also without a compositing window manager.
    setMask(QRegion(outline().toFillPolygon().toPolygon())
                .united(QRegion(rect().adjusted(kRadius, m_tailOnTop ? kTail + kRadius : kRadius, -kRadius,
                    m_tailOnTop ? -kRadius : -kTail - kRadius))));
    update();
}

// Depends on the size, m_tailOnTop and m_tailX, so pointAt() sets them before it builds the mask
// from this shape. The half pixels centre the one-pixel border on whole pixels.
QPainterPath BalloonWidget::outline() const
{
    const QRectF body = m_tailOnTop ? QRectF(0.5, kTail + 0.5, width() - 1.0, height() - kTail - 1.0)
                                    : QRectF(0.5, 0.5, width() - 1.0, height() - kTail - 1.0);
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);
    QPainterPath tail;
    if (m_tailOnTop) {
        // The base starts one pixel inside the body so that united() merges both into one outline,
        // with no border line between them.
        tail.moveTo(m_tailX - kTail, body.top() + 1);
        tail.lineTo(m_tailX, 0.5);
        tail.lineTo(m_tailX + kTail, body.top() + 1);
    } else {
        tail.moveTo(m_tailX - kTail, body.bottom() - 1);
        tail.lineTo(m_tailX, height() - 0.5);
        tail.lineTo(m_tailX + kTail, body.bottom() - 1);
    }
    tail.closeSubpath();
    return path.united(tail);
}

void BalloonWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(118, 118, 118), 1));
    p.setBrush(QColor(255, 255, 225));
    p.drawPath(outline());
}

BalloonHint::BalloonHint(QObject *parent)
    : QObject(parent)
{
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &BalloonHint::HideBalloon);
    // Single shot and restarted by each ShowBalloonLater() call, so a quick series of requests
    // ends in one balloon.
    m_showTimer.setInterval(100);
    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &BalloonHint::onShowTimer);
    // What no event tells, such as a document window brought in front of the control.
    m_sightTimer.setInterval(200);
    connect(&m_sightTimer, &QTimer::timeout, this, &BalloonHint::checkSight);
}

BalloonHint::~BalloonHint()
{
    // Takes the event filters off and stops the sight timer before the balloon goes.
    watch(nullptr, {});
    delete m_balloon;
}

bool BalloonHint::canPointAt(const QWidget *target, const QPoint &point)
{
    if (!target || !target->isVisible() || target->width() <= 0 || target->height() <= 0)
        return false;
    const QWidget *window = target->window();
    if (window->isMinimized())
        return false;
    // A modal window of its own (a dialog's control) leaves it reachable; any other covers it.
    const QWidget *modal = QApplication::activeModalWidget();
    // A modal window is accepted when it is the target's own window or one of its ancestors.
    if (modal && modal != window && !modal->isAncestorOf(target))
        return false;
    // Nothing of its window lies over it there (a page or a document window in front).
    const QWidget *top = window->childAt(target->mapTo(window, point));
    // The topmost widget at the point must be the target or something inside it. childAt() returns
    // null over bare window background, which counts only when the target is the window itself.
    return top == target || target->isAncestorOf(top) || (!top && target == window);
}

QPoint BalloonHint::controlPoint(const QWidget *control)
{
    // Middle of the lower edge, 2 pixels up so that the point still lies inside the control for
    // childAt(): a 100 x 24 control gives (50, 22).
    return QPoint(control->width() / 2, control->height() - 2);
}

// Replaces the former watch, so at most one target is followed; a null target just ends it. The
// window is watched too because moving it sends no Move event to the control inside.
void BalloonHint::watch(QWidget *target, const QPoint &point)
{
    for (QWidget *w : { m_watched.data(), m_watchedWindow.data() })
        if (w)
            w->removeEventFilter(this);
    m_watched = target;
    m_watchedPoint = point;
    m_watchedWindow = target ? target->window() : nullptr;
    for (QWidget *w : { m_watched.data(), m_watchedWindow.data() })
        if (w)
            w->installEventFilter(this);
    if (target)
        m_sightTimer.start();
    else
        m_sightTimer.stop();
}

void BalloonHint::checkSight()
{
    // Also keeps a balloon the user has closed from being moved or hidden a second time.
    if (!m_balloon || !m_balloon->isVisible()) {
        // Closed by its own button.
        watch(nullptr, {});
        return;
    }
    if (!canPointAt(m_watched, m_watchedPoint)) {
        HideBalloon();
        return;
    }
    const QPoint anchor = m_watched->mapToGlobal(m_watchedPoint);
    // Placing the balloon redoes its layout and mask, so this is skipped while the anchor stands
    // still.
    if (anchor != m_balloon->anchor())
        m_balloon->pointAt(anchor);
}

bool BalloonHint::eventFilter(QObject *watched, QEvent *event)
{
    if (m_balloon && m_balloon->isVisible() && m_watched && (watched == m_watched || watched == m_watchedWindow)) {
        switch (event->type()) {
        case QEvent::Hide:
        case QEvent::WindowBlocked:
            // Not on screen any more, or behind a modal window.
            HideBalloon();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            // Laid out anew, moved with its window or minimised: the tail follows, or it goes.
            checkSight();
            break;
        default:
            break;
        }
    }
    // The events are only observed: the base class returns false, and the watched widget still
    // receives them.
    return QObject::eventFilter(watched, event);
}

void BalloonHint::setDelay(int ms)
{
    // Zero or a negative value leaves the former delay in force. A new one applies from the next
    // balloon, as showAt() reads it when it starts the timer.
    if (ms > 0)
        m_delay = ms;
}

QString BalloonHint::defaultTitle(int kind)
{
    switch (kind) {
    case -1:
        return QStringLiteral("Erreur !");
    case 0:
        return QStringLiteral("Attention !");
    default:
        return QStringLiteral("Information !");
    }
}

QIcon BalloonHint::iconForKind(int kind)
{
    QStyle *style = QApplication::style();
    switch (kind) {
    case -1:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case 0:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case 1:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    // Any kind other than -1, 0 and 1 takes the application's icon, or the information icon if
    // there is none.
    default: {
        const QIcon app = QApplication::windowIcon();
        return app.isNull() ? style->standardIcon(QStyle::SP_MessageBoxInformation) : app;
    }
    }
}

// Makes no visibility test of its own; both callers run canPointAt() and watch() first.
void BalloonHint::showAt(
    QWidget *owner, const QPoint &globalAnchor, const QString &text, const QString &title, int kind)
{
    if (!m_balloon) {
        m_balloon = new BalloonWidget(nullptr);
        // Once parented to a window, the balloon is destroyed with it. Clearing the pointer here
        // makes the next call create a new one and keeps the destructor from deleting it twice.
        connect(m_balloon, &QObject::destroyed, this, [this] { m_balloon = nullptr; });
    }
    // The pop-up belongs to the window of the control so that it stays above it.
    QWidget *window = owner ? owner->window() : nullptr;
    if (m_balloon->parentWidget() != window) {
        // setParent() hides the widget, and the flags are passed again so that it stays a separate
        // pop-up; show() below brings it back.
        m_balloon->setParent(window, Qt::ToolTip | Qt::FramelessWindowHint);
    }
    m_balloon->setContent(iconForKind(kind), title.isEmpty() ? defaultTitle(kind) : title, text);
    m_balloon->pointAt(globalAnchor);
    m_balloon->show();
    m_balloon->raise();
    // Only the latest balloon's delay counts.
    m_hideTimer.stop();
    m_hideTimer.setInterval(delay());
    m_hideTimer.start();
    Q_EMIT balloonShown();
}

void BalloonHint::ShowBalloon(QWidget *control, const QString &text, const QString &title, int kind)
{
    // A target that can't be pointed at is skipped silently, and a balloon already showing stays
    // as it is.
    if (!control || !canPointAt(control, controlPoint(control)))
        return;
    m_shownControl = control;
    watch(control, controlPoint(control));
    showAt(control, control->mapToGlobal(controlPoint(control)), text, title, kind);
}

void BalloonHint::ShowBalloonAt(QWidget *form, int x, int y, const QString &text, const QString &title, int kind)
{
    // x and y are in the form's own coordinates; a null form is refused by canPointAt() too.
    if (!canPointAt(form, QPoint(x, y)))
        return;
    m_shownControl = nullptr;
    watch(form, QPoint(x, y));
    showAt(form, form->mapToGlobal(QPoint(x, y)), text, title, kind);
}

void BalloonHint::ShowBalloonLater(QWidget *control, const QString &text, const QString &title, int kind)
{
    m_laterAtPoint = false;
    m_laterControl = control;
    m_laterText = text;
    m_laterTitle = title;
    m_laterKind = kind;
    // Restarts the 100 ms wait, and the last request wins: calls at 0 and 60 ms give one balloon
    // at 160 ms, with the second text.
    m_showTimer.start();
}

// Whether the target can be seen is tested now, when the wait is over, not when the balloon was
// requested.
void BalloonHint::onShowTimer()
{
    if (m_laterAtPoint) {
        if (m_laterForm)
            ShowBalloonAt(m_laterForm, m_laterX, m_laterY, m_laterText, m_laterTitle, m_laterKind);
    } else if (m_laterControl) {
        ShowBalloon(m_laterControl, m_laterText, m_laterTitle, m_laterKind);
    }
}

void BalloonHint::HideBalloon()
{
    m_hideTimer.stop();
    // A balloon still to come is withdrawn too.
    m_showTimer.stop();
    watch(nullptr, {});
    // The signal goes out only if a balloon was on screen, so repeated calls emit it once.
    if (m_balloon && m_balloon->isVisible()) {
        m_balloon->hide();
        Q_EMIT balloonHidden();
    }
    m_shownControl = nullptr;
}

// The widget is kept hidden between two balloons, so its existence alone doesn't mean that one is
// showing.
BalloonWidget *BalloonHint::visibleBalloon() const
{
    return (m_balloon && m_balloon->isVisible()) ? m_balloon : nullptr;
}
