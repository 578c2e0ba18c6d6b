#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QLockFile;

// One document kept in a recovery folder, as its index lists it.
struct RecoveryDocument {
    QString key; // the document's name inside the folder, unique for the folder's run
    QString file; // its current page copy, a file of the folder
    QString title; // window caption
    QString tabText;
    int number = 0; // the document's number in its title ("n° 3"), 0 when it has none
    int order = 0; // documents are reopened in increasing order
    int width = 0;
    int height = 0;
    quint16 xdpi = 0;
    quint16 ydpi = 0;
    bool saved = false; // the document had been written once before its last change
    QDateTime written; // when the page copy was written
};

// The recovery folder of one run of the program, under a root folder of the user's data folder
// (<data>/recovery/<run>). It keeps a lossless copy of each document not yet written anywhere
// and an index of them (index.json). A lock file beside the folder (<run>.lock, holding the
// process id) says that its program is still running; a folder whose lock is free belongs to a
// program that died, and is offered back at the next start.
//
// Every change is safe against a crash or a full disk: a page copy goes to a new file, then the
// index is replaced in one step (QSaveFile), then the copy it replaced is removed. Whatever fails,
// the previous index and every copy it names stay readable.
//
// An object is used by one thread at a time.
class RecoveryFolder
{
public:
    ~RecoveryFolder();
    RecoveryFolder(const RecoveryFolder &) = delete;
    RecoveryFolder &operator=(const RecoveryFolder &) = delete;

    // <user data folder>/recovery.
    static QString defaultRoot();

    // Makes and locks a new, empty folder for this run under `root`. A failure, its detail a
    // French message, when the folder or its lock cannot be made.
    static Result<std::unique_ptr<RecoveryFolder>> create(const QString &root);

    // The folders under `root` left by programs that died, each locked for the caller (so that
    // no other program offers it meanwhile), newest first: in the order of their index's last
    // write, counted across the programs sharing `root` (then by its time, for old indexes).
    // Folders that hold no document are removed on the way.
    static std::vector<std::unique_ptr<RecoveryFolder>> claimAbandoned(const QString &root);

    QString path() const { return m_path; }
    // When the index last changed (the folder's creation for a new one).
    QDateTime updated() const { return m_updated; }
    // The documents, in their order.
    QList<RecoveryDocument> documents() const;
    const RecoveryDocument *document(const QString &key) const;

    // Keeps `image` as the copy of document `entry.key` (added, or replacing its previous copy)
    // with the title, number, order and saved state of `entry`. WriteFailed, its detail a French
    // message, when the copy or the index cannot be written: the previous copy and index then stay.
    Outcome storePage(const RecoveryDocument &entry, const TDibGraphic &image);

    // Changes the title, number, order or saved state of a document already kept.
    Outcome updateDocument(const RecoveryDocument &entry);

    // Moves the copy of `from`'s document `key` into this folder as document `entry.key`, with
    // the details of `entry`. The copy leaves `from`, which no longer lists it (its index on disk
    // does, until its folder is removed, but a listed copy that is gone is skipped when read).
    Outcome adoptPage(RecoveryFolder &from, const QString &key, const RecoveryDocument &entry);

    // Forgets a document and removes its copy. No effect for an unknown key.
    Outcome removeDocument(const QString &key);

    // Reads the copy of a document back: NotFound for an unknown key, Damaged for a copy that
    // does not read, OutOfMemory when its page cannot be had.
    Result<TDibGraphic> loadPage(const QString &key) const;

    // Removes the folder and everything in it, then frees its lock. The object is empty after.
    Outcome removeAll();

    // Frees the lock and keeps the folder on disk (a folder the user chose to keep).
    void release();

    // Test seam for a full disk: every write to the folder's files stops with an error once
    // `bytes` more bytes have been written; a negative value lifts the limit.
    void setSpaceLeftForTest(qint64 bytes) { m_spaceLeft = bytes; }

private:
    RecoveryFolder(QString path, std::unique_ptr<QLockFile> lock);
    Outcome readIndex();
    Outcome writeIndex(const QList<RecoveryDocument> &documents);
    QString newPageFileName(const QString &key);
    Outcome writePageFile(const QString &fileName, const TDibGraphic &image);
    void removeFile(const QString &fileName);

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QList<RecoveryDocument> m_documents;
    QDateTime m_updated;
    // The root's counter at the index's last write (see claimAbandoned).
    qint64 m_sequence = 0;
    quint64 m_generation = 0;
    qint64 m_spaceLeft = -1;
};
