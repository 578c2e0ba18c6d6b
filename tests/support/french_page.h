#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace testenv {

// Paragraphs of French prose with accents, as printed on the page below.
QStringList frenchParagraphs();

// A white page `width` x `height` pixels at `dpi` with the paragraphs printed in black, 12-point
// serif type, wrapped to the page's margins (RGB888).
QImage renderFrenchPage(int width, int height, int dpi);

// A4 at 300 dpi (2480 x 3508) with the paragraphs repeated to fill most of the page.
QImage renderFrenchA4Page();

} // namespace testenv
