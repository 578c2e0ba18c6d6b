/*
 * Passes the file to the desktop shell with the "open" action; the Outcome serves twice, as the
 * success test and as the source of the reason shown in the warning.
 */
#include "ui/common/open_file_on_desktop.h"

#include "core/common/desktop_shell.h"
#include "ui/common/message_dialogs.h"

bool OpenFileOnDesktop(const QString &file)
{
    const Outcome opened = OpenFileWithShell(file, QStringLiteral("open"));
    if (opened)
        return true;
    ShowTaskMessage(tmkWarning, QStringLiteral("Ouverture impossible !"),
        QStringLiteral("Aucune application de votre bureau n'a pu ouvrir ce fichier. Installez une application "
                       "pour ce type de fichier, ou ouvrez-le depuis une application de votre choix."),
        opened.detail());
    return false;
}
