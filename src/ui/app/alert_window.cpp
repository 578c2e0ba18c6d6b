/*
 * Shows a small toast over its host window and hides it again after a delay. The setters fill in
 * the content; popup then measures the text, asks restingPlace for the corner position, slides the
 * frame up to it and starts the hide timer. The timer and the close button both end in dismiss. An
 * event filter on the host keeps a visible toast in its corner when the window changes size.
 */
#include "ui/app/alert_window.h"

#include "ui/common/look_helpers.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMdiArea>
#include <QPropertyAnimation>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>

namespace {
constexpr int alertWidth = 330;
constexpr int alertMargin = 12;
}

AlertWindow::AlertWindow(QWidget *host)
    : QFrame(host)
{
    setObjectName(QStringLiteral("OBJ_AlertWindow"));
    setFixedWidth(alertWidth);
    setStyleSheet(
        QStringLiteral("AlertWindow { background: #ffffff; border: 1px solid #c5ccd4; border-top: 3px solid #1e6fc8; }"
                       "QLabel#TE_ALERTCAPTION { color: #1f3f7f; }"
                       "QToolButton#PB_ALERTCLOSE { border: none; color: #6b7580; font-size: 12pt; }"
                       "QToolButton#PB_ALERTCLOSE:hover { color: #d9413a; }"));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);

    m_glyph = new QLabel(this);
    m_glyph->setGeometry(8, 12, 48, 48);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("TE_ALERTCAPTION"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("TE_ALERTTEXT"));
    m_text->setWordWrap(true);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("PB_ALERTCLOSE"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setToolTip(QStringLiteral("Fermer"));
    connect(m_close, &QToolButton::clicked, this, &AlertWindow::dismiss);
    setTextMargin(60);

    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(8000);
    connect(&m_hideTimer, &QTimer::timeout, this, &AlertWindow::dismiss);
    m_slide = new QPropertyAnimation(this, "pos", this);
    m_slide->setDuration(220);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // The host must not be null: it is watched here and measured in restingPlace.
    host->installEventFilter(this);
    // Without this the toast would appear together with its host, as child widgets do.
    hide();
}

void AlertWindow::setGlyph(const QIcon &icon)
{
    m_glyph->setPixmap(icon.pixmap(48, 48));
}

void AlertWindow::setTextMargin(int left)
{
    // With a margin of 60 the caption is 240 wide and ends at 300, just left of the close button
    // at 304. The text below the button is 18 wider and ends at 318.
    const int width = alertWidth - left - 30;
    m_caption->setGeometry(left, 12, width, 20);
    m_text->setGeometry(left, 34, width + 18, 40);
    m_close->setGeometry(alertWidth - 26, 6, 20, 20);
}

void AlertWindow::setCaptionText(const QString &caption)
{
    m_caption->setText(caption);
}

void AlertWindow::setText(const QString &text)
{
    m_text->setText(text);
}

QString AlertWindow::captionText() const
{
    return m_caption->text();
}

QString AlertWindow::text() const
{
    return m_text->text();
}

QPoint AlertWindow::restingPlace() const
{
    const QWidget *host = parentWidget();
    int bottom = host->height();
    // Direct children only, so that a status bar inside a nested window is not taken for the
    // host's own.
    if (auto *bar = host->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly); bar && bar->isVisible())
        bottom = bar->geometry().top();
    // Above the document tabs as well, so that the toast never hides one.
    if (auto *area = host->findChild<QMdiArea *>(); area && !area->subWindowList().isEmpty())
        if (auto *tabs = area->findChild<QTabBar *>(); tabs && tabs->isVisible())
            bottom = qMin(bottom, tabs->mapTo(host, QPoint(0, 0)).y());
    // For a host 1000 wide with the bar's top at 678, a toast 72 high goes to (658, 594).
    return QPoint(host->width() - width() - alertMargin, bottom - height() - alertMargin);
}

void AlertWindow::popup()
{
    QFont bold = font();
    bold.setBold(true);
    m_caption->setFont(bold);
    // Heights are fixed before restingPlace is called, since it reads height(). A text 40 high
    // gives 34 + 40 + 14 = 88.
    const int textHeight = m_text->heightForWidth(m_text->width());
    m_text->setFixedHeight(qMax(16, textHeight));
    setFixedHeight(qMax(72, m_text->y() + m_text->height() + 14));
    const QPoint target = restingPlace();
    m_slide->stop();
    m_slide->setStartValue(target + QPoint(0, 30));
    m_slide->setEndValue(target);
    // Placed at the start of the slide before it is shown, so it never flashes at its old
    // position.
    move(target + QPoint(0, 30));
    show();
    raise();
    m_slide->start();
    // Restarts a running timer, so a repeated popup stays for the full time.
    m_hideTimer.start();
}

void AlertWindow::dismiss()
{
    m_hideTimer.stop();
    m_slide->stop();
    hide();
}

bool AlertWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        // A running slide would carry on to the end point computed for the old size.
        m_slide->stop();
        move(restingPlace());
    }
    return QFrame::eventFilter(watched, event);
}
