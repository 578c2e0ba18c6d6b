#pragma once

// A minimal OpenDocument text file: one paragraph per line of a text, nothing else.

#include "core/common/result.h"

#include <QByteArray>
#include <QString>

// The file's bytes: a ZIP archive (entries stored) with "mimetype" first, the manifest and
// "content.xml". `asTemplate` gives a text template (".ott"), from which a word processor makes a
// new untitled document; otherwise a text document (".odt"). Lines are split at CR LF, LF or CR;
// a final line break ends the last line rather than starting an empty one. Runs of blanks and tabs
// are kept as they are.
QByteArray MakeOpenDocumentText(const QString &text, bool asTemplate);

// Writes MakeOpenDocumentText to `path`, replacing it atomically. False with a French reason.
Outcome WriteOpenDocumentText(const QString &path, const QString &text, bool asTemplate);
