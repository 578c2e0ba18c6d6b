#pragma once

#include "core/imaging/dib_graphic.h"

#include <QIODevice>
#include <QString>

// The lossless page copy of the recovery folder: a small header (size, format, resolution,
// palette) followed by the rows, packed without padding and deflated at zlib's fastest level
// with run-length matching only (scans are noisy: longer matches cost time and gain little).
// The zlib stream carries a checksum, so a copy cut short by a full disk or a crash never reads
// back as a page.
namespace pagecopy {

// Writes `image` to `device`. False with a French message when a write fails.
bool write(const TDibGraphic &image, QIODevice &device, QString *error);

// Reads a copy written by write(): the same pixels, format, palette and resolution. False with a
// French message when the data is not a whole, intact copy.
bool read(QIODevice &device, TDibGraphic &image, QString *error);

} // namespace pagecopy
