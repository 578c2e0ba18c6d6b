#pragma once

// The colour of the paper a page is printed on, for filling what a turn or a cut uncovers.

#include "core/imaging/dib_graphic.h"

#include <QRgb>

struct TPageBackground {
    QRgb colour = qRgb(255, 255, 255);
    // For the palette formats (black and white included): the entry nearest to `colour`.
    int index = 0;
};

// The paper: the typical colour of the page's brighter class of pixels (sampled, so cheap on a
// large page). A page of one colour gives that colour.
TPageBackground FindPageBackground(const TDibGraphic &page);

// The palette entry nearest to `colour` (0 for an empty palette).
int nearestPaletteIndex(const QList<QRgb> &palette, QRgb colour);
