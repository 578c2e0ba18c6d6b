/*
 * A timer advances an offset every 30 ms and asks for a repaint, and paintEvent derives the
 * block's position from that offset.
 */
#include "ui/scanning/twain_waiting_bar.h"

#include <QLinearGradient>
#include <QPainter>

TwainWaitingBar::TwainWaitingBar(QWidget *parent)
    : QWidget(parent)
    , m_endColor(palette().highlight().color())
{
    setMinimumHeight(14);
    m_timer.setInterval(30);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The cycle covers the bar plus one block, so the block leaves completely before it
        // returns: for a width of 200 and a block of 50, its left edge runs from -50 to 199.
        const int span = std::max(1, width() + m_blockWidth);
        m_offset = (m_offset + 4) % span;
        update();
    });
}

void TwainWaitingBar::setEndColor(const QColor &color)
{
    m_endColor = color;
    update();
}

void TwainWaitingBar::setBlockWidth(int width)
{
    m_blockWidth = std::max(4, width);
    m_offset = m_blockWidth;
    update();
}

void TwainWaitingBar::setRunning(bool running)
{
    // Stopping keeps the offset, so a later start resumes from the same place.
    if (running)
        m_timer.start();
    else
        m_timer.stop();
}

void TwainWaitingBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, palette().base());
    const int left = m_offset - m_blockWidth;
    QLinearGradient g(left, 0, left + m_blockWidth, 0);
    QColor start = m_endColor;
    start.setAlpha(0);
    g.setColorAt(0, start);
    g.setColorAt(1, m_endColor);
    p.fillRect(QRect(left, r.top() + 1, m_blockWidth, r.height() - 1).intersected(r), g);
    p.setPen(palette().mid().color());
    p.drawRect(r);
}
