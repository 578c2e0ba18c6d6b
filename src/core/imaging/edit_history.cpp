/*
 * Keeps the undo history of a page and the page copies it relies on. A snapshot holds either a
 * shared image or zstd blocks of whole rows, and an empty block list is what marks the
 * uncompressed form. Undoing a step runs its inverse operation if it has one and otherwise
 * restores its snapshot, while redoing runs the stored operation again. The history itself only
 * does the bookkeeping: running a step and moving the position are separate calls, so the caller
 * must make both.
 */
#include "core/imaging/edit_history.h"

#include "core/imaging/image_transforms.h"
#include "core/imaging/row_parallel.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Rows are compressed in blocks of about this many bytes: enough for the compressor to find its
// runs, small enough for both cores and smooth progress.
constexpr qsizetype kBlockBytes = qsizetype(4) << 20;

// zstd's fastest standard level: scanned pages are mostly paper white, which it squeezes at
// several hundred MB/s, and a photograph gains little from the slower levels.
constexpr int kLevel = 1;

// Compresses into `scratch` (kept from block to block by the calling thread) and returns a copy
// of just the bytes written.
QByteArray compressBlock(const uchar *data, qsizetype size, std::vector<char> &scratch)
{
    // Sized for zstd's worst case, so incompressible pixels still fit.
    scratch.resize(ZSTD_compressBound(size_t(size)));
    const size_t written = ZSTD_compress(scratch.data(), scratch.size(), data, size_t(size), kLevel);
    // Reported as a lack of memory, which makes capture() fall back to holding the page
    // uncompressed.
    if (ZSTD_isError(written))
        throw std::bad_alloc();
    return QByteArray(scratch.data(), qsizetype(written));
}

} // namespace

std::optional<TPageSnapshot> TPageSnapshot::capture(const TDibGraphic &page, const TImageProgress &progress)
{
    const QImage &image = page.image();
    if (image.isNull() || image.sizeInBytes() < RawLimit)
        return keep(page);

    TPageSnapshot s;
    s.m_width = page.Width();
    s.m_height = page.Height();
    s.m_format = page.ImageFormat();
    s.m_palette = page.palette();
    s.m_xdpi = page.XDotsPerInch();
    s.m_ydpi = page.YDotsPerInch();
    s.m_bytesPerLine = image.bytesPerLine();
    // At least one row per block: a row longer than kBlockBytes would otherwise give 0, and the
    // next line would divide by it. With 7440 bytes per line, 4194304 / 7440 gives 563 rows, so
    // 3508 rows need 7 blocks, the last holding 130.
    s.m_rowsPerBlock = int(std::max<qsizetype>(1, kBlockBytes / s.m_bytesPerLine));
    const int blocks = (s.m_height + s.m_rowsPerBlock - 1) / s.m_rowsPerBlock;
    // Sized before the work starts, so each block is stored in its own slot and the vector never
    // reallocates while threads write to it.
    s.m_blocks.resize(size_t(blocks));

    const uchar *bits = image.constBits();
    ProgressTicker ticker(progress);
    const Outcome compressed = rowparallel::runGuarded(
        blocks, qint64(s.m_rowsPerBlock) * s.m_width, transformThreads(), ticker, [&](int first, int end) {
            thread_local std::vector<char> scratch;
            for (int b = first; b < end; ++b) {
                const int row = b * s.m_rowsPerBlock;
                const int rows = std::min(s.m_rowsPerBlock, s.m_height - row);
                s.m_blocks[size_t(b)]
                    = compressBlock(bits + qsizetype(row) * s.m_bytesPerLine, rows * s.m_bytesPerLine, scratch);
            }
        });
    if (compressed.cancelled())
        return std::nullopt;
    if (!compressed) {
        // Not enough memory to compress: the page is held as it is rather than lost.
        return keep(page);
    }
    return s;
}

TPageSnapshot TPageSnapshot::keep(const TDibGraphic &page)
{
    TPageSnapshot s;
    s.m_raw = page;
    return s;
}

Outcome TPageSnapshot::restore(TDibGraphic &dest, const TImageProgress &progress) const
{
    // No blocks means the page was kept whole; the assignment only shares its pixels, which are
    // copied when either side is next written.
    if (m_blocks.empty()) {
        dest = m_raw;
        ProgressTicker(progress).report(100);
        return {};
    }
    if (!dest.reshape(m_width, m_height, m_format, m_palette))
        return fail(FailureKind::OutOfMemory, QStringLiteral("Mémoire insuffisante pour rétablir le document."));
    dest.setDotsPerInch(m_xdpi, m_ydpi);
    QImage &image = dest.mutableImage();
    // The blocks were cut with the captured stride, padding included, so another stride would put
    // the rows at wrong offsets.
    if (image.bytesPerLine() != m_bytesPerLine)
        return fail(FailureKind::Internal, QStringLiteral("Format de ligne inattendu."));
    uchar *bits = image.bits();
    ProgressTicker ticker(progress);
    const int blocks = int(m_blocks.size());
    const Outcome restored = rowparallel::runGuarded(
        blocks, qint64(m_rowsPerBlock) * m_width, transformThreads(), ticker, [&](int first, int end) {
            for (int b = first; b < end; ++b) {
                const int row = b * m_rowsPerBlock;
                const qsizetype size = qsizetype(std::min(m_rowsPerBlock, m_height - row)) * m_bytesPerLine;
                const QByteArray &block = m_blocks[size_t(b)];
                const size_t written = ZSTD_decompress(
                    bits + qsizetype(row) * m_bytesPerLine, size_t(size), block.constData(), size_t(block.size()));
                // A block that decodes without error but to fewer bytes than its rows need is also
                // refused, as part of the page would keep stale pixels.
                if (ZSTD_isError(written) || qsizetype(written) != size)
                    throw std::runtime_error("bloc de pixels illisible");
            }
        });
    if (restored.ok() || restored.cancelled())
        return restored;
    // An unreadable block (Internal) or the memory the reading needed (OutOfMemory).
    return fail(
        restored.kind(), QStringLiteral("Le document conservé n'a pas pu être relu (%1).").arg(restored.detail()));
}

qint64 TPageSnapshot::bytes() const
{
    if (m_blocks.empty())
        return m_raw.image().sizeInBytes();
    qint64 total = 0;
    // Counts capacity rather than size, since that is the memory actually reserved.
    for (const QByteArray &b : m_blocks)
        total += b.capacity();
    return total;
}

Outcome TEditStep::undoInto(const TDibGraphic &current, TDibGraphic &dest, const TImageProgress &progress) const
{
    // The inverse is preferred and works from `current`; restoring the snapshot ignores `current`
    // altogether.
    if (inverse)
        return inverse(current, dest, progress);
    if (before)
        return before->restore(dest, progress);
    return fail(FailureKind::Internal, QStringLiteral("Cette modification ne peut pas être annulée."));
}

Outcome TEditStep::redoInto(const TDibGraphic &current, TDibGraphic &dest, const TImageProgress &progress) const
{
    if (redo)
        return redo(current, dest, progress);
    return fail(FailureKind::Internal, QStringLiteral("Cette modification ne peut pas être rétablie."));
}

// A negative step count becomes 0, with which record() drops every step it is given.
TEditHistory::TEditHistory(int maxSteps, qint64 maxBytes)
    : m_maxSteps(std::max(0, maxSteps))
    , m_maxBytes(maxBytes)
{
}

void TEditHistory::record(TEditStep step)
{
    while (int(m_steps.size()) > m_position) {
        m_bytes -= m_steps.back().bytes();
        m_steps.pop_back();
    }
    // The clean state lay among the undone steps just dropped and can no longer be reached. With 5
    // steps, position 3 and clean point 4, it is forgotten; a clean point of 3 would stay.
    if (m_clean && *m_clean > m_position)
        m_clean.reset();
    // Must be read before the move on the next line, which empties `step` of its snapshot.
    m_bytes += step.bytes();
    m_steps.push_back(std::move(step));
    ++m_position;
    // The new step is now the last one and the position equals the step count, so dropping from
    // the front cannot make the position negative. A step over the byte cap on its own ends up
    // removing itself too, leaving an empty history.
    while (!m_steps.empty() && (int(m_steps.size()) > m_maxSteps || m_bytes > m_maxBytes))
        dropOldest();
}

// Requires at least one step. Positions count from the oldest state, so removing that state shifts
// them all down by one: position 3 with clean point 2 becomes 2 and 1. A clean point of 0 was the
// removed state itself, so no remaining state is clean.
void TEditHistory::dropOldest()
{
    m_bytes -= m_steps.front().bytes();
    m_steps.pop_front();
    --m_position;
    if (m_clean) {
        if (*m_clean == 0)
            m_clean.reset();
        else
            --*m_clean;
    }
}

// Only moves the position, and does nothing at the start of the history; the step stays stored so
// that it can be redone.
void TEditHistory::stepBack()
{
    if (canUndo())
        --m_position;
}

void TEditHistory::stepForward()
{
    if (canRedo())
        ++m_position;
}

void TEditHistory::clear()
{
    m_steps.clear();
    m_position = 0;
    m_bytes = 0;
    m_clean = 0;
}
