/*
 * Renders the synthetic A4 scans that the cleanup tests use as input. makePage paints in layers:
 * border, sheet, show-through, content, holes and dust; it then adds grain to the pixels, converts
 * to the requested format and applies quarter turns. The content, dust and grain share one random
 * generator started from the spec's seed, so adding or removing a draw alters whatever is drawn
 * after it. Lengths on the paper are given in millimetres and scaled by the spec's dpi, but the
 * border margins are pixels.
 */
#include "cleanup_test_pages.h"

#include "support/french_page.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include "core/imaging/image_transforms.h"

#include <cmath>

namespace cleanuptest {

namespace {

// A4 in inches times the resolution, rounded to whole pixels: 200 dpi gives 1654 by 2338.
QSize a4(int dpi)
{
    return { int(std::lround(8.27 * dpi)), int(std::lround(11.69 * dpi)) };
}

// Converts millimetres to pixels without rounding: 3 mm at 200 dpi is about 23.6.
double mm(const PageSpec &spec, double millimetres)
{
    return millimetres * spec.dpi / 25.4;
}

// Words of the French paragraphs in an order of the seed's.
QString frenchText(QRandomGenerator &random, int words)
{
    // Words are picked with replacement, so one can occur several times.
    QStringList all;
    for (const QString &p : testenv::frenchParagraphs())
        all += p.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList chosen;
    for (int i = 0; i < words; ++i)
        chosen << all[int(random.bounded(quint32(all.size())))];
    return chosen.join(QLatin1Char(' '));
}

// Sized in pixels so the text follows the spec's dpi and not the paint device's: 11 points at 200
// dpi is 31 pixels. Each call takes one number from the generator to choose the family.
QFont bodyFont(QRandomGenerator &random, const PageSpec &spec, double points)
{
    static const char *families[] = { "DejaVu Serif", "DejaVu Sans", "DejaVu Sans Mono" };
    QFont font(QString::fromLatin1(families[random.bounded(3u)]));
    font.setPixelSize(int(std::lround(points * spec.dpi / 72.0)));
    return font;
}

// Paragraphs wrapped in `box`, top to bottom, until the box is full.
void drawParagraphs(
    QPainter &painter, QRandomGenerator &random, const QRectF &box, const QFont &font, int maxParagraphs)
{
    painter.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    double y = box.top();
    for (int i = 0; i < maxParagraphs; ++i) {
        const QString text = frenchText(random, 30 + int(random.bounded(40u)));
        const QRectF area(box.left(), y, box.width(), box.bottom() - y);
        // Measured before drawing, so a paragraph of 30 to 69 words that would overrun the box is
        // left out whole, never cut through. A box too small for the first paragraph stays empty.
        const QRectF used = painter.boundingRect(area, text, option);
        if (used.bottom() > box.bottom())
            break;
        painter.drawText(area, text, option);
        y = used.bottom() + font.pixelSize() * 0.8;
    }
}

// A photograph-like picture: soft gradients and blurred shapes of many colours.
void drawPicture(QPainter &painter, QRandomGenerator &random, const QRectF &box)
{
    QLinearGradient sky(box.topLeft(), box.bottomLeft());
    sky.setColorAt(0, QColor(60 + int(random.bounded(80u)), 110, 170 + int(random.bounded(60u))));
    sky.setColorAt(0.6, QColor(200, 190, 150));
    sky.setColorAt(1, QColor(70, 90, 40));
    painter.fillRect(box, sky);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 25; ++i) {
        const QPointF centre(box.left() + random.bounded(box.width()), box.top() + random.bounded(box.height()));
        const double radius = box.width() * (0.03 + random.bounded(0.15));
        QRadialGradient blob(centre, radius);
        const QColor c(int(random.bounded(256u)), int(random.bounded(256u)), int(random.bounded(256u)));
        blob.setColorAt(0, c);
        // Fading to the same colour at zero alpha gives each blob a soft rim with no outline.
        // Centres lie inside the box, but a blob may spill past it.
        blob.setColorAt(1, QColor(c.red(), c.green(), c.blue(), 0));
        painter.setBrush(blob);
        painter.drawEllipse(centre, radius, radius * (0.5 + random.bounded(1.0)));
    }
    // The pen is still off on return, so a caller that goes on to write text has to set one again.
    painter.setBrush(Qt::NoBrush);
}

// A stroke that loops along like a hand-written word or signature.
QPainterPath handwriting(QRandomGenerator &random, QPointF start, double length, double height, int loops)
{
    // Each loop is two curves: the first rises and comes back down just below the baseline, the
    // second doubles back and ends on the baseline one step along. The path therefore ends exactly
    // `length` to the right of its start. `loops` must not be zero, since it divides the length.
    QPainterPath path(start);
    const double step = length / loops;
    for (int i = 0; i < loops; ++i) {
        const double x = start.x() + i * step;
        const double up = height * (0.6 + random.bounded(0.8));
        path.cubicTo(x + step * 0.3, start.y() - up, x + step * 0.9, start.y() - up * 0.8, x + step * 0.6,
            start.y() + height * 0.1);
        path.cubicTo(x + step * 0.4, start.y() + height * 0.3, x + step * 0.8, start.y(), x + step, start.y());
    }
    return path;
}

// Needs three bytes per pixel. One offset from -6 to 6 is shared by a pixel's three channels, so
// the noise changes brightness and not hue; the clamp stops bytes wrapping round at 0 and 255.
void addGrain(QImage &image, QRandomGenerator &random)
{
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; x += 3) {
            const int n = int(random.bounded(13u)) - 6;
            for (int c = 0; c < 3; ++c)
                row[x + c] = uchar(std::clamp(row[x + c] + n, 0, 255));
        }
    }
}

} // namespace

// The sheet's place in the scan before any tilt or quarter turn; neither the angle nor the turns
// are taken into account.
QRect sheetRect(const PageSpec &spec)
{
    const QSize size = a4(spec.dpi);
    return QRect(QPoint(0, 0), size).marginsRemoved(spec.border);
}

TDibGraphic makePage(const PageSpec &spec)
{
    QRandomGenerator random(spec.seed);
    const QSize size = a4(spec.dpi);
    const QColor paper(246, 244, 238);
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(paper);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect sheet = sheetRect(spec);
    if (!spec.border.isNull()) {
        if (spec.unevenBorder) {
            QLinearGradient shade(0, 0, size.width(), size.height());
            shade.setColorAt(0, QColor(25, 25, 28));
            shade.setColorAt(0.5, QColor(110, 108, 100));
            shade.setColorAt(1, QColor(45, 44, 40));
            painter.fillRect(canvas.rect(), shade);
        } else {
            painter.fillRect(canvas.rect(), QColor(38, 38, 40));
        }
    }
    // Turns about the sheet's centre, the half pixel moving from the corner of the centre pixel to
    // its middle. The transform stays in force, so content, holes and dust tilt with the sheet,
    // while the border painted above stays square to the canvas.
    painter.translate(QPointF(sheet.center()) + QPointF(0.5, 0.5));
    painter.rotate(spec.angle);
    painter.translate(-(QPointF(sheet.center()) + QPointF(0.5, 0.5)));
    painter.fillRect(sheet, paper);

    // The 20 mm margin keeps text and handwriting off the sheet's edges, so the outermost rows
    // stay bare paper except under a full-sheet picture, dust or the like.
    const double margin = mm(spec, 20);
    const QRectF body = QRectF(sheet).adjusted(margin, margin, -margin, -margin);
    if (spec.showThrough) {
        // The other side's text, seen through the paper: mirrored and faint.
        painter.save();
        // Together with the scale this sends x to left + right - x: on a sheet from 0 to 1653, 157
        // lands on 1496, so the mirrored text stays within the body.
        painter.translate(sheet.left() + sheet.right(), 0);
        painter.scale(-1, 1);
        painter.setPen(QColor(214, 212, 206));
        // A generator of its own, so switching show-through on does not shift the front side's
        // content or the dust.
        QRandomGenerator other(spec.seed + 1000);
        drawParagraphs(painter, other, body, bodyFont(other, spec, 11), 6);
        painter.restore();
    }
    painter.setPen(Qt::black);
    switch (spec.content) {
    case Content::Text: {
        QFont title = bodyFont(random, spec, 18);
        title.setBold(true);
        painter.setFont(title);
        painter.drawText(
            QRectF(body.left(), body.top(), body.width(), mm(spec, 12)), Qt::AlignLeft, frenchText(random, 4));
        // The rule is 0.3 mm thick but never under one pixel, which matters at low resolutions.
        painter.setPen(QPen(Qt::black, std::max(1.0, mm(spec, 0.3))));
        painter.drawLine(
            QPointF(body.left(), body.top() + mm(spec, 13)), QPointF(body.right(), body.top() + mm(spec, 13)));
        painter.setPen(Qt::black);
        drawParagraphs(
            painter, random, body.adjusted(0, mm(spec, 18), 0, 0), bodyFont(random, spec, 9 + random.bounded(5.0)), 40);
        break;
    }
    case Content::TwoColumns: {
        const double gap = mm(spec, 8);
        // Half of what the gap leaves: about 81 mm each on a borderless sheet. Both columns share
        // one font.
        const double column = (body.width() - gap) / 2;
        const QFont font = bodyFont(random, spec, 9 + random.bounded(3.0));
        drawParagraphs(painter, random, QRectF(body.left(), body.top(), column, body.height()), font, 40);
        drawParagraphs(
            painter, random, QRectF(body.left() + column + gap, body.top(), column, body.height()), font, 40);
        break;
    }
    case Content::MostlyPicture: {
        QFont title = bodyFont(random, spec, 16);
        title.setBold(true);
        painter.setFont(title);
        painter.drawText(
            QRectF(body.left(), body.top(), body.width(), mm(spec, 10)), Qt::AlignLeft, frenchText(random, 5));
        const QRectF picture(body.left(), body.top() + mm(spec, 14), body.width(), body.height() * 0.78);
        drawPicture(painter, random, picture);
        painter.setPen(Qt::black);
        // The caption gets a 22 mm strip; a paragraph too tall for it is omitted by
        // drawParagraphs.
        drawParagraphs(painter, random, QRectF(body.left(), picture.bottom() + mm(spec, 5), body.width(), mm(spec, 22)),
            bodyFont(random, spec, 10), 1);
        break;
    }
    case Content::Photograph:
        // Covers the whole sheet and ignores the body margin, so the picture meets the page's
        // edges.
        drawPicture(painter, random, QRectF(sheet));
        break;
    case Content::Blank:
        break;
    case Content::Signature: {
        painter.setPen(QPen(QColor(20, 30, 90), mm(spec, 0.5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF start(body.right() - mm(spec, 70), body.bottom() - mm(spec, 30));
        painter.drawPath(handwriting(random, start, mm(spec, 45), mm(spec, 9), 6));
        // An underline 53 mm wide that rises 2 mm from left to right, just below the signature's
        // baseline.
        painter.drawLine(start + QPointF(-mm(spec, 3), mm(spec, 4)), start + QPointF(mm(spec, 50), mm(spec, 2)));
        break;
    }
    case Content::HandwrittenLine: {
        painter.setPen(QPen(QColor(15, 15, 60), mm(spec, 0.45), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPointF at(body.left(), body.top() + mm(spec, 40));
        for (int word = 0; word < 4; ++word) {
            // Words are 8 to 18 mm long with 4 mm between them, so the four take at most 84 mm and
            // fit the body's width.
            const double length = mm(spec, 8 + random.bounded(10.0));
            painter.drawPath(handwriting(random, at, length, mm(spec, 3), 3 + int(random.bounded(3u))));
            at.rx() += length + mm(spec, 4);
        }
        break;
    }
    }
    if (spec.holes) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 40, 42));
        // Centred 12 mm in with a 3 mm radius, a hole reaches 15 mm from the left edge and so
        // stays clear of the body at 20 mm.
        const double radius = mm(spec, 3);
        for (double y : { 0.3, 0.7 })
            painter.drawEllipse(QPointF(sheet.left() + mm(spec, 12), sheet.top() + sheet.height() * y), radius, radius);
    }
    if (spec.dust) {
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 40; ++i) {
            painter.setBrush(QColor(60 + int(random.bounded(80u)), 60, 60));
            // Specks have a radius of 0.1 to 0.35 mm, roughly 1 to 3 pixels at 200 dpi.
            const double r = mm(spec, 0.1 + random.bounded(0.25));
            painter.drawEllipse(QPointF(sheet.left() + random.bounded(double(sheet.width())),
                                    sheet.top() + random.bounded(double(sheet.height()))),
                r, r);
        }
    }
    painter.end();

    // Grain is added to this three-byte form after painting, so it covers the border as well as
    // the paper, and it is already there when the page is turned grey or black and white.
    QImage rgb = canvas.convertToFormat(QImage::Format_RGB888);
    if (spec.grain)
        addGrain(rgb, random);
    TDibGraphic page = TDibGraphic::fromImage(rgb, quint16(spec.dpi), quint16(spec.dpi));
    if (spec.format == ifGray256) {
        page = ConvertToGray256(page);
    } else if (spec.format == ifBlackWhite) {
        const TDibGraphic grey = ConvertToGray256(page);
        QImage mono(grey.Width(), grey.Height(), QImage::Format_Mono);
        // Index 0 is black and 1 is white, so the loop below sets bits only for light pixels.
        mono.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
        for (int y = 0; y < grey.Height(); ++y) {
            const uchar *g = grey.image().constScanLine(y);
            uchar *m = mono.scanLine(y);
            // A new QImage's memory is uninitialised, and the loop only ever sets bits, so each
            // row must start as all black.
            std::fill(m, m + mono.bytesPerLine(), uchar(0));
            for (int x = 0; x < grey.Width(); ++x) {
                // Grey 160 and above becomes white. Show-through, at about 212, vanishes in this
                // format, while ink, holes and the border turn black. The leftmost pixel is the
                // highest bit: x = 10 sets 0x20 in byte 1.
                if (g[x] >= 160)
                    m[x >> 3] |= uchar(0x80 >> (x & 7));
            }
        }
        page = TDibGraphic::fromImage(mono, quint16(spec.dpi), quint16(spec.dpi));
    }
    // Whole turns drop out, so 5 is treated as 1. If a rotation fails, the caller gets an empty
    // page, not a partly turned one.
    for (int i = 0; i < spec.quarterTurns % 4; ++i) {
        TDibGraphic turned;
        if (!RotateImage(page, turned, 90).ok())
            return {};
        page = turned;
    }
    return page;
}

} // namespace cleanuptest
