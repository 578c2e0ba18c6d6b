/*
 * Wraps a QSaveFile so that a target is replaced whole or left alone. A writer opens, writes
 * through the device and commits; the QSaveFile lives only from a successful open to the commit or
 * cancel that ends it, so a null pointer means not open. The object can then be opened again.
 */
#include "core/imaging/atomic_file.h"

#include <QDir>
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

namespace {

// Why a file cannot be opened: it or its folder is not there, or the system refuses it.
FailureKind openFailure(const QString &path, bool folderOnly)
{
    const QFileInfo info(path);
    // An absent target is normal when creating, so only its folder is looked at; a file to be read
    // must itself exist.
    const bool there = folderOnly ? info.absoluteDir().exists() : info.exists();
    return there ? FailureKind::AccessDenied : FailureKind::NotFound;
}

QString readFailed(const QString &path, const QFileDevice &file)
{
    return QStringLiteral("Impossible de lire le fichier \"%1\" : %2").arg(path, file.errorString());
}

QString writeFailed(const QString &path, const QIODevice &file)
{
    return QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2").arg(path, file.errorString());
}

} // namespace

Outcome AtomicFile::open()
{
    // A second open drops what the first had written.
    cancel();
    m_file = std::make_unique<QSaveFile>(m_path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        // The failure is built before the reset, which destroys the object holding the system's
        // text.
        const Failure failure = fail(openFailure(m_path, true),
            QStringLiteral("Impossible de créer le fichier \"%1\" : %2").arg(m_path, m_file->errorString()));
        m_file.reset();
        return failure;
    }
    return Done {};
}

Outcome AtomicFile::openWithCopyOfTarget()
{
    QFile source(m_path);
    // The target is opened first, so that a missing one fails before any temporary file is made.
    if (!source.open(QIODevice::ReadOnly))
        return fail(openFailure(m_path, false), readFailed(m_path, source));
    if (Outcome opened = open(); !opened)
        return opened;
    // Copying 1 MiB at a time keeps memory use from growing with the file: 2.5 MiB takes three
    // reads.
    constexpr qint64 chunk = 1 << 20;
    QByteArray buffer;
    while (!source.atEnd()) {
        buffer = source.read(chunk);
        if (buffer.isEmpty() && source.error() != QFileDevice::NoError) {
            const Failure failure = fail(FailureKind::AccessDenied, readFailed(m_path, source));
            cancel();
            return failure;
        }
        if (m_file->write(buffer) != buffer.size()) {
            const Failure failure = fail(FailureKind::WriteFailed, writeFailed(m_path, *m_file));
            cancel();
            return failure;
        }
    }
    return Done {};
}

QIODevice *AtomicFile::device()
{
    return m_file.get();
}

Outcome AtomicFile::commit()
{
    if (!m_file)
        return fail(
            FailureKind::Internal, QStringLiteral("Le fichier \"%1\" n'est pas ouvert en écriture.").arg(m_path));
    Outcome committed;
    if (!m_file->commit())
        committed = fail(FailureKind::WriteFailed, writeFailed(m_path, *m_file));
    // Released on success and failure alike: a second commit without a new open gives Internal.
    m_file.reset();
    return committed;
}

void AtomicFile::cancel()
{
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset(); // QSaveFile removes its temporary file when destroyed uncommitted
    }
}

Outcome writeFileAtomically(const QString &path, const QByteArray &data)
{
    AtomicFile file(path);
    if (Outcome opened = file.open(); !opened)
        return opened;
    // On a short write the early return destroys `file`, whose destructor cancels and leaves the
    // target untouched.
    if (file.device()->write(data) != data.size())
        return fail(FailureKind::WriteFailed, writeFailed(path, *file.device()));
    return file.commit();
}
