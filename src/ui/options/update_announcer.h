#pragma once

// How the update check announces a newer version in the program: the information dialog with
// its footer (and, at start-up, its check box), the main window's alert toast and status bar.

#include "core/update/update_check.h"

#include <functional>

class ProgramUpdateAnnouncer : public UpdateAnnouncer
{
public:
    using AlertFn = std::function<void(const QString &caption, const QString &text)>;
    using StatusFn = std::function<void(const QString &text, bool autoReset)>;
    ProgramUpdateAnnouncer(AlertFn alert, StatusFn status);

    static QString checkBoxText() { return QStringLiteral("Vérifier la présence de mises-à-jour au lancement"); }

    void ShowNewVersion(const QString &instruction, const QString &content, const QString &detail,
        const QString &footer, bool *checkAgain) override;
    void ShowAlert(const QString &caption, const QString &text) override;
    void SetStatusText(const QString &text, bool autoReset) override;

private:
    AlertFn m_alert;
    StatusFn m_status;
};
