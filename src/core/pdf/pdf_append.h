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
    Library, // the PDF library's copy of the document, every stream kept as it was
};

// Writes to `out` a new document made of every page of the PDF `oldDocument` followed by
// `newPage`. A document whose pages each hold only one 8-bit grey or RGB JPEG painted over the
// page (this program's own files) is rewritten in the multi-page layout, each JPEG carried byte
// for byte and each page keeping the size of its media box. Any other document gets the page
// added by the PDF library, which keeps every object and the data of every stream unchanged.
// Either way the result must hold the pages read plus one, matching the page tree's /Count,
// before anything is written. `progress` gets percentages. Throws EPdfError; `out` is then
// untouched.
TAppendRoute appendPage(QByteArrayView oldDocument, const TDibGraphic &newPage, QIODevice &out,
    const QDateTime &creation, const std::function<void(int)> &progress, qint64 maxPixels);

} // namespace pdfappend
