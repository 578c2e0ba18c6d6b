#pragma once

// File prompts with the "description|pattern|" filter convention, through TxxPrompts.

#include "core/common/result.h"

#include <QString>
#include <QStringList>

class QWidget;

// "Documents PDF (*.PDF)|*.PDF|Images (*.JPG)|*.JPG;*.JPEG|" -> one entry per pair, in the
// form the dialog reads ("Documents PDF (*.PDF)", "Images (*.JPG *.JPEG)"): the patterns the
// dialog matches are the pair's own, separated by blanks. The description is kept when its
// trailing "( )" group lists exactly those; otherwise the group is written anew
// ("Images TIFF (*.TIF;*.TIFF)" -> "Images TIFF (*.TIF *.TIFF)").
QStringList ConvertFileFilter(const QString &filter);

// Extension of the filter entry `filterIndex` (from 1), upper-cased with its dot (".PDF"):
// the part after "*" of that entry's (first) pattern. Empty when there is none.
QString FilterExtension(const QString &filter, int filterIndex);

// `path` with its extension replaced by `extension` when the two differ once upper-cased; a
// path without extension gets it appended. A path whose extension matches is kept as typed.
QString ApplySaveExtension(const QString &path, const QString &extension);

// Save prompt. On xxresOK `fileName` is the chosen path, with the extension of the chosen
// filter entry (see ApplySaveExtension) and `defaultExtension` that extension (unless the
// entry's pattern is "*.*"). xxresKO: cancelled; xxresERROR: the dialog failed.
// `filterIndex` (from 1), when given, selects the initial entry and receives the chosen one.
TxxResult AskSaveFileName(QWidget *owner, QString &defaultExtension, const QString &filter,
    const QString &initialFolder, const QString &title, QString &fileName, bool overwritePrompt, bool keepCurrentFolder,
    int *filterIndex = nullptr);

// Open prompt; `fileName` receives the chosen path.
TxxResult AskOpenFileName(QWidget *owner, const QString &defaultExtension, const QString &filter,
    const QString &initialFolder, const QString &title, QString &fileName, bool mustExist, bool keepCurrentFolder,
    int *filterIndex = nullptr);
