/*
 * Shows one page at a percentage zoom, with scrolling and a selection rectangle drawn by the
 * mouse. Three coordinate systems meet here: image pixels (the selection and the drag start), the
 * zoomed size from displaySize(), and viewport pixels, which imageRectInViewport() derives from
 * the scroll bars. Painting and mouse handling both rely on that rectangle, so they agree on where
 * the page lies. Below 100 % the paint code draws a cached reduced copy; from 100 % up it enlarges
 * just the visible source pixels. Whatever changes the image must pass through imageChanged(),
 * which drops the cache and recomputes the scroll ranges.
 */
#include "ui/documents/image_view.h"

#include "core/imaging/pixel_rows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>

#include <cmath>
#include <thread>

namespace {

// The view as assistive technology sees it: the document's picture, whose context menu opens
// with the "show menu" action as it does with the keyboard's menu key.
class ImageViewAccessible : public QAccessibleWidget
{
public:
    explicit ImageViewAccessible(ImageView *view)
        : QAccessibleWidget(view, QAccessible::Graphic)
    {
    }

    // The menu action is offered just while the view is enabled and its policy is
    // Qt::CustomContextMenu, because the posted event then ends as the customContextMenuRequested
    // signal.
    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled() && widget()->contextMenuPolicy() == Qt::CustomContextMenu)
            names << showMenuAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action != showMenuAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Checked again at call time, as the view may have been disabled since the caller read the
        // list.
        if (!actionNames().contains(action))
            return;
        // Posted: the menu opens once the caller has its answer.
        QWidget *view = widget();
        const QPoint at = view->rect().center();
        // Qt's event queue takes ownership of the event. The keyboard reason goes with a position
        // at the centre of the view, there being no mouse position to use.
        QCoreApplication::postEvent(
            view, new QContextMenuEvent(QContextMenuEvent::Keyboard, at, view->mapToGlobal(at)));
    }
};

QAccessibleInterface *imageViewAccessibleFactory(const QString &, QObject *object)
{
    // Returning null for other objects lets Qt go on to its other factories.
    if (auto *view = qobject_cast<ImageView *>(object))
        return new ImageViewAccessible(view);
    return nullptr;
}

} // namespace

ImageView::ImageView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // A function-local static, so the factory is installed once per process however many views are
    // created.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(imageViewAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAccessibleName(QStringLiteral("Image du document"));
    setObjectName(QStringLiteral("IMG_DOCUMENT"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(false);
    // Qt no longer erases the viewport before painting, so paintEvent() must fill the background
    // itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundColor(m_background);
}

void ImageView::setGraphic(const TDibGraphic &graphic)
{
    m_graphic = graphic;
    m_selection = QRect();
    imageChanged();
}

void ImageView::showPage(const TDibGraphic &page)
{
    // The old size is taken before the page is replaced. A selection is in image pixels, so it
    // keeps its meaning on a page of the same size, such as one with changed brightness.
    const QSize before(m_graphic.Width(), m_graphic.Height());
    m_graphic = page;
    if (QSize(m_graphic.Width(), m_graphic.Height()) != before)
        clearSelection();
    imageChanged();
}

void ImageView::imageChanged()
{
    m_reduced = QImage();
    // 0 is never a valid zoom, so the next reducedPage() call is certain to rebuild the copy.
    m_reducedZoom = 0;
    if (!m_selection.isEmpty())
        m_selection = m_selection.intersected(QRect(0, 0, m_graphic.Width(), m_graphic.Height()));
    updateScrollBars();
    viewport()->update();
}

bool ImageView::setZoomPercent(int percent)
{
    if (percent < 1 || percent > 10000)
        return false;
    if (percent == m_zoom)
        return true;
    // Keep the point at the centre of the view where it is.
    const QPointF centre = QPointF(viewportToImage(viewport()->rect().center()));
    // The centre was computed above with the old zoom, and the ranges must be updated before the
    // scroll values are set, or the bars would clamp them to the old limits. Example: image column
    // 400 at the centre of a 600 pixel viewport, zoom going to 100 %, gives a scroll value of 400
    // - 300 = 100.
    m_zoom = percent;
    updateScrollBars();
    horizontalScrollBar()->setValue(qRound(centre.x() * m_zoom / 100.0 - viewport()->width() / 2.0));
    verticalScrollBar()->setValue(qRound(centre.y() * m_zoom / 100.0 - viewport()->height() / 2.0));
    viewport()->update();
    Q_EMIT zoomChanged(m_zoom);
    return true;
}

void ImageView::setMouseMode(MouseMode mode)
{
    m_mode = mode;
    if (mode != MouseMode::RubberBand)
        clearSelection();
    viewport()->setCursor(mode == MouseMode::RubberBand ? Qt::CrossCursor : Qt::ArrowCursor);
}

void ImageView::setSelection(const QRect &rect)
{
    // A rectangle wholly outside the page becomes empty, which counts as no selection. The signal
    // is sent even when the result equals the old selection.
    m_selection = rect.normalized().intersected(QRect(0, 0, m_graphic.Width(), m_graphic.Height()));
    viewport()->update();
    Q_EMIT selectionChanged();
}

void ImageView::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    m_selection = QRect();
    viewport()->update();
    Q_EMIT selectionChanged();
}

bool ImageView::cropToSelection()
{
    if (m_selection.isEmpty())
        return false;
    // The cut is made while the selection still exists. The selection is then emptied before
    // imageChanged(), which would otherwise clip the old rectangle against the new, smaller page.
    TDibGraphic cut = m_graphic.copyRect(m_selection);
    m_selection = QRect();
    m_graphic = std::move(cut);
    imageChanged();
    Q_EMIT selectionChanged();
    return true;
}

void ImageView::setBackgroundColor(const QColor &color)
{
    m_background = color;
    viewport()->update();
}

QSize ImageView::displaySize() const
{
    // Computed in 64 bits, as a width times a zoom of up to 10000 can pass the range of int. A
    // page with content keeps at least one pixel: 50 pixels at 1 % give 0, raised to 1.
    const qint64 w = qint64(m_graphic.Width()) * m_zoom / 100;
    const qint64 h = qint64(m_graphic.Height()) * m_zoom / 100;
    return QSize(
        int(std::max<qint64>(w, m_graphic.isNull() ? 0 : 1)), int(std::max<qint64>(h, m_graphic.isNull() ? 0 : 1)));
}

void ImageView::updateScrollBars()
{
    const QSize d = displaySize();
    const QSize v = viewport()->size();
    // A page that fits gets the range 0 to 0, which hides the bar under the as-needed policy. The
    // viewport then changes size, and resizeEvent() calls this again.
    horizontalScrollBar()->setRange(0, std::max(0, d.width() - v.width()));
    verticalScrollBar()->setRange(0, std::max(0, d.height() - v.height()));
    horizontalScrollBar()->setPageStep(v.width());
    verticalScrollBar()->setPageStep(v.height());
    horizontalScrollBar()->setSingleStep(std::max(1, v.width() / 20));
    verticalScrollBar()->setSingleStep(std::max(1, v.height() / 20));
}

QRect ImageView::imageRectInViewport() const
{
    const QSize d = displaySize();
    const QSize v = viewport()->size();
    // Each axis is treated alone: centred when the page is smaller than the viewport, otherwise
    // shifted by the scroll value.
    const int x = d.width() < v.width() ? (v.width() - d.width()) / 2 : -horizontalScrollBar()->value();
    const int y = d.height() < v.height() ? (v.height() - d.height()) / 2 : -verticalScrollBar()->value();
    return QRect(QPoint(x, y), d);
}

QPoint ImageView::viewportToImage(const QPoint &p) const
{
    const QRect r = imageRectInViewport();
    // Floor, not truncation, keeps points left of or above the page negative. At 200 %, one pixel
    // left of the page gives -0.5 and so -1; truncation would give column 0, which is inside the
    // image.
    return QPoint(int(std::floor((p.x() - r.x()) * 100.0 / m_zoom)), int(std::floor((p.y() - r.y()) * 100.0 / m_zoom)));
}

namespace {

// Averages k x k blocks of the page into one RGB32 pixel (the last blocks may be smaller). Reads
// each row once whatever the pixel format, without a full-size converted copy.
// Averages the k x k blocks of output rows [from, to) into RGB32 pixels.
void boxReduceRows(const TDibGraphic &page, int k, const pixelrows::PaletteLut *lut, QImage &out, int from, int to)
{
    const QImage &src = page.image();
    const int W = src.width();
    const int H = src.height();
    const int w = out.width();
    std::vector<uchar> rgb(size_t(W) * 3);
    // Sums for one output row, three per block. The factor is at most 100, so a sum stays within
    // 100 x 100 x 255 = 2,550,000 and fits in 32 bits.
    std::vector<quint32> acc(size_t(w) * 3);
    for (int oy = from; oy < to; ++oy) {
        std::fill(acc.begin(), acc.end(), 0u);
        const int y0 = oy * k;
        // The bottom block may have fewer rows. With 3508 rows and k = 3, output row 1169 starts
        // at source row 3507 and has a single row.
        const int rows = std::min(k, H - y0);
        for (int y = y0; y < y0 + rows; ++y) {
            pixelrows::rowToRgb(src, y, rgb.data(), lut);
            const uchar *p = rgb.data();
            quint32 *a = acc.data();
            for (int x = 0; x < W;) {
                const int end = std::min(W, x + k);
                quint32 r = 0, g = 0, b = 0;
                for (; x < end; ++x, p += 3) {
                    r += p[0];
                    g += p[1];
                    b += p[2];
                }
                a[0] += r;
                a[1] += g;
                a[2] += b;
                a += 3;
            }
        }
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(oy));
        for (int ox = 0; ox < w; ++ox) {
            // Divides by the pixels really added, so that border blocks are not darkened. For a
            // page 2480 wide and k = 3, block 826 has 2 columns instead of 3.
            const quint32 n = quint32(rows * std::min(k, W - ox * k));
            line[ox] = qRgb(int(acc[3 * ox] / n), int(acc[3 * ox + 1] / n), int(acc[3 * ox + 2] / n));
        }
    }
}

// Averages k x k blocks of the page into one RGB32 pixel each (the last blocks may be smaller).
// Reads each row once whatever the pixel format, without a full-size converted copy; a large
// page is shared out between two threads.
QImage boxReduce(const TDibGraphic &page, int k)
{
    const QImage &src = page.image();
    // Rounded up, so a partial block at the right or bottom still gets its pixel: (2480 + 2) / 3 =
    // 827.
    QImage out((src.width() + k - 1) / k, (src.height() + k - 1) / k, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const bool indexed = src.format() == QImage::Format_Mono || src.format() == QImage::Format_Indexed8;
    std::unique_ptr<pixelrows::PaletteLut> lut;
    // The lookup table is built once and then just read, so both threads can share it. Other
    // formats pass a null table.
    if (indexed)
        lut = std::make_unique<pixelrows::PaletteLut>(page.palette());
    const int h = out.height();
    // Below two million pixels, or on a single core, the work stays on the calling thread.
    if (qint64(src.width()) * src.height() < 2'000'000 || QThread::idealThreadCount() < 2) {
        boxReduceRows(page, k, lut.get(), out, 0, h);
        return out;
    }
    // Each half writes its own output rows; detaching here once means the threads' scanLine()
    // calls never copy the image.
    out.detach();
    // The helper takes the lower half and this thread the upper one. The lambda holds references
    // to locals, so join() must come before the return.
    std::thread helper([&] { boxReduceRows(page, k, lut.get(), out, h / 2, h); });
    boxReduceRows(page, k, lut.get(), out, 0, h / 2);
    helper.join();
    return out;
}

} // namespace

const QImage &ImageView::reducedPage()
{
    // The cached copy stays valid while the zoom is the same and imageChanged() has not cleared
    // it, so scrolling and repainting cost no new scaling.
    if (m_reducedZoom != m_zoom || m_reduced.isNull()) {
        const QSize target = displaySize();
        // Coarse averaging by a whole factor first, then a smooth scale of the small result.
        const int k = std::max(1, 100 / m_zoom);
        // At 33 % k is 3: a 2480 x 3508 page is averaged to 827 x 1170, then scaled smoothly to
        // 818 x 1157. From 51 % up k is 1 and the page is scaled directly.
        QImage step = k >= 2 ? boxReduce(m_graphic, k) : m_graphic.image();
        m_reduced = step.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Converted once here, to a format QPainter draws quickly, rather than at each paint.
        if (m_reduced.format() != QImage::Format_RGB32 && m_reduced.format() != QImage::Format_ARGB32_Premultiplied)
            m_reduced.convertTo(QImage::Format_RGB32);
        m_reducedZoom = m_zoom;
    }
    return m_reduced;
}

void ImageView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    const QRect dirty = event->rect();
    p.fillRect(dirty, m_background);
    if (m_graphic.isNull())
        return;
    const QRect target = imageRectInViewport();
    const QRect visible = target.intersected(dirty);
    if (visible.isEmpty())
        return;
    if (m_zoom < 100) {
        const QImage &page = reducedPage();
        // The copy is already at display size, so moving the visible part by the page's origin
        // gives its source rectangle.
        p.drawImage(visible.topLeft(), page, visible.translated(-target.topLeft()));
    } else {
        // Source pixels under the visible part, enlarged without smoothing (pixels stay sharp).
        const double f = m_zoom / 100.0;
        const QRect local = visible.translated(-target.topLeft());
        // Rounded outwards to whole source pixels. At 300 %, a visible part starting at local x =
        // 10 gives source column 3, drawn from x = 9; the clip below cuts off the surplus pixel.
        const int sx = int(std::floor(local.x() / f));
        const int sy = int(std::floor(local.y() / f));
        const int ex = std::min(m_graphic.Width(), int(std::ceil((local.right() + 1) / f)));
        const int ey = std::min(m_graphic.Height(), int(std::ceil((local.bottom() + 1) / f)));
        const QRect src(sx, sy, std::max(1, ex - sx), std::max(1, ey - sy));
        const QImage part = m_graphic.image().copy(src).convertToFormat(QImage::Format_RGB32);
        const QRectF dst(target.x() + sx * f, target.y() + sy * f, src.width() * f, src.height() * f);
        p.setClipRect(visible);
        p.drawImage(dst, part);
    }
    if (!m_selection.isEmpty()) {
        const double f = m_zoom / 100.0;
        const QRectF sel(target.x() + m_selection.x() * f, target.y() + m_selection.y() * f, m_selection.width() * f,
            m_selection.height() * f);
        // The clip was meant for the enlarged pixels; the selection frame is drawn without it.
        p.setClipping(false);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::NoBrush);
        // A solid white line under a black dashed one stays visible on dark and light pages alike.
        // The -1 keeps the one-pixel pen inside the selected area.
        p.drawRect(sel.adjusted(0, 0, -1, -1));
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawRect(sel.adjusted(0, 0, -1, -1));
        p.fillRect(sel, QColor(51, 153, 255, 40));
    }
}

void ImageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ImageView::scrollContentsBy(int, int)
{
    // Nothing is moved on screen: the page position is read from the scroll bars at paint time, so
    // a repaint is enough.
    viewport()->update();
}

void ImageView::wheelEvent(QWheelEvent *event)
{
    // The base class is not called, as it would scroll; accepting the event keeps it from the
    // parent widget.
    Q_EMIT wheelTurned(event->angleDelta().y());
    event->accept();
}

void ImageView::mousePressEvent(QMouseEvent *event)
{
    if (m_mode != MouseMode::RubberBand || event->button() != Qt::LeftButton || m_graphic.isNull()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    // Kept in image pixels, so the anchor stays on the same spot of the page. It may lie outside
    // the page; the rectangles made from it are clipped.
    m_dragStart = viewportToImage(event->position().toPoint());
    clearSelection();
    event->accept();
}

void ImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint here = viewportToImage(event->position().toPoint());
    // Updated without selectionChanged, which is sent once, on release.
    m_selection = QRect(m_dragStart, here).normalized().intersected(QRect(0, 0, m_graphic.Width(), m_graphic.Height()));
    viewport()->update();
    event->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    const QPoint here = viewportToImage(event->position().toPoint());
    // QRect counts both corner pixels: 10 to 14 is 5 wide, and a plain click is 1 x 1. A drag 40
    // wide and 1 high is kept, since both sides must be under 2 to count as a click.
    const QRect r = QRect(m_dragStart, here).normalized();
    // A click without a drag leaves no selection.
    if (r.width() < 2 && r.height() < 2)
        m_selection = QRect();
    else
        m_selection = r.intersected(QRect(0, 0, m_graphic.Width(), m_graphic.Height()));
    viewport()->update();
    Q_EMIT selectionChanged();
    event->accept();
}
