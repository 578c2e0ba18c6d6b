/*
 * Finds the standard folders, builds file names and purges old files. Folder paths leave here with
 * a trailing "/" so that callers can append a name directly, and an empty path stays empty to mean
 * there is no folder. MakeUniqueFileName relies on both conventions and on CleanFileName, while
 * PurgeOldFiles takes its date from appClock, so a replaced clock decides what is old.
 */
#include "core/common/file_utils.h"

#include "core/common/clock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString folderOf(QStandardPaths::StandardLocation loc)
{
    return IncludeTrailingPathDelimiter(QStandardPaths::writableLocation(loc));
}

} // namespace

QString GetTempFolder()
{
    const Result<QString> folder = GetPrivateTempFolder();
    return folder ? *folder : QString();
}

QString GetMyDocumentsFolder()
{
    // The desktop's documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents),
    // made when missing as the desktop's file manager does: the program proposes it for writing.
    // Should it fail, writing there later reports why.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    return IncludeTrailingPathDelimiter(folder);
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
    // An empty path must stay empty: adding "/" would turn "no folder" into the root folder.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString CleanFileName(const QString &text, bool removeBlanks)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Separators become "-", "*" becomes "x", and the other listed signs vanish. With
        // removeBlanks, "a/b: 50%" gives "a-b-50".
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
    // Counts up from 0 until a name is free: prefix "scan" and extension ".tmp" give
    // "scan000000.tmp", then "scan000001.tmp". Cleaning covers the name alone, so a "/" in the
    // prefix cannot lead into another folder. Entries of taken are compared as full paths, which
    // keeps apart names whose files do not exist yet.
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
    const QDate today = appClock().now().date();
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : entries) {
        // Real subfolders are kept and not entered; a link to a folder goes on to the age test,
        // and removing it leaves its target alone.
        if (fi.isDir() && !fi.isSymLink()) {
            ++nKept;
            continue;
        }
        // Whole days count, not hours: with days 7 and today the 10th, a file of the 3rd stays and
        // one of the 2nd goes. -1 takes files of whatever age.
        const bool old = days == -1 || fi.lastModified().date().addDays(days) < today;
        // A file that cannot be removed counts as kept, and the result is still 1.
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
