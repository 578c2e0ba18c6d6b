#pragma once

// The applications the desktop declares for a kind of file: the desktop entries
// ("*.desktop" files of the XDG data folders) whose MimeType list names the file's type, and the
// command line that starts one of them on a file.

#include <QList>
#include <QString>
#include <QStringList>

struct TDesktopApplication {
    QString id; // desktop file id ("org.gnome.eog.desktop")
    QString name; // Name[fr] when present, else Name
    QString exec; // the Exec line as written
    QString iconName;
};

// The visible applications whose entry declares `mimeType` or one of its parent types, those of
// the exact type first, each id once (the first folder of `folders` wins), sorted by name within
// each group. `folders` defaults to the XDG "applications" folders.
QList<TDesktopApplication> ApplicationsForMimeType(const QString &mimeType, const QStringList &folders = {});

// The program and arguments that start `exec` (an Exec line) on `file`: the line is split with
// the desktop entry quoting rules, %f and %F become the path, %u and %U the file URL, %% a
// percent sign, other field codes are dropped; without a file field code the path is added last.
// The file is always one argument of its own. Empty when the line holds no program.
QStringList DesktopExecArguments(const QString &exec, const QString &file);
