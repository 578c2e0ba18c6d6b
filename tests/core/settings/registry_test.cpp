#include "core/settings/registry.h"

#include "core/settings/memory_registry.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("Software\\KYP\\vellumio\\Default\\");

class IniRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.path() + QStringLiteral("/KYP/registry.ini");
        RegSetBackend(xxrkCurrentUser, SettingsRegistryBackend::iniFile(path));
        RegSetRootKey(xxrkCurrentUser);
    }
    void TearDown() override { RegSetBackend(xxrkCurrentUser, nullptr); }

    QTemporaryDir dir;
    QString path;
};

TEST_F(IniRegistryTest, MissingKeysAndValuesGiveTheDefaults)
{
    bool b = false;
    int i = 0;
    QString s;
    EXPECT_EQ(RegReadBool(kKey, QStringLiteral("ShowHelpBalloons"), b, true), xxresOK);
    EXPECT_TRUE(b);
    EXPECT_EQ(RegReadInteger(kKey, QStringLiteral("ZoomPercentage"), i, 250), xxresOK);
    EXPECT_EQ(i, 250);
    EXPECT_EQ(RegReadString(kKey, QStringLiteral("Name"), s, QStringLiteral("Vellumio_Save_")), xxresOK);
    EXPECT_EQ(s, QStringLiteral("Vellumio_Save_"));
    EXPECT_EQ(RegKeyExists(kKey), xxresKO);
    EXPECT_FALSE(QFile::exists(path)); // reading writes nothing

    ASSERT_EQ(RegWriteInteger(kKey, QStringLiteral("Other"), 1), xxresOK);
    EXPECT_EQ(RegKeyExists(kKey), xxresOK);
    EXPECT_EQ(RegReadInteger(kKey, QStringLiteral("ZoomPercentage"), i, 251), xxresOK);
    EXPECT_EQ(i, 251);
}

TEST_F(IniRegistryTest, WritesKeepTheirTypesAndTheGroupsMirrorTheKeyPath)
{
    const QString text = QStringLiteral("Dossier, \"é\" = ; 1");
    ASSERT_EQ(RegWriteBool(kKey, QStringLiteral("Maximized"), true), xxresOK);
    ASSERT_EQ(RegWriteInteger(kKey, QStringLiteral("ColorBackground"), 8421504), xxresOK);
    ASSERT_EQ(RegWriteInteger(kKey, QStringLiteral("Neg"), -1), xxresOK);
    ASSERT_EQ(RegWriteString(kKey, QStringLiteral("Text"), text), xxresOK);
    ASSERT_EQ(RegWriteString(QStringLiteral("Software\\KYP\\kydwtwain\\Scan Maître 3000"),
                  QStringLiteral("NoCancelUser"), QStringLiteral("x")),
        xxresOK);

    // A fresh reader of the file sees the same values, under groups that follow the key path.
    ASSERT_EQ(RegFlush(), xxresOK);
    QSettings raw(path, QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("Software/KYP/vellumio/Default/Maximized")).toString(), QStringLiteral("1"));
    EXPECT_EQ(raw.value(QStringLiteral("Software/KYP/vellumio/Default/ColorBackground")).toInt(), 8421504);
    EXPECT_EQ(raw.value(QStringLiteral("Software/KYP/vellumio/Default/Text")).toString(), text);
    raw.beginGroup(QStringLiteral("Software/KYP/kydwtwain"));
    EXPECT_EQ(raw.childGroups(), QStringList({ QStringLiteral("Scan Maître 3000") }));
    raw.endGroup();

    RegSetBackend(xxrkCurrentUser, SettingsRegistryBackend::iniFile(path));
    bool b = false;
    int i = 0;
    QString s;
    EXPECT_EQ(RegReadBool(kKey, QStringLiteral("Maximized"), b, false), xxresOK);
    EXPECT_TRUE(b);
    EXPECT_EQ(RegReadInteger(kKey, QStringLiteral("ColorBackground"), i, 0), xxresOK);
    EXPECT_EQ(i, 8421504);
    EXPECT_EQ(RegReadInteger(kKey, QStringLiteral("Neg"), i, 0), xxresOK);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(RegReadString(kKey, QStringLiteral("Text"), s, QString()), xxresOK);
    EXPECT_EQ(s, text);
}

TEST_F(IniRegistryTest, KeysAndNamesMatchWithoutRegardToCase)
{
    ASSERT_EQ(RegWriteString(QStringLiteral("Software\\KYP\\Vellumio\\SizeAndPos"), QStringLiteral("VL20W001"),
                  QStringLiteral("-")),
        xxresOK);
    ASSERT_EQ(
        RegWriteInteger(QStringLiteral("software\\kyp\\VELLUMIO\\Default"), QStringLiteral("zoompercentage"), 300),
        xxresOK);
    ASSERT_EQ(RegWriteInteger(kKey, QStringLiteral("ZoomPercentage"), 310), xxresOK);
    int i = 0;
    EXPECT_EQ(
        RegReadInteger(QStringLiteral("SOFTWARE\\kyp\\vellumio\\default"), QStringLiteral("ZOOMPERCENTAGE"), i, 0),
        xxresOK);
    EXPECT_EQ(i, 310);
    ASSERT_EQ(RegFlush(), xxresOK);
    QSettings raw(path, QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("Software/KYP"));
    EXPECT_EQ(raw.childGroups(), QStringList({ QStringLiteral("Vellumio") }));
    raw.endGroup();
    EXPECT_EQ(raw.value(QStringLiteral("Software/KYP/Vellumio/Default/zoompercentage")).toInt(), 310);

    ASSERT_EQ(RegDeleteValue(kKey, QStringLiteral("ZOOMPERCENTAGE")), xxresOK);
    EXPECT_EQ(RegReadInteger(kKey, QStringLiteral("ZoomPercentage"), i, 7), xxresOK);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(RegDeleteValue(kKey, QStringLiteral("Absent")), xxresOK);
}

TEST_F(IniRegistryTest, AStoredTextWhereANumberIsExpectedIsAnError)
{
    ASSERT_EQ(RegWriteString(kKey, QStringLiteral("ZoomPercentage"), QStringLiteral("grand")), xxresOK);
    int i = 42;
    bool b = false;
    QString error;
    EXPECT_EQ(RegReadInteger(kKey, QStringLiteral("ZoomPercentage"), i, 250, &error), xxresERROR);
    EXPECT_EQ(i, 42);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(RegReadBool(kKey, QStringLiteral("ZoomPercentage"), b, true), xxresERROR);
    EXPECT_FALSE(b);
    ASSERT_EQ(RegWriteString(kKey, QStringLiteral("Flag"), QStringLiteral("true")), xxresOK);
    EXPECT_EQ(RegReadBool(kKey, QStringLiteral("Flag"), b, false), xxresOK);
    EXPECT_TRUE(b);
}

TEST_F(IniRegistryTest, AFileThatCannotBeWrittenGivesKO)
{
    // A folder where the file should be: the key cannot be opened for writing.
    ASSERT_TRUE(QDir().mkpath(path));
    RegSetBackend(xxrkCurrentUser, SettingsRegistryBackend::iniFile(path));
    QString error;
    EXPECT_EQ(RegWriteInteger(kKey, QStringLiteral("ZoomPercentage"), 1, &error), xxresKO);
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_EQ(RegWriteInteger(kKey, QStringLiteral("ZoomPercentage"), 2, &error), xxresOK);
}

TEST_F(IniRegistryTest, WritesReachTheFileAtTheFlushAndAFailedFlushGivesKO)
{
    ASSERT_EQ(RegWriteInteger(kKey, QStringLiteral("ZoomPercentage"), 120), xxresOK);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(RegFlush(), xxresOK);
    EXPECT_EQ(QSettings(path, QSettings::IniFormat)
                  .value(QStringLiteral("Software/KYP/vellumio/Default/ZoomPercentage"))
                  .toInt(),
        120);

    // The folder of the file turns into a file: the next flush cannot store the value.
    ASSERT_EQ(RegWriteInteger(kKey, QStringLiteral("ZoomPercentage"), 130), xxresOK);
    const QString folder = dir.path() + QStringLiteral("/KYP");
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_EQ(RegFlush(&error), xxresKO);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(RegWriteInteger(kKey, QStringLiteral("ZoomPercentage"), 140), xxresKO);
}

TEST(RegistryRoutines, UnreadableKeysGiveKOAndFailuresGiveERROR)
{
    auto owned = std::make_unique<MemoryRegistry>();
    MemoryRegistry *mem = owned.get();
    RegSetBackend(xxrkCurrentUser, std::move(owned));
    mem->set(kKey, QStringLiteral("ZoomPercentage"), 99);
    mem->unreadable << MemoryRegistry::norm(kKey);

    int i = 5;
    QString s = QStringLiteral("avant");
    EXPECT_EQ(RegReadInteger(kKey, QStringLiteral("ZoomPercentage"), i, 250), xxresKO);
    EXPECT_EQ(i, 5); // nothing assigned
    EXPECT_EQ(RegReadString(kKey, QStringLiteral("Name"), s, QStringLiteral("x")), xxresKO);
    EXPECT_EQ(s, QStringLiteral("avant"));
    EXPECT_EQ(RegKeyExists(kKey), xxresKO);

    mem->unreadable.clear();
    mem->unwritable << MemoryRegistry::norm(kKey);
    EXPECT_EQ(RegWriteInteger(kKey, QStringLiteral("ZoomPercentage"), 1), xxresKO);

    mem->throwing << MemoryRegistry::norm(kKey);
    QString error;
    EXPECT_EQ(RegReadInteger(kKey, QStringLiteral("ZoomPercentage"), i, 250, &error), xxresERROR);
    EXPECT_EQ(error, QStringLiteral("registre en panne"));
    EXPECT_EQ(RegWriteBool(kKey, QStringLiteral("Maximized"), true), xxresERROR);
    EXPECT_EQ(RegKeyExists(kKey), xxresERROR);
    EXPECT_EQ(i, 5);
    RegSetBackend(xxrkCurrentUser, nullptr);
}

TEST(RegistryRoutines, TheDefaultStoreIsTheUserIniFile)
{
    EXPECT_EQ(SettingsRegistryBackend::currentUserIniPath(),
        QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/KYP/registry.ini"));
    EXPECT_EQ(RegJoinKey(QStringLiteral("Software\\KYP\\vellumio\\"), QStringLiteral("Default")),
        QStringLiteral("Software\\KYP\\vellumio\\Default"));
    EXPECT_EQ(
        RegJoinKey(QStringLiteral("Software\\KYP"), QStringLiteral("\\Fax")), QStringLiteral("Software\\KYP\\Fax"));
}

} // namespace
