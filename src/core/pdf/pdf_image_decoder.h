#pragma once

#include "core/imaging/dib_graphic.h"
#include "core/pdf/pdf_parser.h"

// Decodes the first image of a page read by TPDFParser into a page image.
// DCTDecode goes to the JPEG decoder; FlateDecode is inflated with zlib; CCITTFaxDecode (group 4),
// RunLengthDecode and unfiltered samples are wrapped in a little-endian TIFF in memory and
// decoded by libtiff. Samples follow the PDF meaning (0 is black), except CCITT data, whose
// black runs come out black. Supported layouts: 1 bit grey, 4 and 8 bits grey, 8 bits RGB,
// 8 bits CMYK (shown as RGB without a colour profile) and indexed colours of 1, 2, 4 or 8 bits
// over grey, RGB or CMYK (the table a string or a stream, plain or Flate).
// The resolution is left at the model's default; the caller sets it from the media box.
// Throws EPdfError.
namespace pdfimage {

TDibGraphic decode(const TPDFPageImage &image, qint64 maxPixels = TPDFParser::DefaultMaxPixels);

// Builds the TIFF container for non-JPEG data: header "II", 42, the directory offset, the data,
// then the directory (at an even offset). `compression` is the TIFF compression code.
QByteArray tiffContainer(const TPDFPageImage &image, int compression);

} // namespace pdfimage
