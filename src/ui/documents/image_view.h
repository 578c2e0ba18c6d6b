#pragma once

#include "core/imaging/dib_graphic.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QRect>

// The image view of a document window: shows one page at a zoom in percent, draws only the
// visible part (a reduced page is scaled once and kept), and lets the user draw one rectangle
// with the mouse (rubber-band mode). The wheel does not scroll: it is handed to the window,
// which turns it into zoom steps.
class ImageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class MouseMode { None, RubberBand };

    explicit ImageView(QWidget *parent = nullptr);

    const TDibGraphic &graphic() const { return m_graphic; }
    // Replaces the image (the selection is dropped) and redraws.
    void setGraphic(const TDibGraphic &graphic);
    // Shows `page` in place of the image (its pixels shared, never written) and redraws: the
    // selection stays when the size is the same and goes otherwise.
    void showPage(const TDibGraphic &page);
    // Redraws the image from scratch (the reduced copy is made again).
    void imageChanged();

    int zoomPercent() const { return m_zoom; }
    // Accepts 1 to 10000 percent; returns false for other values.
    bool setZoomPercent(int percent);

    MouseMode mouseMode() const { return m_mode; }
    // Leaving rubber-band mode drops the selection.
    void setMouseMode(MouseMode mode);

    // Selected rectangle in image pixels (empty when none).
    QRect selection() const { return m_selection; }
    bool hasSelection() const { return !m_selection.isEmpty(); }
    void setSelection(const QRect &rect);
    void clearSelection();
    // Cuts the image to the selection and drops the selection; false when nothing is selected.
    bool cropToSelection();

    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &color);

    // Image rectangle in viewport coordinates at the current zoom and scroll position.
    QRect imageRectInViewport() const;
    // Viewport point to image pixel (not clamped).
    QPoint viewportToImage(const QPoint &p) const;

Q_SIGNALS:
    void wheelTurned(int delta);
    void selectionChanged();
    void zoomChanged(int percent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSize displaySize() const;
    void updateScrollBars();
    const QImage &reducedPage();

    TDibGraphic m_graphic;
    int m_zoom = 100;
    MouseMode m_mode = MouseMode::None;
    QRect m_selection;
    bool m_dragging = false;
    QPoint m_dragStart;
    QColor m_background = Qt::darkGray;
    QImage m_reduced; // the page scaled to a zoom below 100 %
    int m_reducedZoom = 0;
};
