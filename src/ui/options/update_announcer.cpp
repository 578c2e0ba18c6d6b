/*
 * Relays what the update check has to announce to three outlets: a modal-style information call
 * for a new version, and two callbacks given at construction for the alert and the status text. An
 * empty callback drops its message silently.
 */
#include "ui/options/update_announcer.h"

#include "ui/common/message_dialogs.h"

ProgramUpdateAnnouncer::ProgramUpdateAnnouncer(AlertFn alert, StatusFn status)
    : m_alert(std::move(alert))
    , m_status(std::move(status))
{
}

void ProgramUpdateAnnouncer::ShowNewVersion(
    const QString &instruction, const QString &content, const QString &detail, const QString &footer, bool *checkAgain)
{
    // The check box label is passed only when checkAgain is non-null; otherwise the label is an
    // empty string.
    ShowInformationWithFooter(instruction, content, detail, footer, TxxIcon::Information, checkAgain,
        checkAgain ? checkBoxText() : QString());
}

void ProgramUpdateAnnouncer::ShowAlert(const QString &caption, const QString &text)
{
    if (m_alert)
        m_alert(caption, text);
}

void ProgramUpdateAnnouncer::SetStatusText(const QString &text, bool autoReset)
{
    if (m_status)
        m_status(text, autoReset);
}
