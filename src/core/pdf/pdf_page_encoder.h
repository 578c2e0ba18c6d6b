#pragma once

#include "core/imaging/dib_graphic.h"

#include <QByteArray>
#include <QImage>

// One page image made ready for the PDF writer: its JPEG data, pixel size, colour space and page
// size in points.
struct TPdfEncodedPage {
    QByteArray jpeg;
    int pixelWidth = 0;
    int pixelHeight = 0;
    bool grey = false;
    int pointWidth = 0;
    int pointHeight = 0;
};

namespace pdfpage {

// True when a page of this format is written as an 8-bit grey JPEG ("/DeviceGray"):
// black and white, 16 greys and 256 greys. The colour formats are written as RGB.
bool isGreyFormat(TImageFormat format);

// The pixels as the JPEG encoder takes them: Format_Grayscale8 when `grey` (each pixel takes the
// grey level of its palette entry), Format_RGB888 or Format_RGB32 (read in place) otherwise.
// Shares the pixels when no conversion is needed.
QImage toEncodable(const QImage &image, bool grey);

// Round(pixels × 72 / dpi) with halves to even. Throws EPdfError when dpi is 0.
int pointSize(int pixels, int dotsPerInch);

// Converts and encodes one page (baseline JPEG, quality 80) with the page size given by its
// resolution. Throws EPdfError on failure.
TPdfEncodedPage encode(const TDibGraphic &image);

} // namespace pdfpage
