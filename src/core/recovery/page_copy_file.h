#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"

#include <QIODevice>
#include <QString>

// The lossless page copy of the recovery folder: a small header (size, format, resolution,
// palette) followed by the rows, packed without padding and deflated at zlib's fastest level
// with run-length matching only (scans are noisy: longer matches cost time and gain little).
// The zlib stream carries a checksum, so a copy cut short by a full disk or a crash never reads
// back as a page.
namespace pagecopy {

// Writes `image` to `device`. Fails with WriteFailed when a write fails, OutOfMemory when the
// compressor cannot start, Internal for an empty image; the detail is a French sentence.
Outcome write(const TDibGraphic &image, QIODevice &device);

// Reads a copy written by write(): the same pixels, format, palette and resolution. Fails with
// Damaged when the data is not a whole, intact copy, OutOfMemory when the page cannot be had; the
// detail is a French sentence.
Result<TDibGraphic> read(QIODevice &device);

} // namespace pagecopy
