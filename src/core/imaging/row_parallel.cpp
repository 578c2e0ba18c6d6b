/*
 * Shares the rows of an image among threads, which take chunks from one atomic counter until it
 * passes the last row. The calling thread works through chunks like the helpers, but it alone
 * reports progress and raises the stop flag on a cancel. runGuarded wraps the body so that a
 * standard exception becomes a Failure, then hands the wrapper to run.
 */
#include "core/imaging/row_parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace rowparallel {

bool run(int rows, long long pixelsPerRow, int threads, ProgressTicker &ticker,
    const std::function<void(int, int)> &body, int from, int to, int minChunk)
{
    if (rows <= 0)
        return ticker.report(to);
    // About 64 K pixels per chunk, at least one row, and at least ~100 chunks for smooth progress
    // on big images.
    const long long perRow = std::max(1LL, pixelsPerRow);
    // For 3000 rows of 1000 pixels, 65536 / 1000 gives 65, held to 64, then 3000 / 100 lowers it
    // to 30. minChunk is applied last and wins over both limits.
    int chunk = int(std::clamp(65536LL / perRow, 1LL, 64LL));
    chunk = std::max(std::min(chunk, std::max(1, rows / 100)), minChunk);

    std::atomic<int> next { 0 };
    std::atomic<int> done { 0 };
    std::atomic<bool> stop { false };
    const auto work = [&] {
        for (;;) {
            if (stop.load(std::memory_order_relaxed))
                return;
            const int first = next.fetch_add(chunk);
            if (first >= rows)
                return;
            const int end = std::min(rows, first + chunk);
            body(first, end);
            done.fetch_add(end - first);
        }
    };

    const bool big = rows * perRow >= 256 * 1024;
    // The calling thread counts as one: 4 allowed threads mean 3 helpers.
    const int helpers = big ? std::max(0, threads - 1) : 0;
    std::vector<std::thread> pool;
    pool.reserve(size_t(helpers));
    for (int i = 0; i < helpers; ++i)
        pool.emplace_back(work);

    bool cancelled = false;
    for (;;) {
        if (stop.load())
            break;
        const int first = next.fetch_add(chunk);
        if (first >= rows)
            break;
        const int end = std::min(rows, first + chunk);
        body(first, end);
        // fetch_add returns the count before the addition, so this chunk is added again.
        const int finished = done.fetch_add(end - first) + (end - first);
        if (!ticker.report(from + int((long long)(to - from) * finished / rows))) {
            cancelled = true;
            stop.store(true);
        }
    }
    // The helpers use this function's locals by reference, so they must end before it returns.
    for (std::thread &t : pool)
        t.join();
    if (cancelled || ticker.cancelled())
        return false;
    return ticker.report(to);
}

Outcome runGuarded(int rows, long long pixelsPerRow, int threads, ProgressTicker &ticker,
    const std::function<void(int, int)> &body, int minChunk)
{
    std::mutex mutex;
    std::optional<Failure> failure;
    std::atomic<bool> failed { false };
    const auto guarded = [&](int first, int end) {
        // Only a shortcut: the mutex guards `failure`, and the joins in run make it visible below.
        if (failed.load(std::memory_order_relaxed))
            return;
        try {
            body(first, end);
        } catch (const std::bad_alloc &) {
            std::lock_guard<std::mutex> lock(mutex);
            failure = fail(FailureKind::OutOfMemory, QStringLiteral("Mémoire insuffisante pour traiter l'image."));
            failed.store(true);
        } catch (const std::exception &e) {
            std::lock_guard<std::mutex> lock(mutex);
            failure = fail(FailureKind::Internal, QString::fromLocal8Bit(e.what()));
            failed.store(true);
        }
    };
    // After a failure the remaining chunks return at once.
    const bool finished = run(rows, pixelsPerRow, threads, ticker, guarded, 0, 100, minChunk);
    // Tested first, because run can still return true when the body has failed.
    if (failed.load())
        return std::move(*failure);
    if (!finished)
        return fail(FailureKind::Cancelled);
    return {};
}

} // namespace rowparallel
