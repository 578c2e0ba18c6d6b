#pragma once

#include "core/common/result.h"

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

// Trace files. A log is a list of lines kept in memory: line 0 is the path of its file, then the
// title, the program's path, (for most logs) a version line, an empty line and one entry per
// event. Every save writes the whole list over the file, UTF-8 without byte-order mark, each line
// ended by CR LF. A save that fails is silent and loses nothing: the next one writes it all.

// Entry marker: " m " for xxresOK with the mark character m, three blanks for xxresOK without
// one (and any unknown kind), " ! " for xxresKO, " X " for xxresERROR.
QString LogMarker(TxxResult kind, QChar mark = QChar());

// "yyyyMMddhhmmsszzz" (17 digits) of `at`, as used in log file names.
QString MakeLogFileStamp(const QDateTime &at);
// "ddd dd/MM/yyyy hh:mm:ss:zzz" of `at` with the French abbreviated day name ("lun.").
QString FormatLogDateTime(const QDateTime &at);

// The program file's path and its version ("a.b.c.d").
QString LogProgramPath();
QString LogProgramVersion();

// Fills `log` with the header: `filePath`, `title`, the program's path, `versionLine` unless it is
// null, and an empty line.
void InitLogList(QStringList &log, const QString &filePath, const QString &title, const QString &versionLine);

// Makes a new log in `folder` (the program's folder when empty or missing) named `fileName` (by
// default the program's name up to its first "." + "_" + stamp + ".LOG"), with the version line
// "Version " + program version, writes the entry "Ouverture de l'application" and saves (a save
// that fails is silent, as above). Fails with Internal, `log` untouched, when the log cannot be
// made.
Outcome CreateLogFile(
    std::unique_ptr<QStringList> &log, const QString &title, const QString &folder, const QString &fileName);
// Appends one entry of severity `kind` stamped with the clock's time; does not save. Fails with
// Unavailable without a log.
Outcome AddLogLine(QStringList *log, TxxResult kind, const QString &text, QChar mark = QChar());
// AddLogLine, then SaveLogFile, whose failure is silent.
Outcome AddLogLineAndSave(QStringList *log, TxxResult kind, const QString &text, QChar mark = QChar());
// Writes the list over the file of line 0 when it holds more than that line. Fails with Refused
// when there is nothing to write, NotFound or AccessDenied when the file cannot be opened, and
// WriteFailed when it cannot be written; the detail is the system's text.
Outcome SaveLogFile(const QStringList *log);
// Appends "Fermeture de l'application", saves and frees the log.
void CloseLogFile(std::unique_ptr<QStringList> &log);
