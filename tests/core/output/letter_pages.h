#pragma once

// The ten-page black-and-white letter of the searchable-export tests and benchmarks: A4 pages
// at 300 dpi of French text, each closing with a line that names it ("Le troisième feuillet"),
// scanned in black and white.

#include "core/imaging/dib_graphic.h"
#include "core/pdf/pdf_bilevel_image.h"
#include "support/french_page.h"

#include <QFont>
#include <QList>
#include <QPainter>
#include <QStringList>

namespace lettertest {

// The ordinals of the pages' last lines, in page order.
inline QStringList pageOrdinals()
{
    return { QStringLiteral("premier"), QStringLiteral("deuxième"), QStringLiteral("troisième"),
        QStringLiteral("quatrième"), QStringLiteral("cinquième"), QStringLiteral("sixième"), QStringLiteral("septième"),
        QStringLiteral("huitième"), QStringLiteral("neuvième"), QStringLiteral("dixième") };
}

// Page `index` (from 0) as grey pixels: black type on white.
inline QImage greyLetterPage(int index)
{
    QImage page = testenv::renderFrenchA4Page();
    {
        QPainter painter(&page);
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(12 * 300 / 72);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(225, 3508 - 200, 2480 - 450, 100), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("Le %1 feuillet").arg(pageOrdinals()[index]));
    }
    return page.convertToFormat(QImage::Format_Grayscale8);
}

// Page `index` (from 0) in black and white, as a scanner in that mode gives it.
inline TDibGraphic letterPage(int index)
{
    return TDibGraphic::fromImage(pdfbilevel::thresholded(greyLetterPage(index), 128), 300, 300);
}

inline QList<TDibGraphic> letterPages()
{
    QList<TDibGraphic> pages;
    for (int i = 0; i < 10; ++i)
        pages.append(letterPage(i));
    return pages;
}

} // namespace lettertest
