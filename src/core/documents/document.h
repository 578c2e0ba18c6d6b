#pragma once

// One open document: its page, what the program knows of it (the file it came from, whether it
// was written, the edit history with its clean point, the words recognised on the page) and its
// titles. The document window shows it and runs the edits; the output commands, the recovery
// and the dialogs over several documents read it.

#include "core/common/recognized_word.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/edit_history.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

class Document : public QObject
{
    Q_OBJECT
public:
    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    // The page as it is now.
    const TDibGraphic &page() const { return m_page; }
    int width() const { return m_page.Width(); }
    int height() const { return m_page.Height(); }
    QSize size() const { return { m_page.Width(), m_page.Height() }; }

    // Takes `page` (its pixels shared, never written) as the page as opened: the history is
    // emptied with its clean point there, and the words are dropped.
    void load(const TDibGraphic &page);

    // The buffer an edit writes its result into: the page the previous edit replaced, whose
    // memory is reused when it fits. From this call the document keeps the current page in its
    // place, so that the next edit reuses the pixels this one replaces.
    TDibGraphic takeEditBuffer();
    const TDibGraphic &editBuffer() const { return m_editBuffer; }

    // An edit has succeeded: `edited` becomes the page and `step`, which undoes it, the newest
    // step of the history (the undone steps go).
    void applyEdit(TDibGraphic edited, TEditStep step);
    // An undo (a redo) has given `page`: it becomes the page and the history moves one step back
    // (forward). Only when canUndo() (canRedo()).
    void applyUndo(TDibGraphic page);
    void applyRedo(TDibGraphic page);
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    const TEditHistory &history() const { return m_history; }

    // A bitmap handed over by a scan or a copy (it can be saved in the default format), rather
    // than a file read.
    bool isBitmap() const { return m_bitmap; }
    void setBitmap(bool bitmap) { m_bitmap = bitmap; }

    // The file the page was read from; empty for a scanned or handed-over page.
    const QString &fileName() const { return m_fileName; }
    void setFileName(const QString &fileName);

    // The page has been written at least once (export, block save, assembly).
    bool wasSaved() const { return m_saved; }
    // The page differs from what was last written or opened; a page never written and read from
    // no file counts as modified.
    bool isModified() const { return m_modified; }
    // The page as it is now has been written: the history's clean point, and the document counts
    // as saved.
    void markWritten();

    // The file the page was last exported to (or written to for a mail), if any.
    const QString &lastWrittenPath() const { return m_lastWrittenPath; }
    void setLastWrittenPath(const QString &path) { m_lastWrittenPath = path; }

    // Words recognised on `readFrom`; kept only when those are the pixels of the page now.
    void setRecognizedWords(const TDibGraphic &readFrom, const TRecognizedWords &words);
    // The words of the page as it is now, when a recognition ran on these very pixels.
    std::optional<TRecognizedWords> recognizedWords() const;

    // The caption (the window's title) and the shorter text of its tab.
    const QString &caption() const { return m_caption; }
    const QString &tabText() const { return m_tabText; }
    // The caption; the tab text too while it has none of its own.
    void setCaption(const QString &caption);
    void setTitles(const QString &caption, const QString &tabText);
    // The number the program gave an unsaved document ("… n° 12" in its caption), or 0.
    int number() const;

Q_SIGNALS:
    // The pixels (and maybe the size) of the page have changed: loaded, edited, undone, redone.
    void pageChanged();
    // isModified() has changed.
    void modifiedChanged(bool modified);
    void fileNameChanged();
    // The caption or the tab text has changed.
    void titleChanged();

private:
    void replacePage(TDibGraphic page);
    bool computeModified() const;
    void refreshModified();

    TDibGraphic m_page;
    TDibGraphic m_editBuffer;
    TEditHistory m_history;
    bool m_bitmap = false;
    QString m_fileName;
    bool m_saved = false;
    bool m_modified = true;
    QString m_lastWrittenPath;
    std::optional<TRecognizedWords> m_words;
    qint64 m_wordsKey = 0;
    QString m_caption;
    QString m_tabText;
};
