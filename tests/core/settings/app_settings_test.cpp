/*
 * Checks how the application settings are read when their object is built, served by getters and
 * written back by three separate saves. The fixture redirects the cache folder and the current
 * user's registry to temporary places, so a test prepares its stored values before it creates
 * AppSettings. Some tests go through an ini file to prove a round trip. Others put in a memory
 * registry that logs writes and fails on chosen keys, which shows the order of reads and writes.
 * The registry backend and the source provider outlive a single settings object, so the fixture
 * resets them after each test.
 */
#include "app_version.h"
#include "core/settings/app_settings.h"

#include "core/common/file_utils.h"
#include "core/common/system_probe.h"
#include "core/settings/memory_registry.h"
#include "core/settings/registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be set before a test builds AppSettings, whose temporary folder lies below the
        // cache folder as vellumio/temp.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        iniPath = config.path() + QStringLiteral("/KYP/registry.ini");
        RegSetBackend(xxrkCurrentUser, SettingsRegistryBackend::iniFile(iniPath));
    }
    // Runs while the temporary folders still exist, since they are members of the fixture and go
    // only with it. A provider left in place would answer for the source in the next test.
    void TearDown() override
    {
        RegSetBackend(xxrkCurrentUser, nullptr);
        AppSettings::SetCurrentSourceProvider(nullptr);
    }
    // Call it before building AppSettings, which reads the registry in its constructor. The
    // registry takes ownership in the move, so the raw pointer is fetched first and must not be
    // used once another backend is set.
    MemoryRegistry *useMemory()
    {
        auto owned = std::make_unique<MemoryRegistry>();
        MemoryRegistry *mem = owned.get();
        RegSetBackend(xxrkCurrentUser, std::move(owned));
        return mem;
    }
    // Ends with a backslash so that a key name such as "Scanner" can be appended directly.
    static QString section() { return QStringLiteral("Software\\KYP\\core_settings_test\\"); }
    static void expectFailure(const Outcome &saved, FailureKind kind, const QString &detail)
    {
        // ASSERT leaves only this helper, not the calling test; it keeps the kind and detail of a
        // successful outcome from being read.
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.kind(), kind) << failureKindName(saved.kind());
        EXPECT_EQ(saved.detail(), detail);
    }

    QTemporaryDir cache, config;
    QString iniPath;
};

TEST_F(SettingsTest, FirstStartTakesEveryDefaultAndWritesNothing)
{
    AppSettings g;
    EXPECT_TRUE(g.InitOK());
    EXPECT_EQ(appSettings(), &g);
    EXPECT_EQ(appEnvironment(), &g);
    EXPECT_EQ(g.DefaultRegistrySection(), section());
    EXPECT_EQ(g.AppVersion(), QStringLiteral(VL_APP_VERSION));
    EXPECT_FALSE(g.IsWinXP());
    EXPECT_TRUE(g.CanAccessInternet());
    // -1 and an empty name stand for no source: no provider is set and nothing is stored.
    EXPECT_EQ(g.NumScanner(), -1);
    EXPECT_EQ(g.LibScanner(), QString());

    EXPECT_EQ(g.InternalScannerTransferMode(), 16);
    EXPECT_EQ(g.ScannerTransferMode(), ttmMemory);
    EXPECT_TRUE(g.ScannerShowUI());
    EXPECT_EQ(g.DefaultSaveFormat(), QStringLiteral(".PDF"));
    EXPECT_FALSE(g.ScanDebug());
    EXPECT_FALSE(g.MainWinMaximized());
    // 8421504 is 0x808080, a medium grey with 128 in each channel.
    EXPECT_EQ(g.ColorBackground(), 8421504);
    EXPECT_FALSE(g.AutoPrint());
    EXPECT_EQ(g.ZoomPercentage(), 250);
    EXPECT_FALSE(g.NoConfirmRecOnClose());
    EXPECT_TRUE(g.ShowHelpBalloons());
    EXPECT_EQ(g.AutoResizeDocument(), 0);
    EXPECT_FALSE(g.ModeXP());
    EXPECT_TRUE(g.CheckUpdates());
    EXPECT_TRUE(g.ConcatAutoClose());
    EXPECT_FALSE(g.ConcatAutoOpen());
    EXPECT_TRUE(g.SaveAutoClose());
    EXPECT_EQ(g.SaveBlocDirectory(), GetMyDocumentsFolder());
    EXPECT_EQ(g.SaveBlocName(), QStringLiteral("Vellumio_Save_"));
    EXPECT_EQ(g.SaveBlocCompteur(), 1);
    EXPECT_EQ(g.FaxCode(), vlfaxNone);
    EXPECT_EQ(g.FaxOption(), QString());
    // Looked at while the object is alive: reading defaults must not create the file.
    EXPECT_FALSE(QFile::exists(iniPath));
    EXPECT_TRUE(g.TempDirError().isEmpty());
}

TEST_F(SettingsTest, DocumentsAreNumberedFromOneInEachRun)
{
    {
        AppSettings g;
        EXPECT_EQ(g.NumDocument(), 1);
        EXPECT_EQ(g.NumDocument(), 2);
        EXPECT_EQ(g.NumDocument(), 3);
    }
    // The first object is gone with its scope, and the global pointers it had registered must be
    // null again before the next one is built.
    EXPECT_EQ(appSettings(), nullptr);
    EXPECT_EQ(appEnvironment(), nullptr);
    AppSettings again;
    EXPECT_EQ(again.NumDocument(), 1);
}

struct ModeCase {
    int stored;
    TTwainTransferMode mode;
};

class TransferModeTest : public SettingsTest, public ::testing::WithParamInterface<ModeCase>
{
};

// Stores a raw code, reads it as a mode, sets that same mode and saves. Codes 5 and 0 are read as
// ttmMemory and come back as 16, while 16, 17 and 18 come back unchanged.
TEST_P(TransferModeTest, StoredCodesMapToModesAndBack)
{
    // Written through the registry before the object exists, because the code is read during
    // construction.
    ASSERT_TRUE(
        RegWriteInteger(section() + QStringLiteral("Scanner"), QStringLiteral("TransferMode"), GetParam().stored).ok());
    AppSettings g;
    ASSERT_TRUE(g.InitOK());
    EXPECT_EQ(g.InternalScannerTransferMode(), GetParam().stored);
    EXPECT_EQ(g.ScannerTransferMode(), GetParam().mode);
    g.SetScannerTransferMode(g.ScannerTransferMode());
    ASSERT_TRUE(g.SaveProperties().ok());
    const Result<int> written
        = RegReadInteger(section() + QStringLiteral("Scanner"), QStringLiteral("TransferMode"), 0);
    ASSERT_TRUE(written.ok()) << failureKindName(written.kind());
    EXPECT_EQ(written.value(), GetParam().mode == ttmFile ? 17 : GetParam().mode == ttmNative ? 18 : 16);
}

INSTANTIATE_TEST_SUITE_P(Codes, TransferModeTest,
    ::testing::Values(ModeCase { 5, ttmMemory }, ModeCase { 16, ttmMemory }, ModeCase { 17, ttmFile },
        ModeCase { 18, ttmNative }, ModeCase { 0, ttmMemory }));

// Each value set here differs from its default, so one that was not written or not read back would
// show up as the default.
TEST_F(SettingsTest, SavedValuesAreReadBackByTheNextRun)
{
    {
        AppSettings g;
        g.SetMainWinMaximized(true);
        g.SetColorBackground(0x00FF00);
        g.SetAutoPrint(true);
        g.SetZoomPercentage(75);
        g.SetNoConfirmRecOnClose(true);
        g.SetShowHelpBalloons(false);
        g.SetModeXP(true);
        g.SetCheckUpdates(false);
        g.SetScannerTransferMode(ttmNative);
        g.SetScannerShowUI(false);
        g.SetDefaultSaveFormat(QStringLiteral(".TIF"));
        g.SetFaxCode(vlfaxMail);
        g.SetFaxOption(QStringLiteral("dupont@exemple.fr;1"));
        g.SetConcatAutoClose(false);
        g.SetConcatAutoOpen(true);
        g.SetSaveAutoClose(false);
        // The comma, the space and the accents check that the ini file keeps such text whole.
        g.SetSaveBlocDirectory(QStringLiteral("/srv/scans, été/"));
        g.SetSaveBlocName(QStringLiteral("Relevé_"));
        g.SetSaveBlocCompteur(42);
        // The three saves cover different keys: this one Default, Scanner and Fax, the next
        // Assembler, the last Save. Leaving one out would lose its group.
        ASSERT_TRUE(g.SaveProperties(true).ok());
        ASSERT_TRUE(g.SaveConcatProperties().ok());
        ASSERT_TRUE(g.SaveSaveProperties().ok());
    }
    // A fresh backend on the same file makes the second object read what reached the disk, not
    // what the first backend holds in memory.
    RegSetBackend(xxrkCurrentUser, SettingsRegistryBackend::iniFile(iniPath));
    AppSettings g;
    ASSERT_TRUE(g.InitOK());
    EXPECT_TRUE(g.MainWinMaximized());
    EXPECT_EQ(g.ColorBackground(), 0x00FF00);
    EXPECT_TRUE(g.AutoPrint());
    EXPECT_EQ(g.ZoomPercentage(), 75);
    EXPECT_TRUE(g.NoConfirmRecOnClose());
    EXPECT_FALSE(g.ShowHelpBalloons());
    EXPECT_TRUE(g.ModeXP());
    EXPECT_FALSE(g.CheckUpdates());
    EXPECT_EQ(g.ScannerTransferMode(), ttmNative);
    EXPECT_FALSE(g.ScannerShowUI());
    EXPECT_EQ(g.DefaultSaveFormat(), QStringLiteral(".TIF"));
    EXPECT_EQ(g.FaxCode(), vlfaxMail);
    EXPECT_EQ(g.FaxOption(), QStringLiteral("dupont@exemple.fr;1"));
    EXPECT_FALSE(g.ConcatAutoClose());
    EXPECT_TRUE(g.ConcatAutoOpen());
    EXPECT_FALSE(g.SaveAutoClose());
    EXPECT_EQ(g.SaveBlocDirectory(), QStringLiteral("/srv/scans, été/"));
    EXPECT_EQ(g.SaveBlocName(), QStringLiteral("Relevé_"));
    EXPECT_EQ(g.SaveBlocCompteur(), 42);
}

TEST_F(SettingsTest, SavesWriteInTheirOrderAndStopAtTheFirstFailure)
{
    MemoryRegistry *mem = useMemory();
    AppSettings g;
    const QString s = section();
    ASSERT_TRUE(g.SaveProperties().ok());
    // The log has one "key|name=value" entry per write: eight for Default, seven for Scanner, two
    // for Fax. Booleans are written as 0 or 1.
    const QStringList all = {
        s + "Default|Maximized=0",
        s + "Default|ColorBackground=8421504",
        s + "Default|AutoPrint=0",
        s + "Default|ZoomPercentage=250",
        s + "Default|NoConfirmRecOnClose=0",
        s + "Default|ShowHelpBalloons=1",
        s + "Default|ForceModeXP=0",
        s + "Default|CheckUpdates=1",
        s + "Scanner|TransferMode=16",
        s + "Scanner|ShowUI=1",
        s + "Scanner|SaveFormat=.PDF",
        s + "Scanner|Straighten=0",
        s + "Scanner|TrimBorders=0",
        s + "Scanner|RemoveBlankPages=0",
        s + "Scanner|UprightPages=0",
        s + "Fax|Code=0",
        s + "Fax|Option=",
    };
    EXPECT_EQ(mem->writes, all);

    mem->writes.clear();
    mem->unwritable << MemoryRegistry::norm(s + "Scanner");
    expectFailure(g.SaveProperties(), FailureKind::AccessDenied, QStringLiteral("accès refusé"));
    // A refused write is logged too: the eight Default entries pass, the ninth, TransferMode, is
    // the first under Scanner and fails, and nothing follows it.
    EXPECT_EQ(mem->writes, all.mid(0, 9));

    mem->writes.clear();
    // Default is written first, so the exception comes before any entry is logged. The save turns
    // it into an Internal failure that carries the exception's text.
    mem->throwing << MemoryRegistry::norm(s + "Default");
    expectFailure(g.SaveProperties(), FailureKind::Internal, QStringLiteral("registre en panne"));
    EXPECT_TRUE(mem->writes.isEmpty());

    mem->writes.clear();
    // Default and Scanner still fail at this point, yet both saves succeed because they touch only
    // Assembler and Save.
    ASSERT_TRUE(g.SaveConcatProperties().ok());
    ASSERT_TRUE(g.SaveSaveProperties().ok());
    EXPECT_EQ(mem->writes,
        QStringList({ s + "Assembler|CloseAfter=1", s + "Assembler|AutoOpenAfter=0", s + "Save|CloseAfter=1",
            s + "Save|Directory=" + GetMyDocumentsFolder(), s + "Save|Name=Vellumio_Save_", s + "Save|Compteur=1" }));

    mem->writes.clear();
    mem->unwritable << MemoryRegistry::norm(s + "Assembler") << MemoryRegistry::norm(s + "Save");
    expectFailure(g.SaveConcatProperties(), FailureKind::AccessDenied, QStringLiteral("accès refusé"));
    expectFailure(g.SaveSaveProperties(), FailureKind::AccessDenied, QStringLiteral("accès refusé"));
    // One entry per save: each gives up after its first refused write.
    EXPECT_EQ(mem->writes, QStringList({ s + "Assembler|CloseAfter=1", s + "Save|CloseAfter=1" }));
}

TEST_F(SettingsTest, ReadingStopsAtAnUnreadableKeyAndLeavesTheRestAtZero)
{
    MemoryRegistry *mem = useMemory();
    const QString s = section();
    mem->set(s + "Scanner", "TransferMode", 17);
    mem->set(s + "Scanner", "SaveFormat", ".JPG");
    mem->set(s + "Default", "ZoomPercentage", 80);
    mem->set(s + "Fax", "Code", 1);
    // Scanner is read before Default, so its values arrive; Fax comes after, so its stored code 1
    // is never reached and the getter gives vlfaxNone.
    mem->unreadable << MemoryRegistry::norm(s + "Default");
    AppSettings g;
    EXPECT_FALSE(g.InitOK());
    EXPECT_EQ(g.ScannerTransferMode(), ttmFile);
    // ShowUI is not stored, but its key is readable, so the default still applies here.
    EXPECT_TRUE(g.ScannerShowUI());
    EXPECT_EQ(g.DefaultSaveFormat(), QStringLiteral(".JPG"));
    // From "Maximized" on nothing is read: zero values, not the defaults.
    EXPECT_EQ(g.ColorBackground(), 0);
    EXPECT_EQ(g.ZoomPercentage(), 0);
    EXPECT_FALSE(g.ShowHelpBalloons());
    EXPECT_FALSE(g.CheckUpdates());
    EXPECT_FALSE(g.ConcatAutoClose());
    EXPECT_FALSE(g.SaveAutoClose());
    EXPECT_EQ(g.SaveBlocDirectory(), QString());
    EXPECT_EQ(g.SaveBlocName(), QString());
    EXPECT_EQ(g.SaveBlocCompteur(), 0);
    EXPECT_EQ(g.FaxCode(), vlfaxNone);
}

TEST_F(SettingsTest, AValueOfTheWrongTypeStopsTheReadWithAnError)
{
    MemoryRegistry *mem = useMemory();
    const QString s = section();
    mem->set(s + "Save", "Directory", "/d/");
    mem->set(s + "Save", "Name", "N_");
    // Text where a number is expected. Directory and Name are read before it and keep their
    // values, the counter ends at 0 and not at its default 1, and Fax, read later, stays empty.
    mem->set(s + "Save", "Compteur", "beaucoup");
    mem->set(s + "Fax", "Option", "x");
    AppSettings g;
    EXPECT_FALSE(g.InitOK());
    EXPECT_EQ(g.ZoomPercentage(), 250);
    EXPECT_EQ(g.SaveBlocDirectory(), QStringLiteral("/d/"));
    EXPECT_EQ(g.SaveBlocName(), QStringLiteral("N_"));
    EXPECT_EQ(g.SaveBlocCompteur(), 0);
    EXPECT_EQ(g.FaxOption(), QString());
}

TEST_F(SettingsTest, AnOlderSystemForcesTheClassicWindowsAndSavesThatChoice)
{
    MemoryRegistry *mem = useMemory();
    const QString s = section();
    for (int code : { 51, -1 }) {
        // Put back to 0 on each pass, so that the 1 saved by the pass before cannot pass for the
        // forced value.
        mem->set(s + "Default", "ForceModeXP", 0);
        setWindowsVersionCode(code);
        AppSettings g;
        EXPECT_TRUE(g.IsWinXP()) << code;
        EXPECT_TRUE(g.ModeXP()) << code;
        // Drops earlier entries so that the check below sees only this save.
        mem->writes.clear();
        ASSERT_TRUE(g.SaveProperties().ok());
        EXPECT_TRUE(mem->writes.contains(s + "Default|ForceModeXP=1")) << code;
    }
    setWindowsVersionCode(60);
    mem->set(s + "Default", "ForceModeXP", 0);
    {
        AppSettings g;
        EXPECT_FALSE(g.IsWinXP());
        EXPECT_FALSE(g.ModeXP());
    }
    // The version code is not tied to the settings object, so the 60 set above would otherwise
    // stay for the tests that follow.
    setWindowsVersionCode(-2);
}

TEST_F(SettingsTest, TheCurrentSourceComesFromTheScanningServiceOrItsStoredKey)
{
    // The source is stored under its own key, outside the section the other settings use.
    ASSERT_TRUE(RegWriteInteger(QStringLiteral("Software\\KYP\\kydwtwain"), QStringLiteral("NumScanner"), 2).ok());
    ASSERT_TRUE(RegWriteString(
        QStringLiteral("Software\\KYP\\kydwtwain"), QStringLiteral("LibScanner"), QStringLiteral("Scan Maître"))
                    .ok());
    {
        AppSettings g;
        EXPECT_EQ(g.NumScanner(), 2);
        EXPECT_EQ(g.LibScanner(), QStringLiteral("Scan Maître"));
    }
    // The stored pair, 2 and "Scan Maître", is still there; the provider's answer of 0 and
    // "test:0" has to win over it.
    AppSettings::SetCurrentSourceProvider([](int &index, QString &name) {
        index = 0;
        name = QStringLiteral("test:0");
    });
    AppSettings g;
    EXPECT_EQ(g.NumScanner(), 0);
    EXPECT_EQ(g.LibScanner(), QStringLiteral("test:0"));
}

TEST_F(SettingsTest, ARefusedTemporaryFolderFailsTheStart)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir().mkpath(cache.path() + QStringLiteral("/vellumio")));
    // The place of the temporary folder is taken by a symbolic link to another existing folder.
    // The start must refuse it even though the target is a usable directory.
    ASSERT_TRUE(QFile::link(elsewhere.path(), cache.path() + QStringLiteral("/vellumio/temp")));
    AppSettings g;
    EXPECT_FALSE(g.InitOK());
    EXPECT_EQ(g.ZoomPercentage(), 250); // the settings themselves were read
    EXPECT_FALSE(g.TempDirError().isEmpty());
}

} // namespace
