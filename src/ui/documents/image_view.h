#pragma once

#include "core/common/recognized_word.h"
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
    // Writable access; call imageChanged() after writing.
    TDibGraphic &mutableGraphic() { return m_graphic; }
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

    // Path of the file the image was last written to.
    QString lastSavedPath() const { return m_lastSavedPath; }
    void setLastSavedPath(const QString &path) { m_lastSavedPath = path; }

    // Words recognised on the page by an earlier OCR run, kept with the pixels they were read
    // from: they hold only while the page shows those very pixels (an edit makes them stale).
    void setRecognizedWords(const TDibGraphic &page, const TRecognizedWords &words)
    {
        m_words = words;
        m_wordsKey = page.image().cacheKey();
        m_wordsSize = page.image().size();
    }
    // The words of the page as it is now, or false when it holds none from a run on these pixels.
    bool recognizedWords(TRecognizedWords &words) const
    {
        const QImage &now = graphic().image();
        if (m_wordsKey == 0 || now.cacheKey() != m_wordsKey || now.size() != m_wordsSize)
            return false;
        words = m_words;
        return true;
    }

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
    QString m_lastSavedPath;
    TRecognizedWords m_words;
    qint64 m_wordsKey = 0;
    QSize m_wordsSize;
};
