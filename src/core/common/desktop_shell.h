#pragma once

#include "core/common/result.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

// The desktop shell as the program uses it. The real one opens through the desktop's default
// application (xdg-mime and xdg-open on Linux); tests install one that records the calls.
class DesktopShell
{
public:
    virtual ~DesktopShell();
    // Opens `url` with the desktop's default application; false when nothing could open it (for
    // a file: the desktop has no application for its type, or that application's program is
    // missing).
    virtual bool openUrl(const QUrl &url) = 0;
    // Starts `program` with `arguments` and lets it run on its own; false when it cannot start.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
    // Runs `program` with `arguments` to its end and gives its exit code: -2 when it cannot
    // start, -1 when it crashed or ran longer than `timeoutMs`.
    virtual int execute(const QString &program, const QStringList &arguments, int timeoutMs = 60000) = 0;
    // Asks the desktop's file manager to show its properties window for `path`; false when no
    // file manager offers it. This base offers nothing.
    virtual bool showItemProperties(const QString &path);
};

class SystemDesktopShell : public DesktopShell
{
public:
    bool openUrl(const QUrl &url) override;
    bool startDetached(const QString &program, const QStringList &arguments) override;
    int execute(const QString &program, const QStringList &arguments, int timeoutMs = 60000) override;
    // org.freedesktop.FileManager1.ShowItemProperties on the session bus.
    bool showItemProperties(const QString &path) override;
};

// The desktop of the run (the real one unless a test replaces it; nullptr restores it).
// Process-wide on purpose: it is the seam through which tests see what would be opened, mailed
// or started, and the desktop is one for the whole run.
DesktopShell &desktopShell();
void setDesktopShell(std::shared_ptr<DesktopShell> shell);

// Runs the shell action `action` on `file` (empty or "open": open it with its default
// application). NotFound for a missing file ("Le fichier \"%s\" n'existe pas"), Unsupported for
// another action, Unavailable when no application opened it; the detail says which.
Outcome OpenFileWithShell(const QString &file, const QString &action);

// "Erreur système n° %d : %s" with `code` (an errno value; -1 means the current errno) and the
// system's text for it.
QString FormatWindowsError(int code);
