#include "pdf_reader_fuzz_body.h"

#include "core/imaging/dib_graphic.h"
#include "core/pdf/pdf_append.h"
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_image_decoder.h"
#include "core/pdf/pdf_parser.h"
#include "core/pdf/qpdf_append.h"

#include <QBuffer>
#include <QDateTime>

#include <cstdio>
#include <cstdlib>

namespace {

// Small enough that one input stays well inside the time limit.
constexpr qint64 kMaxPixels = 4'000'000;
constexpr int kMaxPagesDecoded = 8;
constexpr int kMaxPagesAppended = 16;

[[noreturn]] void fault(const char *what)
{
    std::fprintf(stderr, "pdf reader fault: %s\n", what);
    std::abort();
}

} // namespace

void fuzzPdfReader(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    int pages = -1;
    try {
        TPDFParser parser(input);
        parser.setMaxPixels(kMaxPixels);
        parser.parse();
        pages = int(parser.pages().size());
        for (int i = 0; i < pages && i < kMaxPagesDecoded; ++i) {
            try {
                const TDibGraphic image = pdfimage::decode(parser.pageImage(i), kMaxPixels);
                if (image.isNull())
                    fault("decoded page without pixels");
            } catch (const EPdfError &) {
            }
        }
    } catch (const EPdfError &) {
    }
    if (pages < 0 || pages > kMaxPagesAppended)
        return;

    // Appending to a file we can read must give a document we can read, one page longer.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const TDibGraphic page(8, 8, ifGray256, 72, 72);
    pdfappend::TAppendRoute route;
    try {
        route = pdfappend::appendPage(input, page, out, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), {}, kMaxPixels);
    } catch (const EPdfError &) {
        return;
    }
    if (route == pdfappend::TAppendRoute::Library) {
        // The file's own bytes come first, unchanged, in a syntax this reader may not take: count
        // the pages with the library.
        if (!out.data().startsWith(input))
            fault("appended document does not keep the original bytes");
        const Result<int> after = qpdfappend::pageCount(out.data());
        const Result<int> before = qpdfappend::pageCount(input);
        if (!after || !before || *after != *before + 1)
            fault("appended document has the wrong page count");
        return;
    }
    try {
        TPDFParser back(out.data());
        back.parse();
        if (back.pages().size() != pages + 1)
            fault("appended document has the wrong page count");
        back.pageImage(pages);
    } catch (const EPdfError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        fault("appended document cannot be read back");
    }
}
