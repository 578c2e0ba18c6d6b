#pragma once

#include "core/imaging/dib_graphic.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QIODevice>

#include <functional>

namespace pdfappend {

// How a page was added.
enum class TAppendRoute {
    Rewrite, // the whole document written anew in this program's layout
    Library, // the document's bytes as they were, followed by an update that adds the page
};

// Writes to `out` a new document made of every page of the PDF `oldDocument` followed by
// `newPage`. A document whose pages each hold only one 8-bit grey or RGB JPEG painted over the
// page (this program's own files) is rewritten in the multi-page layout, each JPEG carried byte
// for byte and each page keeping the size of its media box. Any other document is written as it
// is, followed by an incremental update that adds the page, which the PDF library reads back.
// Either way the result must hold the pages read plus one, matching the page tree's /Count,
// before anything is written. `progress` gets percentages. Throws EPdfError; `out` is then
// untouched.
TAppendRoute appendPage(QByteArrayView oldDocument, const TDibGraphic &newPage, QIODevice &out,
    const QDateTime &creation, const std::function<void(int)> &progress, qint64 maxPixels);

} // namespace pdfappend
