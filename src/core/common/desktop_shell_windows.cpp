// The shell's own properties window (SHObjectProperties with SHOP_FILEPATH) is what a Windows
// build calls here; until that is written the caller falls back to the program's own dialog.

#include "core/common/desktop_shell.h"

#include <QDesktopServices>

// The shell's own association (ShellExecute), which answers false when nothing can open the file.
bool SystemDesktopShell::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool SystemDesktopShell::showItemProperties(const QString &)
{
    return false;
}
