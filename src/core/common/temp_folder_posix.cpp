/*
 * Prepares a two-level temporary folder and hands out its path only once both levels have passed
 * the same checks. Each level is created if absent, then examined for type, owner and rights; the
 * first refusal stops the work, and its French sentence becomes the detail of the returned
 * failure. No result is kept, so the checks run again at every call.
 */
#include "core/common/file_utils.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// The private temporary folder on POSIX systems: under the user's cache folder, mode 0700,
// refused when it is a symbolic link or belongs to someone else.

namespace {

// Makes `path` a private folder of the current user, or says why it cannot be used.
bool ensurePrivateFolder(const QString &path, QString &error)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st {
    };
    // lstat describes a link itself; stat would follow it, and the link test below could never
    // succeed.
    if (::lstat(p.constData(), &st) != 0) {
        if (errno != ENOENT) {
            error = QStringLiteral("Le dossier \"%1\" est inaccessible : %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // EEXIST is accepted because another process may create the folder after the first lstat;
        // the second one then examines whatever is there.
        if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
            error = QStringLiteral("Le dossier \"%1\" n'a pu être créé : %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (::lstat(p.constData(), &st) != 0) {
            error = QStringLiteral("Le dossier \"%1\" est inaccessible : %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    if (S_ISLNK(st.st_mode)) {
        error = QStringLiteral("Le dossier \"%1\" est un lien symbolique").arg(path);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = QStringLiteral("\"%1\" n'est pas un dossier").arg(path);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = QStringLiteral("Le dossier \"%1\" appartient à un autre utilisateur").arg(path);
        return false;
    }
    // Only the group and other bits matter here: 0755 & 077 leaves 055, so chmod runs; 0700 leaves
    // 0 and needs no call.
    if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0) {
        error = QStringLiteral("Les droits du dossier \"%1\" n'ont pu être restreints : %2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}
} // namespace

Result<QString> GetPrivateTempFolder()
{
    QString error;
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    if (!QDir().mkpath(cache))
        return fail(FailureKind::AccessDenied, QStringLiteral("Le dossier \"%1\" n'a pu être créé").arg(cache));
    const QString base = cache + QStringLiteral("/vellumio");
    const QString temp = base + QStringLiteral("/temp");
    // The parent comes first: temp is created inside it, and || skips temp when the parent is
    // refused.
    if (!ensurePrivateFolder(base, error) || !ensurePrivateFolder(temp, error))
        return fail(FailureKind::AccessDenied, error);
    return temp + QLatin1Char('/');
}
