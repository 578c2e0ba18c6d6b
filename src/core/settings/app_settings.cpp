#include "core/settings/app_settings.h"

#include "core/common/system_probe.h"
#include "core/settings/registry.h"

namespace {

AppSettings *g_vlGeneral = nullptr;

AppSettings::SourceProvider &sourceSlot()
{
    static AppSettings::SourceProvider provider;
    return provider;
}

// Runs the steps one after another while each returns xxresOK; the result of the last step run.
class Chain
{
public:
    template <typename Step> Chain &then(Step step)
    {
        if (m_result == xxresOK)
            m_result = step();
        return *this;
    }
    TxxResult result() const { return m_result; }

private:
    TxxResult m_result = xxresOK;
};

} // namespace

AppSettings *appSettings()
{
    return g_vlGeneral;
}

void AppSettings::SetCurrentSourceProvider(SourceProvider provider)
{
    sourceSlot() = std::move(provider);
}

AppSettings::AppSettings()
{
    // The base part (folders, general log, gauge) is built first. This object answers as the
    // program's settings object when the base registered it as the process-wide one.
    FInitOK = false;
    if (appEnvironment() == this)
        g_vlGeneral = this;
    FCanAccessInternet = true;
    FScanDebug = false;
    FIsWinXP = windowsVersionCode() < 60;
    FAppVersion = AppOriginalVersion();
    FDefaultRegistrySection = QStringLiteral("Software\\KYP\\%1\\").arg(FAppName);
    RegSetRootKey(xxrkCurrentUser);
    const TxxResult read = ReadProperties();
    FInitOK = read == xxresOK && TempDirError().isEmpty();
}

AppSettings::~AppSettings()
{
    RegFlush();
    if (g_vlGeneral == this)
        g_vlGeneral = nullptr;
}

QString AppSettings::key(const char *subKey) const
{
    return RegJoinKey(FDefaultRegistrySection, QString::fromLatin1(subKey));
}

TxxResult AppSettings::ReadProperties()
{
    // The scanning service's current source.
    FScannerNum = -1;
    FScannerLib.clear();
    if (sourceSlot()) {
        sourceSlot()(FScannerNum, FScannerLib);
    } else {
        const QString twain = QStringLiteral("Software\\KYP\\kydwtwain");
        if (RegReadInteger(twain, QStringLiteral("NumScanner"), FScannerNum, -1) != xxresOK)
            FScannerNum = -1;
        if (RegReadString(twain, QStringLiteral("LibScanner"), FScannerLib, QString()) != xxresOK)
            FScannerLib.clear();
    }

    const QString scanner = key("Scanner");
    const QString def = key("Default");
    const QString assembler = key("Assembler");
    const QString save = key("Save");
    const QString fax = key("Fax");
    int faxCode = 0;
    Chain c;
    c.then([&] { return RegReadInteger(scanner, QStringLiteral("TransferMode"), FScannerTransferMode, 16); })
        .then([&] { return RegReadBool(scanner, QStringLiteral("ShowUI"), FScannerShowUI, true); })
        .then([&] {
            return RegReadString(scanner, QStringLiteral("SaveFormat"), FDefaultSaveFormat, QStringLiteral(".PDF"));
        })
        .then([&] { return RegReadBool(scanner, QStringLiteral("ScanDebug"), FScanDebug, false); })
        .then([&] { return RegReadBool(scanner, QStringLiteral("Straighten"), FScanStraighten, false); })
        .then([&] { return RegReadBool(scanner, QStringLiteral("TrimBorders"), FScanTrimBorders, false); })
        .then([&] { return RegReadBool(scanner, QStringLiteral("RemoveBlankPages"), FScanRemoveBlankPages, false); })
        .then([&] { return RegReadBool(scanner, QStringLiteral("UprightPages"), FScanUprightPages, false); })
        .then([&] { return RegReadBool(def, QStringLiteral("Maximized"), FMainWinMaximized, false); })
        .then([&] { return RegReadInteger(def, QStringLiteral("ColorBackground"), FColorBackground, 8421504); })
        .then([&] { return RegReadBool(def, QStringLiteral("AutoPrint"), FAutoPrint, false); })
        .then([&] { return RegReadInteger(def, QStringLiteral("ZoomPercentage"), FZoomPercentage, 250); })
        .then([&] { return RegReadBool(def, QStringLiteral("NoConfirmRecOnClose"), FNoConfirmRecOnClose, false); })
        .then([&] { return RegReadBool(def, QStringLiteral("ShowHelpBalloons"), FShowHelpBalloons, true); })
        .then([&] { return RegReadInteger(def, QStringLiteral("AutoResizeDocument"), FAutoResizeDocument, 0); })
        .then([&] {
            const TxxResult r = RegReadBool(def, QStringLiteral("ForceModeXP"), FModeXP, false);
            if (FIsWinXP)
                FModeXP = true;
            return r;
        })
        .then([&] { return RegReadBool(def, QStringLiteral("CheckUpdates"), FCheckUpdates, true); })
        .then([&] { return RegReadBool(assembler, QStringLiteral("CloseAfter"), FConcatAutoClose, true); })
        .then([&] { return RegReadBool(assembler, QStringLiteral("AutoOpenAfter"), FConcatAutoOpen, false); })
        .then([&] { return RegReadBool(save, QStringLiteral("CloseAfter"), FSaveAutoClose, true); })
        .then([&] {
            return RegReadString(save, QStringLiteral("Directory"), FSaveBlocDirectory, MyDocumentsDirectory());
        })
        .then([&] {
            return RegReadString(save, QStringLiteral("Name"), FSaveBlocName, QStringLiteral("Vellumio_Save_"));
        })
        .then([&] { return RegReadInteger(save, QStringLiteral("Compteur"), FSaveBlocCompteur, 1); })
        .then([&] {
            const TxxResult r = RegReadInteger(fax, QStringLiteral("Code"), faxCode, 0);
            if (r == xxresOK)
                FFaxCode = (faxCode >= vlfaxNone && faxCode <= vlfaxMail) ? FaxMode(faxCode) : vlfaxNone;
            return r;
        })
        .then([&] { return RegReadString(fax, QStringLiteral("Option"), FFaxOption, QString()); });
    return c.result();
}

TxxResult AppSettings::SaveProperties(bool bSaveOnClose)
{
    Q_UNUSED(bSaveOnClose);
    const QString scanner = key("Scanner");
    const QString def = key("Default");
    const QString fax = key("Fax");
    Chain c;
    c.then([&] { return RegWriteBool(def, QStringLiteral("Maximized"), FMainWinMaximized); })
        .then([&] { return RegWriteInteger(def, QStringLiteral("ColorBackground"), FColorBackground); })
        .then([&] { return RegWriteBool(def, QStringLiteral("AutoPrint"), FAutoPrint); })
        .then([&] { return RegWriteInteger(def, QStringLiteral("ZoomPercentage"), FZoomPercentage); })
        .then([&] { return RegWriteBool(def, QStringLiteral("NoConfirmRecOnClose"), FNoConfirmRecOnClose); })
        .then([&] { return RegWriteBool(def, QStringLiteral("ShowHelpBalloons"), FShowHelpBalloons); })
        .then([&] { return RegWriteBool(def, QStringLiteral("ForceModeXP"), FModeXP); })
        .then([&] { return RegWriteBool(def, QStringLiteral("CheckUpdates"), FCheckUpdates); })
        .then([&] { return RegWriteInteger(scanner, QStringLiteral("TransferMode"), FScannerTransferMode); })
        .then([&] { return RegWriteBool(scanner, QStringLiteral("ShowUI"), FScannerShowUI); })
        .then([&] { return RegWriteString(scanner, QStringLiteral("SaveFormat"), FDefaultSaveFormat); })
        .then([&] { return RegWriteBool(scanner, QStringLiteral("Straighten"), FScanStraighten); })
        .then([&] { return RegWriteBool(scanner, QStringLiteral("TrimBorders"), FScanTrimBorders); })
        .then([&] { return RegWriteBool(scanner, QStringLiteral("RemoveBlankPages"), FScanRemoveBlankPages); })
        .then([&] { return RegWriteBool(scanner, QStringLiteral("UprightPages"), FScanUprightPages); })
        .then([&] { return RegWriteInteger(fax, QStringLiteral("Code"), int(FFaxCode)); })
        .then([&] { return RegWriteString(fax, QStringLiteral("Option"), FFaxOption); });
    c.then([] { return RegFlush(); });
    return c.result();
}

TxxResult AppSettings::SaveConcatProperties()
{
    const QString assembler = key("Assembler");
    Chain c;
    c.then([&] { return RegWriteBool(assembler, QStringLiteral("CloseAfter"), FConcatAutoClose); }).then([&] {
        return RegWriteBool(assembler, QStringLiteral("AutoOpenAfter"), FConcatAutoOpen);
    });
    c.then([] { return RegFlush(); });
    return c.result();
}

TxxResult AppSettings::SaveSaveProperties()
{
    const QString save = key("Save");
    Chain c;
    c.then([&] { return RegWriteBool(save, QStringLiteral("CloseAfter"), FSaveAutoClose); })
        .then([&] { return RegWriteString(save, QStringLiteral("Directory"), FSaveBlocDirectory); })
        .then([&] { return RegWriteString(save, QStringLiteral("Name"), FSaveBlocName); })
        .then([&] { return RegWriteInteger(save, QStringLiteral("Compteur"), FSaveBlocCompteur); });
    c.then([] { return RegFlush(); });
    return c.result();
}

TTwainTransferMode AppSettings::ScannerTransferMode() const
{
    switch (FScannerTransferMode) {
    case 17:
        return ttmFile;
    case 18:
        return ttmNative;
    default:
        return ttmMemory;
    }
}

void AppSettings::SetScannerTransferMode(TTwainTransferMode mode)
{
    switch (mode) {
    case ttmFile:
        FScannerTransferMode = 17;
        break;
    case ttmNative:
        FScannerTransferMode = 18;
        break;
    default:
        FScannerTransferMode = 16;
        break;
    }
}
