#include "core/common/file_utils.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QDir>

// The user's own temporary folder: on Windows it is already private to the user.
Result<QString> GetPrivateTempFolder()
{
    const QString dir = QDir::tempPath();
    if (!QDir().mkpath(dir))
        return fail(FailureKind::AccessDenied, QStringLiteral("Le dossier \"%1\" n'a pu être créé").arg(dir));
    return IncludeTrailingPathDelimiter(dir);
}

#endif
