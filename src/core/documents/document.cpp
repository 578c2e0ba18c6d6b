/*
 * Holds one page with its history and recognised words, and keeps the modified flag in step with
 * them. Loads, edits, undos and redos first move the history, then swap the page through one
 * common method that drops the words and recomputes the flag. The pixels of an undo or redo come
 * from the caller.
 */
#include "core/documents/document.h"

#include <QRegularExpression>

Document::Document(QObject *parent)
    : QObject(parent)
{
}

Document::~Document() = default;

void Document::load(const TDibGraphic &page)
{
    // The file name and saved flag stay as they were, so a page loaded with neither still counts
    // as modified.
    m_history.clear();
    replacePage(page);
}

TDibGraphic Document::takeEditBuffer()
{
    TDibGraphic buffer = std::move(m_editBuffer);
    // With page A current, this call stores A; once the edit makes B the page, the next call
    // returns A and stores B.
    m_editBuffer = m_page;
    return buffer;
}

void Document::applyEdit(TDibGraphic edited, TEditStep step)
{
    // Recorded before the page is replaced, because replacePage works out the modified state from
    // the history.
    m_history.record(std::move(step));
    replacePage(std::move(edited));
}

void Document::applyUndo(TDibGraphic page)
{
    if (!m_history.canUndo())
        return;
    m_history.stepBack();
    replacePage(std::move(page));
}

void Document::applyRedo(TDibGraphic page)
{
    if (!m_history.canRedo())
        return;
    m_history.stepForward();
    replacePage(std::move(page));
}

// Every change of the pixels goes through here: the words read from the old ones go with them.
void Document::replacePage(TDibGraphic page)
{
    m_page = std::move(page);
    m_words.reset();
    m_wordsKey = 0;
    // Observers of the page read the modified state it gives; its own signal follows.
    const bool wasModified = m_modified;
    m_modified = computeModified();
    Q_EMIT pageChanged();
    if (m_modified != wasModified)
        Q_EMIT modifiedChanged(m_modified);
}

bool Document::computeModified() const
{
    return !m_history.isClean() || (m_fileName.isEmpty() && !m_saved);
}

void Document::refreshModified()
{
    const bool modified = computeModified();
    if (modified == m_modified)
        return;
    m_modified = modified;
    Q_EMIT modifiedChanged(modified);
}

void Document::setFileName(const QString &fileName)
{
    if (fileName == m_fileName)
        return;
    m_fileName = fileName;
    // Observers of this signal still read the old modified state; it is refreshed just after.
    Q_EMIT fileNameChanged();
    refreshModified();
}

void Document::markWritten()
{
    m_saved = true;
    m_history.markClean();
    refreshModified();
}

void Document::setRecognizedWords(const TDibGraphic &readFrom, const TRecognizedWords &words)
{
    const QImage &now = m_page.image();
    // A recognition may end after the page has changed; its words would belong to other pixels, so
    // they are dropped without notice.
    if (now.isNull() || readFrom.image().cacheKey() != now.cacheKey() || readFrom.image().size() != now.size())
        return;
    m_words = words;
    m_wordsKey = now.cacheKey();
}

std::optional<TRecognizedWords> Document::recognizedWords() const
{
    // The pixels are never written in place, but a page whose buffer was detached is other pixels.
    if (!m_words || m_page.image().cacheKey() != m_wordsKey)
        return std::nullopt;
    return m_words;
}

void Document::setCaption(const QString &caption)
{
    setTitles(caption, m_tabText.isEmpty() ? caption : m_tabText);
}

void Document::setTitles(const QString &caption, const QString &tabText)
{
    if (caption == m_caption && tabText == m_tabText)
        return;
    m_caption = caption;
    m_tabText = tabText;
    Q_EMIT titleChanged();
}

int Document::number() const
{
    static const QRegularExpression numbered(QStringLiteral("n° (\\d+)"));
    const QRegularExpressionMatch m = numbered.match(m_caption);
    // "Image n° 12" gives 12; a caption without the pattern, or digits too large for an int, gives
    // 0.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}
