/*
 * Loads the program's settings from the registry when the object is built and writes them back in
 * three groups on request. The registry steps of a group are chained: the first failure stops the
 * rest and becomes the outcome. Fields read before a failure are updated, and the later ones keep
 * what they held. The constructor prepares the root key and the section name before
 * ReadProperties() uses them.
 */
#include "core/settings/app_settings.h"

#include "core/common/system_probe.h"
#include "core/settings/registry.h"

namespace {

// Not owned: set by the constructor of the registered object and cleared by its destructor, so
// appSettings() gives null outside that span.
AppSettings *g_vlGeneral = nullptr;

// A static inside the function is built at first use, so a provider can be installed even while
// other static objects are still being built.
AppSettings::SourceProvider &sourceSlot()
{
    static AppSettings::SourceProvider provider;
    return provider;
}

// Runs the steps one after another while each succeeds; the outcome of the last step run.
class Chain
{
public:
    // The step runs at once and is not stored, so lambdas may capture the caller's locals by
    // reference. A new chain starts from a default Outcome, which counts as success and lets the
    // first step run.
    template <typename Step> Chain &then(Step step)
    {
        if (m_outcome.ok())
            m_outcome = step();
        return *this;
    }
    const Outcome &outcome() const { return m_outcome; }

private:
    Outcome m_outcome;
};

// Stores a value read into `field`; a failed read leaves the field as it was.
template <typename T> Outcome readInto(T &field, Result<T> read)
{
    if (!read.ok())
        return read.failure();
    field = std::move(read).value();
    return {};
}

} // namespace

AppSettings *appSettings()
{
    return g_vlGeneral;
}

// Takes effect at the next ReadProperties(). To serve the reading done by the constructor, the
// provider must be installed before the settings object is built; an empty one brings back the
// direct registry read.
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
    // Must be known before ReadProperties(), which forces FModeXP on when this is true.
    FIsWinXP = windowsVersionCode() < 60;
    FAppVersion = AppOriginalVersion();
    FDefaultRegistrySection = QStringLiteral("Software\\KYP\\%1\\").arg(FAppName);
    // Chosen before the first read, since the paths given to the registry functions do not name a
    // root.
    RegSetRootKey(xxrkCurrentUser);
    // A failed read does not stop the construction: it leaves FInitOK false, as does an error
    // about the temporary folder.
    FInitOK = ReadProperties().ok() && TempDirError().isEmpty();
}

AppSettings::~AppSettings()
{
    (void)RegFlush(); // what could not be stored is lost with the run
    // Another settings object may end earlier than the registered one and must leave the pointer
    // alone.
    if (g_vlGeneral == this)
        g_vlGeneral = nullptr;
}

QString AppSettings::key(const char *subKey) const
{
    return RegJoinKey(FDefaultRegistrySection, QString::fromLatin1(subKey));
}

Outcome AppSettings::ReadProperties()
{
    // The scanning service's current source.
    FScannerNum = -1;
    // Both fields are reset first, so nothing from an earlier reading remains when no source is
    // known.
    FScannerLib.clear();
    if (sourceSlot()) {
        sourceSlot()(FScannerNum, FScannerLib);
    } else {
        const QString twain = QStringLiteral("Software\\KYP\\kydwtwain");
        // These are the key and value names TwainSettingsStore uses by default, so a change must
        // be made in both places. A failed read falls back to -1 or an empty name and does not
        // stop the chain below.
        const Result<int> num = RegReadInteger(twain, QStringLiteral("NumScanner"), -1);
        FScannerNum = num.ok() ? num.value() : -1;
        const Result<QString> lib = RegReadString(twain, QStringLiteral("LibScanner"), QString());
        FScannerLib = lib.ok() ? lib.value() : QString();
    }

    const QString scanner = key("Scanner");
    const QString def = key("Default");
    const QString assembler = key("Assembler");
    const QString save = key("Save");
    const QString fax = key("Fax");
    Chain c;
    // The order decides what a failure costs: if "Maximized" cannot be read, the scanner values
    // before it are already in place, while the display, assembler, save and fax fields after it
    // are left alone.
    c.then([&] { return readInto(FScannerTransferMode, RegReadInteger(scanner, QStringLiteral("TransferMode"), 16)); })
        .then([&] { return readInto(FScannerShowUI, RegReadBool(scanner, QStringLiteral("ShowUI"), true)); })
        .then([&] {
            return readInto(
                FDefaultSaveFormat, RegReadString(scanner, QStringLiteral("SaveFormat"), QStringLiteral(".PDF")));
        })
        .then([&] { return readInto(FScanDebug, RegReadBool(scanner, QStringLiteral("ScanDebug"), false)); })
        .then([&] { return readInto(FScanStraighten, RegReadBool(scanner, QStringLiteral("Straighten"), false)); })
        .then([&] { return readInto(FScanTrimBorders, RegReadBool(scanner, QStringLiteral("TrimBorders"), false)); })
        .then([&] {
            return readInto(FScanRemoveBlankPages, RegReadBool(scanner, QStringLiteral("RemoveBlankPages"), false));
        })
        .then([&] { return readInto(FScanUprightPages, RegReadBool(scanner, QStringLiteral("UprightPages"), false)); })
        .then([&] { return readInto(FMainWinMaximized, RegReadBool(def, QStringLiteral("Maximized"), false)); })
        .then(
            [&] { return readInto(FColorBackground, RegReadInteger(def, QStringLiteral("ColorBackground"), 8421504)); })
        .then([&] { return readInto(FAutoPrint, RegReadBool(def, QStringLiteral("AutoPrint"), false)); })
        .then([&] { return readInto(FZoomPercentage, RegReadInteger(def, QStringLiteral("ZoomPercentage"), 250)); })
        .then([&] {
            return readInto(FNoConfirmRecOnClose, RegReadBool(def, QStringLiteral("NoConfirmRecOnClose"), false));
        })
        .then([&] { return readInto(FShowHelpBalloons, RegReadBool(def, QStringLiteral("ShowHelpBalloons"), true)); })
        .then(
            [&] { return readInto(FAutoResizeDocument, RegReadInteger(def, QStringLiteral("AutoResizeDocument"), 0)); })
        .then([&] {
            Outcome r = readInto(FModeXP, RegReadBool(def, QStringLiteral("ForceModeXP"), false));
            // Applied even when the read failed; the read's outcome is still what the chain sees.
            if (FIsWinXP)
                FModeXP = true;
            return r;
        })
        .then([&] { return readInto(FCheckUpdates, RegReadBool(def, QStringLiteral("CheckUpdates"), true)); })
        .then([&] { return readInto(FConcatAutoClose, RegReadBool(assembler, QStringLiteral("CloseAfter"), true)); })
        .then([&] { return readInto(FConcatAutoOpen, RegReadBool(assembler, QStringLiteral("AutoOpenAfter"), false)); })
        .then([&] { return readInto(FSaveAutoClose, RegReadBool(save, QStringLiteral("CloseAfter"), true)); })
        .then([&] {
            return readInto(
                FSaveBlocDirectory, RegReadString(save, QStringLiteral("Directory"), MyDocumentsDirectory()));
        })
        .then([&] {
            return readInto(
                FSaveBlocName, RegReadString(save, QStringLiteral("Name"), QStringLiteral("Vellumio_Save_")));
        })
        .then([&] { return readInto(FSaveBlocCompteur, RegReadInteger(save, QStringLiteral("Compteur"), 1)); })
        .then([&] {
            const Result<int> code = RegReadInteger(fax, QStringLiteral("Code"), 0);
            // Both returns spell out Outcome, because a lambda without a declared return type
            // needs the same type from each return.
            if (!code.ok())
                return Outcome(code.failure());
            // The range is checked before the cast: a number outside it becomes vlfaxNone, and the
            // step still succeeds, so the option is read next.
            FFaxCode = (*code >= vlfaxNone && *code <= vlfaxMail) ? FaxMode(*code) : vlfaxNone;
            return Outcome();
        })
        .then([&] { return readInto(FFaxOption, RegReadString(fax, QStringLiteral("Option"), QString())); });
    return c.outcome();
}

Outcome AppSettings::SaveProperties(bool bSaveOnClose)
{
    Q_UNUSED(bSaveOnClose);
    const QString scanner = key("Scanner");
    const QString def = key("Default");
    const QString fax = key("Fax");
    Chain c;
    // Nothing is rolled back: if "AutoPrint" is refused, "Maximized" and "ColorBackground" stay
    // written and the values after it keep their old content. The assembler and save groups have
    // their own methods.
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
    // The flush is a step of the chain too: it runs when every write succeeded, and its failure
    // becomes the outcome. After a refused write, the values already written wait for a later
    // flush, such as the destructor's.
    c.then([] { return RegFlush(); });
    return c.outcome();
}

// Writes the two assembler options by themselves, so storing them does not also store pending
// changes to the other groups.
Outcome AppSettings::SaveConcatProperties()
{
    const QString assembler = key("Assembler");
    Chain c;
    c.then([&] { return RegWriteBool(assembler, QStringLiteral("CloseAfter"), FConcatAutoClose); }).then([&] {
        return RegWriteBool(assembler, QStringLiteral("AutoOpenAfter"), FConcatAutoOpen);
    });
    c.then([] { return RegFlush(); });
    return c.outcome();
}

Outcome AppSettings::SaveSaveProperties()
{
    const QString save = key("Save");
    Chain c;
    // The counter comes last, so it is stored only once the folder and the name it goes with have
    // been accepted.
    c.then([&] { return RegWriteBool(save, QStringLiteral("CloseAfter"), FSaveAutoClose); })
        .then([&] { return RegWriteString(save, QStringLiteral("Directory"), FSaveBlocDirectory); })
        .then([&] { return RegWriteString(save, QStringLiteral("Name"), FSaveBlocName); })
        .then([&] { return RegWriteInteger(save, QStringLiteral("Compteur"), FSaveBlocCompteur); });
    c.then([] { return RegFlush(); });
    return c.outcome();
}

// The field holds the registry's number, not the enum. Any number other than 17 and 18 is taken as
// the memory transfer: 16 and a stray 99 both give ttmMemory. The field itself is not corrected,
// so SaveProperties() writes back the number that was read.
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

// The inverse of ScannerTransferMode(): the numbers of the two switches must stay in step, or a
// stored mode would come back as another. The registry changes when SaveProperties() runs.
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
