#pragma once

// The work behind VL00NPDF_ConvertPDF, on Qt types.

#include "vlcnv.h"

#include <QByteArray>
#include <QString>

namespace vlcnv {

// Rendering resolution of a converted page, dots per inch.
inline constexpr double kRenderDpi = 120.0;

// Largest bitmap the library will allocate (header and pixels): a page beyond it is refused
// rather than exhausting memory. An A0 page at 120 dpi takes about 90 MB.
inline constexpr qint64 kMaxBitmapBytes = qint64(512) * 1024 * 1024;

struct ConvertOutcome {
    uint8_t code = VLCNV_ERROR;
    QString message; // always set
    QString fileName; // on success: absolute name of the file read
    int pageNo = 0; // on success: page converted
    VlcnvBitmap *bitmap = nullptr; // on success: owned by the receiver (free())
};

// Converts `pageNo` (counted from 1, -1 to ask) of `fileName` (empty to ask), asking through
// convertPrompts().
ConvertOutcome convertPdfPage(const QString &fileName, int pageNo);

// Copies `text` as UTF-8 into `buffer` of `size` bytes, zero-terminated, cut so that no
// multi-byte character is split. Returns false when the text had to be cut.
bool copyUtf8(const QString &text, char *buffer, size_t size);

// The byte length of `bytes` once cut to at most `maxBytes` on a UTF-8 character boundary.
qsizetype utf8CutLength(const QByteArray &bytes, qsizetype maxBytes);

} // namespace vlcnv
