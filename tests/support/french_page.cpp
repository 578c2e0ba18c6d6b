/*
 * Draws a page of French text for tests, so none needs an image file. renderFrenchPage prints the
 * paragraphs of frenchParagraphs in turn down the page and starts over with the first, until the
 * next one would cross the bottom margin. renderFrenchA4Page only supplies the numbers.
 */
#include "support/french_page.h"

#include <QFont>
#include <QPainter>
#include <QTextOption>

namespace testenv {

QStringList frenchParagraphs()
{
    return {
        QStringLiteral("Le comité de lecture a examiné la première édition du rapport. Les élèves ont "
                       "présenté leurs résultats à la réunion de février, après une année difficile."),
        QStringLiteral("Dès que la numérisation est terminée, la reconnaissance des caractères transforme "
                       "l'image en texte. Le château, la forêt et la rivière apparaissent sur la carte."),
        QStringLiteral("Où êtes-vous allés pendant l'été ? Nous avons visité le musée, goûté la crème "
                       "brûlée et marché jusqu'à la côte, malgré la chaleur."),
    };
}

QImage renderFrenchPage(int width, int height, int dpi)
{
    QImage page(width, height, QImage::Format_RGB888);
    // Dots per inch to dots per metre, rounded: 300 / 0.0254 is 11811.02, stored as 11811.
    const int dpm = int(dpi / 0.0254 + 0.5);
    page.setDotsPerMeterX(dpm);
    page.setDotsPerMeterY(dpm);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Serif"));
    // 12 points of 1/72 inch each, in pixels: 50 at 300 dpi.
    font.setPixelSize(12 * dpi / 72);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int margin = dpi * 3 / 4;
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    int y = margin;
    const QStringList paragraphs = frenchParagraphs();
    for (int round = 0; y < height - margin; ++round) {
        for (const QString &text : paragraphs) {
            QRectF box(margin, y, width - 2 * margin, height - margin - y);
            const QRectF used = painter.boundingRect(box, text, option);
            // Measured before drawing, so no paragraph is cut; a page too small for the first one
            // comes back blank.
            if (used.bottom() > height - margin)
                return page;
            painter.drawText(box, text, option);
            y = int(used.bottom()) + font.pixelSize();
        }
    }
    return page;
}

QImage renderFrenchA4Page()
{
    return renderFrenchPage(2480, 3508, 300);
}

} // namespace testenv
