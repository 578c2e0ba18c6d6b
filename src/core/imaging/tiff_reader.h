#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// Decodes the first page of a TIFF held in memory (any compression libtiff knows: none, CCITT,
// PackBits, LZW, Deflate, JPEG...). Bilevel pages become ifBlackWhite (the palette follows the
// photometric: 0 = white for min-is-white), 4-bit grey ifGray16, 8-bit grey ifGray256, 4/8-bit
// palettes ifColor16/ifColor256, and everything else (RGB, 16-bit, CMYK, YCbCr...) true colour.
// The resolution tags are kept (96 dpi when absent). Refuses pages above `maxPixels` before
// allocating. The failures, each with its French sentence ("Image TIFF illisible : ...") as
// detail: Damaged (a malformed or cut file), Unsupported (a kind of pixels not read here),
// TooLarge (over `maxPixels`), OutOfMemory, NotFound (a page past the last) and Unavailable (the
// colour conversion of L*a*b* pages cannot be made).
namespace tifffile {

Result<TDibGraphic> readImage(const QByteArray &data, qint64 maxPixels = 400'000'000);

// Same for page `index` (0 for the first); the resolution the page records (0 when none) in
// `xDotsPerInch` and `yDotsPerInch`. libtiff's own messages go to the general log only.
Result<TDibGraphic> readPage(
    const QByteArray &data, int index, qint64 maxPixels, int *xDotsPerInch = nullptr, int *yDotsPerInch = nullptr);

// The same, read from `device` (a file open for reading, not sequential) as libtiff asks for its
// bytes: the file is never held in memory whole, which for an uncompressed page would be its
// pixels twice.
Result<TDibGraphic> readPage(
    QIODevice &device, int index, qint64 maxPixels, int *xDotsPerInch = nullptr, int *yDotsPerInch = nullptr);

// Pages (directories) of a TIFF, counting no further than `atMost`; 0 when it cannot be opened.
int pageCount(const QByteArray &data, int atMost = 10000);
int pageCount(QIODevice &device, int atMost = 10000);

} // namespace tifffile
