#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// An operation from one page to another, as the edits run it: reads `source`, writes `dest`
// (whose buffer may be reused); Cancelled when stopped through the progress callback (`dest` is
// then unspecified), another failure with its detail otherwise.
using TPageOperation
    = std::function<Outcome(const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress)>;

// A page put aside: pixels, format, palette and resolution, given back identical. A small page is
// held as it is (its pixels shared with the caller's); a large one is compressed without loss in
// blocks of rows (zstd), on both cores.
class TPageSnapshot
{
public:
    // Pages of fewer bytes than this are held uncompressed.
    static constexpr qsizetype RawLimit = qsizetype(1) << 20;

    // Puts `page` aside (compressed when large). Empty when cancelled through `progress`.
    static std::optional<TPageSnapshot> capture(const TDibGraphic &page, const TImageProgress &progress = {});
    // Holds `page` as it is, whatever its size (no work; its pixels stay shared).
    static TPageSnapshot keep(const TDibGraphic &page);

    // Writes the page back into `dest`, reusing its buffer when it fits and is not shared.
    // Cancelled through `progress`; OutOfMemory when the page's pixels cannot be had; Internal
    // when the pixels put aside cannot be read back.
    Outcome restore(TDibGraphic &dest, const TImageProgress &progress = {}) const;

    // Memory held, in bytes.
    qint64 bytes() const;
    bool compressed() const { return !m_blocks.empty(); }

private:
    TDibGraphic m_raw; // uncompressed pages
    int m_width = 0;
    int m_height = 0;
    TImageFormat m_format = ifTrueColor;
    QList<QRgb> m_palette;
    quint16 m_xdpi = TDibGraphic::DefaultDotsPerInch;
    quint16 m_ydpi = TDibGraphic::DefaultDotsPerInch;
    qsizetype m_bytesPerLine = 0;
    int m_rowsPerBlock = 0;
    std::vector<QByteArray> m_blocks;
};

// One recorded edit: how to do it again from the page before it, and how to come back: either an
// inverse operation (quarter turns and mirrors, no pixels held) or the page before it.
struct TEditStep {
    TPageOperation redo;
    TPageOperation inverse; // empty: `before` is restored
    std::shared_ptr<const TPageSnapshot> before;

    qint64 bytes() const { return before ? before->bytes() : 0; }
    // From the page after the edit, the page before it; Internal for a step with neither an
    // inverse nor the page before it.
    Outcome undoInto(const TDibGraphic &current, TDibGraphic &dest, const TImageProgress &progress) const;
    // From the page before the edit, the page after it; Internal for a step without `redo`.
    Outcome redoInto(const TDibGraphic &current, TDibGraphic &dest, const TImageProgress &progress) const;
};

// The undo history of one document: the steps done and undone, capped in count and memory (the
// oldest steps go first), and the clean point, the state last written or opened.
class TEditHistory
{
public:
    static constexpr int DefaultMaxSteps = 10;
    static constexpr qint64 DefaultMaxBytes = qint64(300) << 20;

    explicit TEditHistory(int maxSteps = DefaultMaxSteps, qint64 maxBytes = DefaultMaxBytes);

    // Adds a step done on the current state: the undone steps are dropped, then the oldest ones
    // until the cap holds (a step larger than the whole cap is not kept: it cannot be undone).
    void record(TEditStep step);

    bool canUndo() const { return m_position > 0; }
    bool canRedo() const { return m_position < int(m_steps.size()); }
    // The step an undo (redo) would run; only when canUndo() (canRedo()).
    const TEditStep &undoStep() const { return m_steps[size_t(m_position - 1)]; }
    const TEditStep &redoStep() const { return m_steps[size_t(m_position)]; }
    // The document has been brought back (forward) one step.
    void stepBack();
    void stepForward();

    int undoCount() const { return m_position; }
    int redoCount() const { return int(m_steps.size()) - m_position; }
    qint64 bytes() const { return m_bytes; }

    // The current state is the one last written or opened.
    void markClean() { m_clean = m_position; }
    // No state of the history is written (a page never saved).
    void forgetClean() { m_clean.reset(); }
    bool isClean() const { return m_clean == m_position; }

    // Drops every step; the current state becomes clean.
    void clear();

private:
    void dropOldest();

    std::deque<TEditStep> m_steps;
    int m_position = 0; // steps done (the others are undone)
    std::optional<int> m_clean = 0;
    qint64 m_bytes = 0;
    int m_maxSteps;
    qint64 m_maxBytes;
};
