/*
 * Draws the scanner glass scaled into the widget and turns mouse drags into a rectangle held in
 * millimetres. Painting and hit-testing convert through glassRect(), so the area keeps its place
 * on the glass when the widget is resized. A press records the grip, the point and the area at
 * that moment; moves recompute the area from this record, and the release settles it and emits
 * areaChanged. Setting the area from code emits nothing, which lets an owner answer the signal
 * with setArea() without a loop.
 */
#include "ui/scanning/scan_preview_area.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Serves as the drawn side of a handle, as its reach on either side of its centre when grabbed,
// and as the margin round the glass that leaves room for handles on its edge.
const double HandleSize = 7; // pixels
// Both the smallest side a resize can leave and the limit under which a new drag counts as a mere
// click.
const double MinimumSideMm = 5;

} // namespace

ScanPreviewArea::ScanPreviewArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OBJ_PREVIEW"));
    // Moves must arrive with no button held, or the cursor could not change over the handles.
    setMouseTracking(true);
    setMinimumSize(160, 220);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// An empty rectangle leaves the former glass in place, since the conversions divide by its size.
// The area is not clipped again here, so the glass should be set before the area.
void ScanPreviewArea::setGlass(const QRectF &glassMm)
{
    if (!glassMm.isEmpty())
        m_glass = glassMm;
    update();
}

void ScanPreviewArea::setPreview(const QImage &image)
{
    m_image = image;
    update();
}

// Clips to the glass first and compares afterwards: on a 210 × 297 glass an area of 250 × 297
// becomes 210 × 297 and is then stored as empty, meaning the whole glass.
void ScanPreviewArea::setArea(const QRectF &areaMm)
{
    m_area = areaMm.isEmpty() ? QRectF() : areaMm.normalized().intersected(m_glass);
    // The whole glass is no area drawn: a drag on it draws a new one.
    if (std::abs(m_area.width() - m_glass.width()) < 1 && std::abs(m_area.height() - m_glass.height()) < 1)
        m_area = QRectF();
    update();
}

// The smaller of the two scales keeps the proportions and fits both sides. A 220 × 300 widget
// leaves 206 × 286 inside the margins; for a 210 × 297 glass the scales are about 0.981 and 0.963,
// so the height decides and the glass is centred across the width.
QRectF ScanPreviewArea::glassRect() const
{
    const QRectF room = QRectF(rect()).adjusted(HandleSize, HandleSize, -HandleSize, -HandleSize);
    const double scale = std::min(room.width() / m_glass.width(), room.height() / m_glass.height());
    QRectF r(0, 0, m_glass.width() * scale, m_glass.height() * scale);
    r.moveCenter(room.center());
    return r;
}

QPointF ScanPreviewArea::toWidget(QPointF mm) const
{
    const QRectF g = glassRect();
    return { g.left() + (mm.x() - m_glass.left()) * g.width() / m_glass.width(),
        g.top() + (mm.y() - m_glass.top()) * g.height() / m_glass.height() };
}

// Clamped to the glass, so a drag that goes on outside it stops at the edge. toWidget() does not
// clamp.
QPointF ScanPreviewArea::toMm(QPointF p) const
{
    const QRectF g = glassRect();
    const double x = m_glass.left() + (p.x() - g.left()) * m_glass.width() / g.width();
    const double y = m_glass.top() + (p.y() - g.top()) * m_glass.height() / g.height();
    return { std::clamp(x, m_glass.left(), m_glass.right()), std::clamp(y, m_glass.top(), m_glass.bottom()) };
}

// Clockwise from the top left, in the order of the Grip values: gripAt() casts the position in
// this list straight to a Grip.
QList<QPointF> ScanPreviewArea::handlePoints() const
{
    const QRectF r(toWidget(m_area.topLeft()), toWidget(m_area.bottomRight()));
    const QPointF c = r.center();
    return { r.topLeft(), { c.x(), r.top() }, r.topRight(), { r.right(), c.y() }, r.bottomRight(),
        { c.x(), r.bottom() }, r.bottomLeft(), { r.left(), c.y() } };
}

// Handles are tested before the inside, because they overlap the area and would otherwise start a
// move. On a small area whose handles overlap each other, the first in the list wins.
ScanPreviewArea::Grip ScanPreviewArea::gripAt(QPointF p) const
{
    if (m_area.isEmpty())
        return New;
    const QList<QPointF> handles = handlePoints();
    for (int i = 0; i < handles.size(); ++i)
        if (std::abs(p.x() - handles[i].x()) <= HandleSize && std::abs(p.y() - handles[i].y()) <= HandleSize)
            return Grip(i);
    if (QRectF(toWidget(m_area.topLeft()), toWidget(m_area.bottomRight())).contains(p))
        return Move;
    return New;
}

void ScanPreviewArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF g = glassRect();
    p.fillRect(rect(), palette().window());
    if (m_image.isNull()) {
        p.fillRect(g, QColor(236, 236, 236));
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(g, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Cliquez sur « Aperçu »\npour voir la vitre"));
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(g, m_image);
    }
    p.setPen(QPen(Qt::gray, 1));
    p.drawRect(g);
    if (m_area.isEmpty())
        return;
    const QRectF a(toWidget(m_area.topLeft()), toWidget(m_area.bottomRight()));
    // Dim what is left out, outline the area and draw its handles.
    QPainterPath outside;
    // Subtracting the area from the glass dims only what will not be scanned and leaves the chosen
    // part at full brightness.
    outside.addRect(g);
    QPainterPath inside;
    inside.addRect(a);
    p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 90));
    p.setPen(QPen(QColor(0, 102, 204), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(a);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 102, 204), 1));
    for (const QPointF &h : handlePoints())
        p.drawRect(QRectF(h.x() - HandleSize / 2, h.y() - HandleSize / 2, HandleSize, HandleSize));
}

// The area itself is unchanged until the mouse moves; m_pressArea also serves to restore it after
// a plain click.
void ScanPreviewArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_grip = gripAt(event->position());
    m_pressMm = toMm(event->position());
    m_pressArea = m_area;
}

void ScanPreviewArea::mouseMoveEvent(QMouseEvent *event)
{
    if (m_grip == None) {
        const Grip over = gripAt(event->position());
        // Indexed by Grip, from TopLeft to New, so both must change together. gripAt() does not
        // return None, whose -1 would fall outside the table.
        static const Qt::CursorShape shapes[]
            = { Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor, Qt::SizeFDiagCursor,
                  Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor, Qt::SizeAllCursor, Qt::CrossCursor };
        setCursor(shapes[over]);
        return;
    }
    const QPointF mm = toMm(event->position());
    // Starts again from the area at the press rather than the current one, so repeated moves do
    // not add up and a side stopped by a limit follows the mouse back.
    QRectF r = m_pressArea;
    switch (m_grip) {
    case New:
        r = QRectF(m_pressMm, mm).normalized();
        break;
    case Move: {
        // The size is kept and only the position is limited: on a glass 210 wide, an area 100 wide
        // at 50 dragged 90 to the right would start at 140 and is held at 110.
        QPointF delta = mm - m_pressMm;
        r.translate(delta);
        // Kept on the glass.
        r.moveLeft(std::clamp(r.left(), m_glass.left(), m_glass.right() - r.width()));
        r.moveTop(std::clamp(r.top(), m_glass.top(), m_glass.bottom() - r.height()));
        break;
    }
    default: {
        const int g = int(m_grip);
        // A corner matches one vertical and one horizontal test, a side handle just one. Each
        // moved side stops 5 mm short of the opposite one, so the rectangle cannot turn over: with
        // the bottom at 100, the top goes no further than 95.
        if (g == TopLeft || g == Top || g == TopRight)
            r.setTop(std::min(mm.y(), r.bottom() - MinimumSideMm));
        if (g == BottomLeft || g == Bottom || g == BottomRight)
            r.setBottom(std::max(mm.y(), r.top() + MinimumSideMm));
        if (g == TopLeft || g == Left || g == BottomLeft)
            r.setLeft(std::min(mm.x(), r.right() - MinimumSideMm));
        if (g == TopRight || g == Right || g == BottomRight)
            r.setRight(std::max(mm.x(), r.left() + MinimumSideMm));
        break;
    }
    }
    m_area = r.intersected(m_glass);
    update();
}

// A new drag of 60 × 3 mm is too thin, so the area from before the press comes back, or none if
// there was none. The signal goes out after any left-button drag or click, even when the area ends
// up unchanged.
void ScanPreviewArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_grip == None)
        return;
    m_grip = None;
    // A click without a drag is no area.
    if (m_area.width() < MinimumSideMm || m_area.height() < MinimumSideMm)
        m_area = m_pressArea.width() >= MinimumSideMm && m_pressArea.height() >= MinimumSideMm ? m_pressArea : QRectF();
    update();
    Q_EMIT areaChanged(m_area);
}
