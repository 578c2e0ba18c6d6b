#pragma once

#include "core/common/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct TPdfEncodedPage;

namespace qpdfappend {

// The bytes that, written after the PDF `document`, add `page` as its last page: an incremental
// update made of the new page's objects, a new version of the root of the page tree and a
// cross-reference section of the same form as the document's last one. The document's own bytes
// stay as they are, so every earlier page keeps its objects and streams byte for byte. The PDF
// library reads the document and then the document followed by the update before anything is
// returned.
//
// Refused with an EPdfError in French (the file is then not to be touched): an encrypted
// document, one the library cannot open, one it can only read by repairing it (it warns), a
// damaged object or content stream, a page tree whose /Count is not the number of its pages, and
// an update that does not read back as the document's pages plus one.
QByteArray pageUpdate(QByteArrayView document, const TPdfEncodedPage &page, int *pagesBefore = nullptr);

// The page count of `document` as the library reads it. Damaged when it cannot be opened or only
// by repairing it, with the library's text as the detail.
Result<int> pageCount(QByteArrayView document);

} // namespace qpdfappend
