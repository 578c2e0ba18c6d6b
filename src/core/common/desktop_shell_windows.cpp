// The shell's own properties window (SHObjectProperties with SHOP_FILEPATH) is what a Windows
// build calls here; until that is written the caller falls back to the program's own dialog.

#include "core/common/desktop_shell.h"

bool TXXDesktopShell::showItemProperties(const QString &)
{
    return false;
}
