#include "ui/scanning/scanner_startup.h"

#include "core/common/color.h"
#include "core/settings/app_settings.h"
#include "ui/common/message_dialogs.h"
#include "ui/scanning/acquisition_service.h"

bool InitScanningService(const QString &appVersion)
{
    return KYXXNTWAIN_Init(QStringLiteral("Vellumio"), QStringLiteral("Vellumio"), appVersion, true, clHotLight) == 1;
}

void CheckStoredScanner()
{
    TVLGeneral *general = VLGeneral();
    if (!general)
        return;
    int index = general->NumScanner();
    QString name = general->LibScanner();
    for (;;) {
        if (KYXXNTWAIN_Resolve(index, name, false) == 1) {
            general->SetNumScanner(index);
            general->SetLibScanner(name);
            return;
        }
        if (index == -1 || name.isEmpty())
            break;
        const int answer = AskYesNo(
            QStringLiteral("Scanneur non branché ?"),
            QStringLiteral("Le scanneur \"%1\" n'a pas été trouvé.\nSouhaitez-vous le conserver comme scanneur par défaut ?\n\n"
                           "Si vous choisissez Oui, vous devrez le reconnecter avant de cliquer sur le bouton Oui.\n"
                           "Sinon, vous devrez sélectionner un autre scanneur avant de pouvoir numériser depuis %2.")
                .arg(name, QStringLiteral("Vellumio")),
            QString(), true);
        if (answer != xxIdYes)
            break;
        // The user has plugged the scanner in again: list the sources afresh before looking.
        KYXXNTWAIN_Enumerate();
    }
    general->SetNumScanner(-1);
    general->SetLibScanner(QString());
}

TVLScannerPanel ScannerPanelContent(int numScanner)
{
    TVLScannerPanel panel;
    if (numScanner == -1) {
        panel.text = QStringLiteral("(Aucun)");
        return panel;
    }
    panel.text = KYXXNTWAIN_SourceName(numScanner);
    panel.hintNotes = KYXXNTWAIN_SourceDetails(numScanner);
    panel.hintTitle = QStringLiteral("Périphérique \"%1\" !").arg(panel.text);
    return panel;
}

bool SelectScannerCommand()
{
    int index = -1;
    QString name;
    if (KYXXNTWAIN_Select(index, name, true) != 1)
        return false;
    if (TVLGeneral *general = VLGeneral())
        general->SetNumScanner(index);
    return true;
}
