#pragma once

#include <QIODevice>
#include <QString>

#include <memory>

class QSaveFile;

// Writes a file so that it replaces its target in one step: the data goes into a temporary file
// in the target's folder, which is flushed to disk and renamed over the target by commit().
// Until then (and when commit() fails or the object is destroyed without it) the target is
// untouched and the temporary file is removed. An existing target's permissions are kept.
class AtomicFile
{
public:
    explicit AtomicFile(const QString &path);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Opens an empty temporary file. False with a French message when the folder is not writable.
    bool open(QString *error);

    // Opens the temporary file holding a copy of the current target (which must exist), with the
    // position at its end, for writers that add to a file without touching it in place.
    bool openWithCopyOfTarget(QString *error);

    // The device to write to (valid after a successful open).
    QIODevice *device();

    // Flushes, syncs and renames over the target. False with a message when anything failed
    // (a write error seen earlier included); the target then stays as it was.
    bool commit(QString *error);

    // Drops the temporary file; the target stays as it was.
    void cancel();

    QString path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
};

// Writes `data` to `path` atomically. False with a French message on failure.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error);
