/*
 * Puts the scanning layer's questions and notices on screen as modal dialogs and message boxes,
 * and turns each answer into a plain value: an index or -1, a bool, an action or a Result. The
 * dialogs live on the stack for one call and take the active window as parent. Caller data is
 * changed only after the user accepts, so a cancelled dialog leaves it as it was. runAcquisition()
 * is the one that runs a scan, translating the acquisition dialog's modal result into pages or a
 * kind of failure.
 */
#include "ui/scanning/acquisition_user_interface.h"

#include "ui/common/message_dialogs.h"
#include "ui/scanning/acquisition_dialog.h"
#include "ui/scanning/twain_source_select_dialog.h"
#include "ui/scanning/twain_source_settings_dialog.h"

#include <QApplication>

// With no active window the parent is null and the dialog opens on its own. -1 means that nothing
// was chosen.
int TwainQtUserInterface::selectSource(const QList<TwainIdentity> &sources, int current)
{
    TwainSourceSelectDialog dialog(sources, current, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted ? dialog.selectedIndex() : -1;
}

// The listing must not be null and must outlive the dialog, which works on it by reference while
// the search goes on.
int TwainQtUserInterface::selectSourceWhileListing(const std::shared_ptr<SourceListing> &listing, int current)
{
    // An answer that comes within a blink is waited for, so that a quick list opens filled in
    // rather than flashing its search.
    (void)listing->waitFor(QuickListingMs);
    TwainSourceSelectDialog dialog(*listing, current, QApplication::activeWindow());
    // Accepting while the search still runs counts as no choice, because the list is not settled
    // yet.
    if (dialog.exec() != QDialog::Accepted || dialog.isSearching())
        return -1;
    return dialog.selectedIndex();
}

// The settings go in as the starting values and come back changed only when the dialog is
// accepted; on false the caller still holds the old ones.
bool TwainQtUserInterface::editSettings(
    const TwainIdentity &source, const ScanDeviceOptions &options, ScanSettings &settings)
{
    TwainSourceSettingsDialog dialog(source, options, settings, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    settings = dialog.settings();
    return true;
}

// Same contract as editSettings(), with a previewer the dialog can use; it must stay alive until
// the dialog closes.
bool TwainQtUserInterface::editSettingsWithPreview(
    const TwainIdentity &source, const ScanDeviceOptions &options, ScanSettings &settings, ScanPreviewer &previewer)
{
    TwainSourceSettingsDialog dialog(source, options, settings, QApplication::activeWindow(), &previewer);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    settings = dialog.settings();
    return true;
}

void TwainQtUserInterface::sourceNotice(TwainNotice notice)
{
    // There is no default case, so the compiler can warn when a new notice has no message here.
    switch (notice) {
    case TwainNotice::EmptyFeeder:
        ShowTaskMessage(tmkWarning, QStringLiteral("Chargeur vide !"),
            QStringLiteral("Aucune feuille n'a été trouvée dans le chargeur de documents.\n"
                           "Placez les feuilles dans le chargeur puis recommencez."));
        break;
    }
}

TwainMissingSourceAction TwainQtUserInterface::missingSource(const QString &name)
{
    const int choice = AskChoice(QStringLiteral("Sélectionner un autre scanner ?"),
        QStringLiteral("Le scanner %1 est introuvable.").arg(name) + QLatin1Char('\n')
            + QStringLiteral("Sélectionnez dans la liste ci-dessous l'action que vous souhaitez réaliser :"),
        QString(),
        { QStringLiteral("Ré-essayer de connecter le scanner"), QStringLiteral("Sélectionner un autre scanner"),
            QStringLiteral("Abandonner") },
        false, 0);
    // The numbers are positions in the list above, so labels and tests must be reordered together.
    // Any answer other than 0 or 1 counts as Abandon, the choice that starts nothing.
    if (choice == 0)
        return TwainMissingSourceAction::Reconnect;
    if (choice == 1)
        return TwainMissingSourceAction::SelectOther;
    return TwainMissingSourceAction::Abandon;
}

// Only tells the user what to do; the reconnection itself is left to the caller.
void TwainQtUserInterface::reconnectSource()
{
    ShowTaskMessage(tmkWarning, QStringLiteral("Reconnecter le scanner !"),
        QStringLiteral("Branchez le scanner, attendez quelques secondes puis validez.\n"
                       "La procédure de reconnexion va être lancée."));
}

bool TwainQtUserInterface::keepMissingStoredSource(const QString &name)
{
    // Both markers are filled by one arg() call, in a single pass. With two chained calls, a
    // scanner named "Scan%2" would have its own "%2" replaced by the program name.
    const int answer = AskYesNo(QStringLiteral("Scanneur non branché ?"),
        QStringLiteral(
            "Le scanneur \"%1\" n'a pas été trouvé.\nSouhaitez-vous le conserver comme scanneur par défaut ?\n\n"
            "Si vous choisissez Oui, vous devrez le reconnecter avant de cliquer sur le bouton Oui.\n"
            "Sinon, vous devrez sélectionner un autre scanneur avant de pouvoir numériser depuis %2.")
            .arg(name, QStringLiteral("Vellumio")),
        QString(), true);
    return answer == xxIdYes;
}

// The detail is shown only for AccessError. The two loading failures show a fixed position text
// instead, and ScannerNotFound shows none.
void TwainQtUserInterface::reportProblem(TwainProblem problem, const QString &detail)
{
    switch (problem) {
    case TwainProblem::LibraryNotLoaded:
        ShowTaskMessage(tmkError, QStringLiteral("Initialisation TWAIN"),
            QStringLiteral("Échec du chargement de la librairie TWAIN."),
            QStringLiteral("Position KYXXNTWAIN_Check.1"));
        break;
    case TwainProblem::SourceManagerNotLoaded:
        ShowTaskMessage(tmkError, QStringLiteral("Initialisation TWAIN"),
            QStringLiteral("Échec du chargement du gestionnaire de sources TWAIN."),
            QStringLiteral("Position KYXXNTWAIN_Check.2"));
        break;
    case TwainProblem::AccessError:
        ShowTaskMessage(tmkError, QStringLiteral("Initialisation TWAIN"),
            QStringLiteral("Erreur d'accès aux informations des scanneurs."), detail);
        break;
    case TwainProblem::ScannerNotFound:
        ShowTaskMessage(tmkError, QStringLiteral("Scanner introuvable !"),
            QStringLiteral("Le scanner n'a pas été trouvé.\nVérifiez les branchements."));
        break;
    }
}

Result<TwainPageList> TwainQtUserInterface::runAcquisition(
    TwainComponent &component, const ScanSource &source, TwainTransferMode mode, bool debug)
{
    AcquisitionDialog dialog(QApplication::activeWindow());
    // Prepare() has to come first, since the timer slot uses the driver and index it stores. The
    // timer only fires once exec() runs the event loop.
    dialog.Prepare(&component, source.index, debug, m_gaugeColor, mode, source.name);
    dialog.StartAcquireTimer();
    switch (dialog.exec()) {
    case mrOk:
        // The pages are moved out before the dialog is destroyed with its list. mrOk can also mean
        // a partial set, kept after a lost link or a press on the cancel button.
        return dialog.TakePages();
    case mrUserCancel:
        // Reached only when the user cancelled before any page arrived, which lets the caller tell
        // a deliberate stop from a device failure.
        return fail(FailureKind::Cancelled);
    case mrCancel:
        return fail(FailureKind::Refused); // the source ended without a page
    default:
        return fail(FailureKind::DeviceError); // an error or the source's cancel, told by the dialog
    }
}
