/*
 * Draws the two moving parts of the gauge with QPainter: a ring of twelve fading blocks and a
 * percentage bar. In both, setters only store state and request a repaint, and paintEvent derives
 * the picture from that state. The ring advances by its own timer, while the bar moves only when
 * given a new value.
 */
#include "ui/common/gauge_widgets.h"

#include <QPainter>
#include <QtMath>

TxxBusyIndicator::TxxBusyIndicator(QWidget *parent)
    : QWidget(parent)
{
    // Twelve steps of 80 ms make one turn in 960 ms.
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void TxxBusyIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TxxBusyIndicator::setSpinning(bool on)
{
    // The step is not reset, so the ring resumes where it stopped. The repaint below is needed
    // because a stopped timer no longer triggers one, and the ring at rest looks different.
    if (on)
        m_timer.start();
    else
        m_timer.stop();
    update();
}

void TxxBusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    // With the origin at the centre, each block is drawn in the same upright place and only the
    // rotation differs. For a side of 36, blocks are 4 wide and reach from radius 7.65 to 17.
    p.translate(width() / 2.0, height() / 2.0);
    const qreal outer = side / 2.0 - 1;
    const qreal inner = outer * 0.45;
    const qreal thick = qMax<qreal>(2.0, side / 9.0);
    for (int i = 0; i < 12; ++i) {
        // The head block is full colour, the tail fades out.
        const int age = (m_step - i + 12) % 12;
        QColor c = m_color;
        // With the step at 2, block 2 has age 0 and is opaque, block 1 has age 1 and about 0.92,
        // and block 3 has age 11, where 0.08 is raised to 0.15. The + 12 above keeps the remainder
        // from going negative. At rest every block has 0.25.
        c.setAlphaF(m_timer.isActive() ? qMax(0.15, 1.0 - age / 12.0) : 0.25);
        // Saved and restored around each block; otherwise the rotations would add up.
        p.save();
        p.rotate(i * 30.0);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(-thick / 2, -outer, thick, outer - inner), thick / 2, thick / 2);
        p.restore();
    }
}

TxxFlatBar::TxxFlatBar(QWidget *parent)
    : QWidget(parent)
{
}

void TxxFlatBar::setValue(int value)
{
    // Limited before the comparison, so 120 on a full bar counts as no change and costs no
    // repaint.
    value = qBound(0, value, 100);
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void TxxFlatBar::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TxxFlatBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, QColor(0xE6, 0xE6, 0xE6));
    // Whole pixels, rounded down: 37 on a bar 150 wide fills 55. Multiplying before dividing
    // matters, as 37 / 100 alone would be 0.
    const int filled = r.width() * m_value / 100;
    p.fillRect(QRect(r.left(), r.top(), filled, r.height()), m_color);
    const QString text = QStringLiteral("%1 %").arg(m_value);
    // The text stays readable over both parts of the bar.
    p.setPen(QColor(0x30, 0x30, 0x30));
    p.drawText(r, Qt::AlignCenter, text);
    p.save();
    // The same text is drawn again at the same place, clipped to the filled part, so a digit
    // across the edge changes colour there. Pure blue has lightness 127, below 140, and gets white
    // text.
    p.setClipRect(QRect(r.left(), r.top(), filled, r.height()));
    p.setPen(m_color.lightness() < 140 ? Qt::white : Qt::black);
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
}
