#pragma once

#include "core/common/app_environment.h"
#include "core/common/result.h"

#include <QObject>
#include <QPointer>

#include <functional>

// Fax mode kept with the settings (stored as 0, 1, 2).
enum FaxMode : int {
    vlfaxNone = 0,
    vlfaxPrinter = 1,
    vlfaxMail = 2,
};

// How pages travel from a scanning source (stored codes 16 memory, 17 file, 18 native).
enum TTwainTransferMode : int {
    ttmMemory,
    ttmFile,
    ttmNative,
};

// The program's settings object. Made once by the main window; reads every setting from the
// registry under DefaultRegistrySection ("Software\KYP\<AppName>\") when it is made.
// The DefaultSaveFormat of "Documents PDF avec texte": a PDF with the page's recognised text as
// an invisible layer. Chosen so that the format's caption contains it, as the extensions of the
// other formats are contained in theirs.
inline const QString kSearchablePdfSaveFormat = QStringLiteral("PDF avec texte (*.PDF)");

class AppSettings : public AppEnvironment
{
public:
    AppSettings();
    ~AppSettings() override;

    // Every setting was read (and the temporary folder is usable).
    bool InitOK() const { return FInitOK; }

    // Writes Default "Maximized", "ColorBackground", "AutoPrint", "ZoomPercentage",
    // "NoConfirmRecOnClose", "ShowHelpBalloons", "ForceModeXP", "CheckUpdates"; Scanner
    // "TransferMode", "ShowUI", "SaveFormat", "Straighten", "TrimBorders", "RemoveBlankPages",
    // "UprightPages"; Fax "Code", "Option" - in that order, stopping at
    // the first write that fails, whose failure is returned (the kinds of the registry routines),
    // then stores them. `bSaveOnClose` changes nothing.
    Outcome SaveProperties(bool bSaveOnClose = false);
    // Assembler "CloseAfter", "AutoOpenAfter", as SaveProperties.
    Outcome SaveConcatProperties();
    // Save "CloseAfter", "Directory", "Name", "Compteur", as SaveProperties.
    Outcome SaveSaveProperties();

    // Adds one to the document counter and returns it: 1 on the first call of a run.
    int NumDocument() { return ++FNumDocument; }
    // The next document numbers come after `number` (documents reopened with their numbers).
    void ReserveDocumentNumbers(int number) { FNumDocument = qMax(FNumDocument, number); }

    QString DefaultRegistrySection() const { return FDefaultRegistrySection; }
    QString AppVersion() const { return FAppVersion; }
    bool IsWinXP() const { return FIsWinXP; }
    bool CanAccessInternet() const { return FCanAccessInternet; }
    void SetCanAccessInternet(bool b) { FCanAccessInternet = b; }

    // Scanner.
    int NumScanner() const { return FScannerNum; }
    void SetNumScanner(int n) { FScannerNum = n; }
    QString LibScanner() const { return FScannerLib; }
    void SetLibScanner(const QString &s) { FScannerLib = s; }
    int InternalScannerTransferMode() const { return FScannerTransferMode; }
    void SetInternalScannerTransferMode(int code) { FScannerTransferMode = code; }
    // 17 reads as ttmFile, 18 as ttmNative, anything else as ttmMemory; writing stores 17, 18 or 16.
    TTwainTransferMode ScannerTransferMode() const;
    void SetScannerTransferMode(TTwainTransferMode mode);
    bool ScannerShowUI() const { return FScannerShowUI; }
    void SetScannerShowUI(bool b) { FScannerShowUI = b; }
    bool ScanDebug() const { return FScanDebug; }
    // The cleaning of each scanned page, all off by default.
    bool ScanStraighten() const { return FScanStraighten; }
    void SetScanStraighten(bool b) { FScanStraighten = b; }
    bool ScanTrimBorders() const { return FScanTrimBorders; }
    void SetScanTrimBorders(bool b) { FScanTrimBorders = b; }
    bool ScanRemoveBlankPages() const { return FScanRemoveBlankPages; }
    void SetScanRemoveBlankPages(bool b) { FScanRemoveBlankPages = b; }
    bool ScanUprightPages() const { return FScanUprightPages; }
    void SetScanUprightPages(bool b) { FScanUprightPages = b; }
    // An extension (".PDF", ".JPG"...), or kSearchablePdfSaveFormat.
    QString DefaultSaveFormat() const { return FDefaultSaveFormat; }
    void SetDefaultSaveFormat(const QString &s) { FDefaultSaveFormat = s; }

    // Display and behaviour.
    int ColorBackground() const { return FColorBackground; }
    void SetColorBackground(int c) { FColorBackground = c; }
    bool MainWinMaximized() const { return FMainWinMaximized; }
    void SetMainWinMaximized(bool b) { FMainWinMaximized = b; }
    bool AutoPrint() const { return FAutoPrint; }
    void SetAutoPrint(bool b) { FAutoPrint = b; }
    int ZoomPercentage() const { return FZoomPercentage; }
    void SetZoomPercentage(int z) { FZoomPercentage = z; }
    bool NoConfirmRecOnClose() const { return FNoConfirmRecOnClose; }
    void SetNoConfirmRecOnClose(bool b) { FNoConfirmRecOnClose = b; }
    bool ShowHelpBalloons() const { return FShowHelpBalloons; }
    void SetShowHelpBalloons(bool b) { FShowHelpBalloons = b; }
    int AutoResizeDocument() const { return FAutoResizeDocument; }
    bool ModeXP() const { return FModeXP; }
    void SetModeXP(bool b) { FModeXP = b; }
    bool CheckUpdates() const { return FCheckUpdates; }
    void SetCheckUpdates(bool b) { FCheckUpdates = b; }

    // Assemble dialog and block scan.
    bool ConcatAutoClose() const { return FConcatAutoClose; }
    void SetConcatAutoClose(bool b) { FConcatAutoClose = b; }
    bool ConcatAutoOpen() const { return FConcatAutoOpen; }
    void SetConcatAutoOpen(bool b) { FConcatAutoOpen = b; }

    // Block save dialog.
    bool SaveAutoClose() const { return FSaveAutoClose; }
    void SetSaveAutoClose(bool b) { FSaveAutoClose = b; }
    QString SaveBlocDirectory() const { return FSaveBlocDirectory; }
    void SetSaveBlocDirectory(const QString &s) { FSaveBlocDirectory = s; }
    QString SaveBlocName() const { return FSaveBlocName; }
    void SetSaveBlocName(const QString &s) { FSaveBlocName = s; }
    int SaveBlocCompteur() const { return FSaveBlocCompteur; }
    void SetSaveBlocCompteur(int n) { FSaveBlocCompteur = n; }

    // Fax.
    FaxMode FaxCode() const { return FFaxCode; }
    void SetFaxCode(FaxMode f) { FFaxCode = f; }
    QString FaxOption() const { return FFaxOption; }
    void SetFaxOption(const QString &s) { FFaxOption = s; }

    // The scanning service tells the settings object its current source (index, product name).
    // Without a provider, the source stored under "Software\KYP\kydwtwain" is taken.
    using SourceProvider = std::function<void(int &index, QString &name)>;
    static void SetCurrentSourceProvider(SourceProvider provider);

private:
    // Reads every setting in turn, stopping at the first read that fails: that setting and the
    // ones after it keep their zero values.
    Outcome ReadProperties();
    QString key(const char *subKey) const;

    int FScannerNum = 0;
    QString FScannerLib;
    int FColorBackground = 0;
    bool FMainWinMaximized = false;
    int FScannerTransferMode = 0;
    bool FScannerShowUI = false;
    bool FInitOK = false;
    bool FConcatAutoClose = false, FConcatAutoOpen = false;
    bool FSaveAutoClose = false;
    QString FSaveBlocDirectory, FSaveBlocName;
    int FSaveBlocCompteur = 0;
    bool FAutoPrint = false;
    int FZoomPercentage = 0;
    bool FNoConfirmRecOnClose = false;
    bool FShowHelpBalloons = false;
    FaxMode FFaxCode = vlfaxNone;
    QString FFaxOption;
    int FNumDocument = 0;
    int FAutoResizeDocument = 0;
    QString FDefaultSaveFormat;
    QString FDefaultRegistrySection;
    bool FCanAccessInternet = true;
    bool FIsWinXP = false;
    bool FModeXP = false;
    bool FCheckUpdates = false;
    QString FAppVersion;
    bool FScanDebug = false;
    bool FScanStraighten = false;
    bool FScanTrimBorders = false;
    bool FScanRemoveBlankPages = false;
    bool FScanUprightPages = false;
};

// The settings of the run (the main window makes and owns them), or nullptr outside their
// lifetime. Process-wide on purpose: they mirror one per-user store that every window, dialog and
// the scanning service read and write, and the dialogs that read them are made deep inside
// commands that have no owner to hand them down. Code that can be handed the object (the
// composition root, through the main window) is.
AppSettings *appSettings();
