/*
 * Sends writes through a QSaveFile, so the target changes only when commit() succeeds. A null
 * m_file means that nothing is open: open() fills it, commit() and cancel() empty it, and each new
 * write starts with another open. The copying variant and writeFileAtomically() both build on
 * open(). Every error pointer may be null.
 */
#include "core/imaging/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

AtomicFile::AtomicFile(const QString &path)
    : m_path(path)
{
}

AtomicFile::~AtomicFile()
{
    cancel();
}

bool AtomicFile::open(QString *error)
{
    // Opening again drops a write still pending.
    cancel();
    m_file = std::make_unique<QSaveFile>(m_path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Impossible de créer le fichier \"%1\" : %2").arg(m_path, m_file->errorString());
        m_file.reset();
        return false;
    }
    return true;
}

bool AtomicFile::openWithCopyOfTarget(QString *error)
{
    // The source is opened first, so a missing target fails before a temporary file exists.
    QFile source(m_path);
    if (!source.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Impossible de lire le fichier \"%1\" : %2").arg(m_path, source.errorString());
        return false;
    }
    if (!open(error))
        return false;
    // Copying in pieces of 1 MiB keeps memory use independent of the file's size.
    constexpr qint64 chunk = 1 << 20;
    QByteArray buffer;
    while (!source.atEnd()) {
        buffer = source.read(chunk);
        if (buffer.isEmpty() && source.error() != QFileDevice::NoError) {
            if (error)
                *error = QStringLiteral("Impossible de lire le fichier \"%1\" : %2").arg(m_path, source.errorString());
            cancel();
            return false;
        }
        if (m_file->write(buffer) != buffer.size()) {
            if (error)
                *error
                    = QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2").arg(m_path, m_file->errorString());
            cancel();
            return false;
        }
    }
    return true;
}

QIODevice *AtomicFile::device()
{
    return m_file.get();
}

bool AtomicFile::commit(QString *error)
{
    if (!m_file) {
        if (error)
            *error = QStringLiteral("Le fichier \"%1\" n'est pas ouvert en écriture.").arg(m_path);
        return false;
    }
    const bool ok = m_file->commit();
    if (!ok && error)
        *error = QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2").arg(m_path, m_file->errorString());
    // The file is released even on failure, after its message has been read; a second commit()
    // then reports that nothing is open.
    m_file.reset();
    return ok;
}

void AtomicFile::cancel()
{
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset(); // QSaveFile removes its temporary file when destroyed uncommitted
    }
}

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    AtomicFile file(path);
    if (!file.open(error))
        return false;
    // On a short write the function returns uncommitted, and the destructor of `file` drops the
    // temporary file.
    if (file.device()->write(data) != data.size()) {
        if (error)
            *error
                = QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2").arg(path, file.device()->errorString());
        return false;
    }
    return file.commit(error);
}
