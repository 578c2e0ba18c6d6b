/*
 * Draws a start-up invitation over an empty document area: the base class paints first, and as
 * soon as one sub-window exists nothing more is added.
 */
#include "ui/app/document_area.h"

#include <QIcon>
#include <QPainter>

DocumentArea::DocumentArea(QWidget *parent)
    : QMdiArea(parent)
{
    setObjectName(QStringLiteral("OBJ_MDIAREA"));
    setBackground(QColor(0xE9, 0xEC, 0xF0));
}

void DocumentArea::paintEvent(QPaintEvent *event)
{
    QMdiArea::paintEvent(event);
    if (!subWindowList().isEmpty())
        return;
    // QMdiArea is a scroll area, so painting goes to its viewport.
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QRect area = viewport()->rect();
    const int side = 96;
    const QPoint centre = area.center();
    p.setOpacity(0.35);
    // The mark ends at the centre line; the title takes 12 to 40 pixels below it and the hint
    // follows directly.
    QIcon(QStringLiteral(":/vellumio/app/app.svg"))
        .paint(&p, QRect(centre.x() - side / 2, centre.y() - side, side, side));
    p.setOpacity(1.0);
    p.setPen(QColor(0x6B, 0x75, 0x80));
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    p.setFont(f);
    p.drawText(QRect(area.left(), centre.y() + 12, area.width(), 28), Qt::AlignCenter,
        QStringLiteral("Aucun document ouvert"));
    f.setPointSizeF(font().pointSizeF());
    p.setFont(f);
    p.drawText(QRect(area.left(), centre.y() + 40, area.width(), 22), Qt::AlignCenter,
        QStringLiteral("Cliquez sur « Numériser... » ou « Importer » pour commencer."));
}
