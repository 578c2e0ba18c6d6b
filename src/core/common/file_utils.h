#pragma once

#include "core/common/result.h"

#include <QString>
#include <QStringList>

// Folder and file-name helpers of the common library. Folders come back with a trailing "/".

// The user's private temporary folder, created when missing: $XDG_CACHE_HOME/vellumio/temp
// (by default ~/.cache/vellumio/temp), mode 0700. It is refused when
// it (or its parent "vellumio") is a symbolic link, is not a folder or belongs to another user:
// AccessDenied then, the reason in French as detail. The folder ends with "/".
// On Windows: the system's per-user temporary folder.
Result<QString> GetPrivateTempFolder();
// The same, or an empty text when the folder is refused.
QString GetTempFolder();

// The user's documents folder as the desktop names it (~/Documents by default), created when
// missing.
QString GetMyDocumentsFolder();
QString GetMyPicturesFolder();
QString GetCommonAppDataFolder();
QString GetDesktopFolder();

// `path` with exactly one trailing "/" (an empty path stays empty).
QString IncludeTrailingPathDelimiter(const QString &path);

// Replaces "/", "\" and ":" by "-" and "*" by "x"; deletes "%", "?", ">", "<", "|", the double
// quote, "=", "+" and "°"; with `removeBlanks`, also deletes blanks and non-breaking spaces.
QString CleanFileName(const QString &text, bool removeBlanks);

// The first of prefix + "000000" + extension, prefix + "000001" + extension, ... (cleaned with
// blanks removed) for which no file exists in `folder` (made when missing; empty means the
// temporary folder), as a full path; the file is not created. Names listed in `taken` (full
// paths) are passed over as well. Empty when the folder cannot be had.
QString MakeUniqueFileName(
    const QString &folder, const QString &prefix, const QString &extension, const QStringList &taken = {});

// Deletes the files directly in `folder` whose last-write day plus `days` lies before today
// (every file when `days` is -1); sub-folders are left alone and counted as kept; a file that
// cannot be deleted is counted as kept. 1 when the folder was listed, -1 when it could not be.
int PurgeOldFiles(const QString &folder, int days, int *deleted = nullptr, int *kept = nullptr);
