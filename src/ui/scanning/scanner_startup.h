#pragma once

// What the main window does with the scanner at start-up and from its "Sélectionner..." button.

#include <QString>

// Initialises the acquisition service with the program's identity, write-back of the chosen
// source on and the hot-light gauge colour. False when the library or the source manager could
// not be loaded (the message was shown): the main window then skips the rest of its start-up.
bool InitScanningService(const QString &appVersion);

// Looks for the stored scanner (NumScanner, LibScanner of the settings object) among the sources
// present and asks the user what to do when it is missing. Call UpdateScannerPanel afterwards.
void CheckStoredScanner();

// Texts of the status-bar scanner panel for NumScanner.
struct TVLScannerPanel {
    QString text;      // "(Aucun)" or the source's name
    QString hintTitle; // empty for "(Aucun)"
    QString hintNotes;
};
TVLScannerPanel ScannerPanelContent(int numScanner);

// "Sélectionner...": the source-selection dialog. True when a source was chosen and NumScanner
// changed; the main window then refreshes its scanner panel.
bool SelectScannerCommand();
