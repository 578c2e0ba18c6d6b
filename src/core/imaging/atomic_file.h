#pragma once

#include "core/common/result.h"

#include <QIODevice>
#include <QString>

#include <memory>

class QSaveFile;

// Writes a file so that it replaces its target in one step: the data goes into a temporary file
// in the target's folder, which is flushed to disk and renamed over the target by commit().
// Until then (and when commit() fails or the object is destroyed without it) the target is
// untouched and the temporary file is removed. An existing target's permissions are kept. Every
// failure's detail is a French sentence naming the file and giving the system's text.
class AtomicFile
{
public:
    explicit AtomicFile(const QString &path);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Opens an empty temporary file. Fails with NotFound when the target's folder does not exist,
    // AccessDenied when the temporary file cannot be made there.
    Outcome open();

    // Opens the temporary file holding a copy of the current target (which must exist), with the
    // position at its end, for writers that add to a file without touching it in place. Fails as
    // open() does, with NotFound or AccessDenied when the target cannot be opened or read, and
    // WriteFailed when the copy cannot be written.
    Outcome openWithCopyOfTarget();

    // The device to write to (valid after a successful open).
    QIODevice *device();

    // Flushes, syncs and renames over the target. Fails with WriteFailed when anything failed (a
    // write error seen earlier included), Internal when the file was not open; the target then
    // stays as it was.
    Outcome commit();

    // Drops the temporary file; the target stays as it was.
    void cancel();

    QString path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
};

// Writes `data` to `path` atomically; fails as open() and commit() do, or with WriteFailed when
// the data cannot be written.
Outcome writeFileAtomically(const QString &path, const QByteArray &data);
