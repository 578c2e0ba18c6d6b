#pragma once

#include "core/common/result.h"
#include "core/imaging/image_progress.h"

#include <QString>

#include <functional>

// Runs body(firstRow, endRow) over the rows 0..rows-1 in chunks, on the calling thread and, when
// the work is large enough and more than one thread is allowed, on helper threads as well.
// Progress (mapped into from..to percent) and cancel checks happen on the calling thread only;
// a cancel stops every thread at its next chunk. `minChunk` sets the fewest rows a chunk may hold
// (for work that walks source columns, where bigger chunks reuse each cache line more). Returns
// false when cancelled.
namespace rowparallel {

// Same as run() below, but an exception thrown by `body` on any thread stops the work and is
// reported instead of escaping (or ending the process from a helper thread): OutOfMemory for
// std::bad_alloc, Internal with its message for another standard exception. Cancelled when the
// progress callback stopped the work.
Outcome runGuarded(int rows, long long pixelsPerRow, int threads, ProgressTicker &ticker,
    const std::function<void(int firstRow, int endRow)> &body, int minChunk = 1);

bool run(int rows, long long pixelsPerRow, int threads, ProgressTicker &ticker,
    const std::function<void(int firstRow, int endRow)> &body, int from = 0, int to = 100, int minChunk = 1);

} // namespace rowparallel
