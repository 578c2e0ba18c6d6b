#include "core/common/file_utils.h"

#include "core/common/clock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString folderOf(QStandardPaths::StandardLocation loc)
{
    return IncludeTrailingPathDelimiter(QStandardPaths::writableLocation(loc));
}

#ifndef Q_OS_WIN
// Makes `path` a private folder of the current user, or says why it cannot be used.
bool ensurePrivateFolder(const QString &path, QString &error)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st {
    };
    if (::lstat(p.constData(), &st) != 0) {
        if (errno != ENOENT) {
            error = QStringLiteral("Le dossier \"%1\" est inaccessible : %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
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
    if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0) {
        error = QStringLiteral("Les droits du dossier \"%1\" n'ont pu être restreints : %2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}
#endif

} // namespace

TxxResult GetPrivateTempFolder(QString &folder, QString &error)
{
    folder.clear();
    error.clear();
#ifdef Q_OS_WIN
    const QString dir = QDir::tempPath();
    if (!QDir().mkpath(dir)) {
        error = QStringLiteral("Le dossier \"%1\" n'a pu être créé").arg(dir);
        return xxresERROR;
    }
    folder = IncludeTrailingPathDelimiter(dir);
    return xxresOK;
#else
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    if (!QDir().mkpath(cache)) {
        error = QStringLiteral("Le dossier \"%1\" n'a pu être créé").arg(cache);
        return xxresERROR;
    }
    const QString base = cache + QStringLiteral("/vellumio");
    const QString temp = base + QStringLiteral("/temp");
    if (!ensurePrivateFolder(base, error) || !ensurePrivateFolder(temp, error))
        return xxresERROR;
    folder = temp + QLatin1Char('/');
    return xxresOK;
#endif
}

QString GetTempFolder()
{
    QString folder, error;
    GetPrivateTempFolder(folder, error);
    return folder;
}

QString GetMyDocumentsFolder()
{
    return folderOf(QStandardPaths::DocumentsLocation);
}

QString GetMyPicturesFolder()
{
    return folderOf(QStandardPaths::PicturesLocation);
}

QString GetCommonAppDataFolder()
{
    // The last of the shared data folders is the system-wide one (/usr/share on Linux).
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    return dirs.isEmpty() ? QString() : IncludeTrailingPathDelimiter(dirs.last());
}

QString GetDesktopFolder()
{
    return folderOf(QStandardPaths::DesktopLocation);
}

QString IncludeTrailingPathDelimiter(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString CleanFileName(const QString &text, bool removeBlanks)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'/':
        case u'\\':
        case u':':
            out += QLatin1Char('-');
            break;
        case u'*':
            out += QLatin1Char('x');
            break;
        case u'%':
        case u'?':
        case u'>':
        case u'<':
        case u'|':
        case u'"':
        case u'=':
        case u'+':
        case u'\u00B0':
            break;
        case u' ':
        case u'\u00A0':
            if (!removeBlanks)
                out += c;
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString MakeUniqueFileName(
    const QString &folder, const QString &prefix, const QString &extension, const QStringList &taken)
{
    const QString dir = folder.isEmpty() ? GetTempFolder() : IncludeTrailingPathDelimiter(folder);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return QString();
    for (qint64 i = 0;; ++i) {
        const QString name
            = CleanFileName(prefix + QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')) + extension, true);
        const QString path = dir + name;
        if (!QFileInfo::exists(path) && !taken.contains(path))
            return path;
    }
}

int PurgeOldFiles(const QString &folder, int days, int *deleted, int *kept)
{
    int nDeleted = 0, nKept = 0;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists() || !QFileInfo(folder).isReadable()) {
        if (deleted)
            *deleted = 0;
        if (kept)
            *kept = 0;
        return -1;
    }
    const QDate today = XXClock().now().date();
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : entries) {
        if (fi.isDir() && !fi.isSymLink()) {
            ++nKept;
            continue;
        }
        const bool old = days == -1 || fi.lastModified().date().addDays(days) < today;
        if (old && QFile::remove(fi.absoluteFilePath()))
            ++nDeleted;
        else
            ++nKept;
    }
    if (deleted)
        *deleted = nDeleted;
    if (kept)
        *kept = nKept;
    return 1;
}
