#pragma once

#include "core/common/recognized_word.h"
#include "core/imaging/dib_graphic.h"

#include <QByteArray>
#include <QImage>

// One page image made ready for the PDF writer: its image data, pixel size, colour space and page
// size in points, and the words of its text layer (if any).
struct TPdfEncodedPage {
    QByteArray jpeg; // the JPEG file, or the CCITT group 4 data of a `bilevel` page
    bool bilevel = false; // a 1-bit black-and-white image (`grey` is then true too)
    int pixelWidth = 0;
    int pixelHeight = 0;
    bool grey = false;
    bool cmyk = false; // four components (`grey` is then false)
    bool invertedCmyk = false; // CMYK samples stored inverted, as Adobe applications write them
    int pointWidth = 0;
    int pointHeight = 0;
    TRecognizedWords words; // boxes in pixels of this image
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

// Encodes a page of a searchable document: black-and-white pages, and grey pages that are black
// marks on white (pdfbilevel::textThreshold), as 1-bit images in CCITT group 4 (lossless, so the
// text stays sharp); other grey and colour pages as encode() does. Throws EPdfError on failure.
TPdfEncodedPage encodeSearchable(const TDibGraphic &image);

// Takes the bytes of a JPEG file as the page's image data, unchanged, when a PDF reader shows it as
// the file's decoders do: baseline, extended or progressive Huffman coding with 8-bit samples of
// 1 (grey), 3 (colour) or 4 (CMYK) components, complete (it ends with its end marker) and without
// an orientation to apply. The page size follows the JFIF resolution (96 dpi when the file records
// none). Returns false, leaving `page` as it was, for any other file.
bool carryJpeg(const QByteArray &file, TPdfEncodedPage &page);

} // namespace pdfpage
