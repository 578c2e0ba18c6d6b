#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

// The preview of the glass, on which the user draws the area to scan: a drag draws a new
// rectangle, a drag inside it moves it, and its eight handles adjust its sides. The area is kept
// in millimetres of the glass.
class ScanPreviewArea : public QWidget
{
    Q_OBJECT
public:
    explicit ScanPreviewArea(QWidget *parent = nullptr);

    // The glass in millimetres (its top left is the origin of the device's coordinates).
    void setGlass(const QRectF &glassMm);
    // The preview image of the whole glass; a null image clears it.
    void setPreview(const QImage &image);
    const QImage &preview() const { return m_image; }
    bool hasPreview() const { return !m_image.isNull(); }

    // The area drawn, in millimetres; empty when none (the whole glass).
    QRectF area() const { return m_area; }
    void setArea(const QRectF &areaMm);

    // Where the glass is drawn in the widget, and the conversions between the two.
    QRectF glassRect() const;
    QPointF toWidget(QPointF mm) const;
    QPointF toMm(QPointF widgetPoint) const;

    QSize sizeHint() const override { return { 220, 300 }; }

Q_SIGNALS:
    // The user changed the area (empty: the whole glass).
    void areaChanged(const QRectF &areaMm);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum Grip { None = -1, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, Move, New };
    QList<QPointF> handlePoints() const;
    Grip gripAt(QPointF p) const;

    QImage m_image;
    QRectF m_glass = { 0, 0, 210, 297 };
    QRectF m_area;
    Grip m_grip = None;
    QPointF m_pressMm;
    QRectF m_pressArea;
};
