#pragma once

#include "core/imaging/dib_graphic.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QIODevice>

#include <functional>

namespace pdfappend {

// Writes to `out` a new document made of every page of the PDF `oldDocument` followed by
// `newPage`, in the multi-page layout. A page whose image is an 8-bit grey or RGB JPEG is carried
// over byte for byte; other images are decoded and encoded as JPEG. Every old page keeps the
// size of its media box. `progress` gets percentages. Throws EPdfError; `out` then holds a
// partial document (callers write to a temporary place).
void appendPage(QByteArrayView oldDocument, const TDibGraphic &newPage, QIODevice &out, const QDateTime &creation,
    const std::function<void(int)> &progress, qint64 maxPixels);

} // namespace pdfappend
