#pragma once

// Pages of black ink on white paper stored as 1-bit images: how a grey page is told to be one,
// its conversion to black and white, and the lossless CCITT group 4 coding the PDF carries.

#include <QByteArray>
#include <QImage>

#include <optional>

namespace pdfbilevel {

// The grey level below which a pixel of `grey` (Format_Grayscale8) is black, when the page is
// black marks on white: its histogram has its pixels at the two ends, and no part of the page
// (a square of kTileSize pixels) is mostly made of middle greys, as a photograph or a shaded
// area is. Empty when the page has greys of its own that a black-and-white image would lose.
std::optional<int> textThreshold(const QImage &grey);

// Side of the squares textThreshold looks at, in pixels.
inline constexpr int kTileSize = 64;

// `grey` (Format_Grayscale8) as a Format_Mono image whose bit 1 is black: every pixel darker
// than `threshold` is black.
QImage thresholded(const QImage &grey, int threshold);

// A 1-bit or indexed image (Format_Mono, Format_MonoLSB, Format_Indexed8) as a Format_Mono image
// whose bit 1 is black: a pixel is black when the grey level of its palette entry is below 128.
QImage fromPalette(const QImage &image);

// The CCITT group 4 (T.6) coding of `bits` (Format_Mono, bit 1 black), rows from the top, no
// end-of-block code, as a /CCITTFaxDecode filter with /K -1 and /BlackIs1 false decodes it.
// Throws EPdfError on failure.
QByteArray encodeGroup4(const QImage &bits);

} // namespace pdfbilevel
