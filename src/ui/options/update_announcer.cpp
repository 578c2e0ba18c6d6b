#include "ui/options/update_announcer.h"

#include "ui/common/message_dialogs.h"

UiUpdateAnnouncer::UiUpdateAnnouncer(AlertFn alert, StatusFn status)
    : m_alert(std::move(alert))
    , m_status(std::move(status))
{
}

void UiUpdateAnnouncer::ShowNewVersion(
    const QString &instruction, const QString &content, const QString &detail, const QString &footer, bool *checkAgain)
{
    ShowInformationWithFooter(instruction, content, detail, footer, TxxIcon::Information, checkAgain,
        checkAgain ? checkBoxText() : QString());
}

void UiUpdateAnnouncer::ShowAlert(const QString &caption, const QString &text)
{
    if (m_alert)
        m_alert(caption, text);
}

void UiUpdateAnnouncer::SetStatusText(const QString &text, bool autoReset)
{
    if (m_status)
        m_status(text, autoReset);
}
