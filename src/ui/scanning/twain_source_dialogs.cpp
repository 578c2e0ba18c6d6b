/*
 * Answers a source's questions with modal Qt dialogs parented to the active window, and turns a
 * cancelled dialog into -1 or false.
 */
#include "ui/scanning/twain_source_dialogs.h"

#include "ui/common/message_dialogs.h"
#include "ui/scanning/twain_source_select_dialog.h"
#include "ui/scanning/twain_source_settings_dialog.h"

#include <QApplication>

int TwainQtUserInterface::selectSource(const QList<TwainIdentity> &sources, int current)
{
    TwainSourceSelectDialog dialog(sources, current, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted ? dialog.selectedIndex() : -1;
}

bool TwainQtUserInterface::editSettings(const TwainIdentity &source, const ScanDeviceOptions &options,
                                        ScanSettings &settings)
{
    TwainSourceSettingsDialog dialog(source, options, settings, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Written only after acceptance, so a cancelled dialog leaves the caller's settings untouched.
    settings = dialog.settings();
    return true;
}

void TwainQtUserInterface::sourceMessage(const QString &instruction, const QString &text)
{
    ShowTaskMessage(tmkWarning, instruction, text);
}

void InstallTwainSourceDialogs()
{
    static TwainQtUserInterface qtDialogs;
    // Installing is also the way to learn what was there before; a different earlier object is put
    // straight back.
    TwainUserInterface *previous = TwainUserInterface::install(&qtDialogs);
    if (previous && previous != &qtDialogs)
        TwainUserInterface::install(previous);
}
