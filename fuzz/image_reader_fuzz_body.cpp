/*
 * Runs one input through the page count and then the reader, and turns a broken promise of either
 * into an abort, which the fuzzer records as a crash. A refusal with a message and a fitting kind
 * is a normal outcome.
 */
#include "image_reader_fuzz_body.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

void fuzzImageReader(imagefile::Format format, const uint8_t *data, size_t size)
{
    // No copy is made: `bytes` borrows `data` for the length of the call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    // Smaller limits than the program's keep each run short; the checks are the same.
    imagefile::Limits limits;
    limits.maxPixels = 4'000'000;
    limits.maxWorkBytes = 64'000'000;
    const int pages = imagefile::pageCount(bytes, format, 8);
    if (pages < 1)
        std::abort();
    for (int index = 0; index < (format == imagefile::Format::Tiff ? qMin(pages, 3) : 1); ++index) {
        const Result<imagefile::Page> page = imagefile::read(bytes, format, index, limits);
        if (page) {
            // The product is taken in 64 bits, as 70,000 by 70,000 pixels would overflow an int.
            if (page->image.isNull() || qint64(page->image.width()) * page->image.height() > limits.maxPixels) {
                std::fprintf(stderr, "page without pixels or past the limit\n");
                std::abort();
            }
        } else if (page.detail().isEmpty()) {
            std::fprintf(stderr, "refusal without a message\n");
            std::abort();
        } else if (page.kind() == FailureKind::Internal || page.kind() == FailureKind::Cancelled
            || page.kind() == FailureKind::Refused) {
            std::fprintf(stderr, "refusal of kind %s\n", failureKindName(page.kind()));
            std::abort();
        }
    }
}
