#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace qpdfappend {

// Adds the one page of `pagePdf` (a document of this program's writer) as the last page of the
// PDF `document`, with the PDF library: every existing object is kept and every stream is
// copied with its data exactly as it is in the file (no filter is applied or removed), so earlier
// pages are not re-encoded. Returns the whole new document.
//
// Refused with an EPdfError in French (the file is then not to be touched): an encrypted
// document, one the library cannot open, one it can only read by repairing it (it warns), and a
// result whose page count is not the document's count plus one, or whose page tree does not
// count the pages it holds.
QByteArray appendPage(QByteArrayView document, QByteArrayView pagePdf, int *pagesBefore = nullptr);

// The page count of `document` as the library reads it: -1 when it cannot be opened or only by
// repairing it, with the library's text in `error`.
int pageCount(QByteArrayView document, QString *error = nullptr);

} // namespace qpdfappend
