#include "core/common/file_utils.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QDir>

// The user's own temporary folder: on Windows it is already private to the user.
TxxResult GetPrivateTempFolder(QString &folder, QString &error)
{
    folder.clear();
    error.clear();
    const QString dir = QDir::tempPath();
    if (!QDir().mkpath(dir)) {
        error = QStringLiteral("Le dossier \"%1\" n'a pu être créé").arg(dir);
        return xxresERROR;
    }
    folder = IncludeTrailingPathDelimiter(dir);
    return xxresOK;
}

#endif
