/*
 * Exercises the registry routines against two stores: an ini file in a temporary folder and a
 * registry in memory that fails on demand. RegSetBackend installs a store that lives outside the
 * test objects, so the fixture and the in-memory test both end by passing null. Values are written
 * through the routines and read back through them, or straight from the file with QSettings after
 * a flush. A routine answers with a value or with a failure made of a kind and a detail text, and
 * the helpers turn either into a readable assertion message.
 */
#include "core/settings/registry.h"

#include "core/settings/memory_registry.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

// Ends with a backslash on purpose of the checks: lookups ignore it, so the key is also found as
// "SOFTWARE\kyp\vellumio\default", while failure texts quote the key just as it was passed.
const QString kKey = QStringLiteral("Software\\KYP\\vellumio\\Default\\");

std::string describe(const Failure &f)
{
    return std::string(failureKindName(f.kind)) + " \"" + f.detail.toStdString() + '"';
}

// The read succeeded with `expected`.
template <typename T>::testing::AssertionResult gives(const Result<T> &read, const T &expected)
{
    if (!read.ok())
        return ::testing::AssertionFailure() << describe(read.failure());
    if (read.value() != expected) {
        // QString cannot be streamed into the message, so the plain form would not compile for it;
        // if constexpr discards the branch that does not fit T.
        if constexpr (std::is_same_v<T, QString>)
            return ::testing::AssertionFailure() << '"' << read.value().toStdString() << '"';
        else
            return ::testing::AssertionFailure() << read.value();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult done(const Outcome &outcome)
{
    if (!outcome.ok())
        return ::testing::AssertionFailure() << describe(outcome.failure());
    return ::testing::AssertionSuccess();
}

// The routine failed with this kind and detail.
template <typename R>::testing::AssertionResult failsWith(const R &r, FailureKind kind, const QString &detail)
{
    if (r.ok())
        return ::testing::AssertionFailure() << "succeeded";
    // Serves both Result and Outcome, which share ok(), kind() and detail(). The detail is
    // compared whole, so a reworded text fails here as well.
    if (r.kind() != kind || r.detail() != detail)
        return ::testing::AssertionFailure() << describe(r.failure());
    return ::testing::AssertionSuccess();
}

// Gives each test an ini file of its own in a new temporary folder. TearDown runs before the
// members are destroyed, so the store is replaced before QTemporaryDir removes the folder.
class IniRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Nothing here creates the KYP folder: the store has to do so when it first saves the
        // file.
        path = dir.path() + QStringLiteral("/KYP/registry.ini");
        RegSetBackend(xxrkCurrentUser, SettingsRegistryBackend::iniFile(path));
        // The routines take no root as an argument; this selects the one whose store was just set.
        RegSetRootKey(xxrkCurrentUser);
    }
    void TearDown() override { RegSetBackend(xxrkCurrentUser, nullptr); }

    QTemporaryDir dir;
    QString path;
};

TEST_F(IniRegistryTest, MissingKeysAndValuesGiveTheDefaults)
{
    EXPECT_TRUE(gives(RegReadBool(kKey, QStringLiteral("ShowHelpBalloons"), true), true));
    EXPECT_TRUE(gives(RegReadInteger(kKey, QStringLiteral("ZoomPercentage"), 250), 250));
    EXPECT_TRUE(gives(RegReadString(kKey, QStringLiteral("Name"), QStringLiteral("Vellumio_Save_")),
        QStringLiteral("Vellumio_Save_")));
    EXPECT_TRUE(gives(RegKeyExists(kKey), false));
    EXPECT_FALSE(QFile::exists(path)); // reading writes nothing

    // One stored value is enough for the key to exist, even before a flush. The value asked for
    // next is still absent, and its default is now 251 instead of 250, so an answer remembered
    // from the first read would show.
    ASSERT_TRUE(done(RegWriteInteger(kKey, QStringLiteral("Other"), 1)));
    EXPECT_TRUE(gives(RegKeyExists(kKey), true));
    EXPECT_TRUE(gives(RegReadInteger(kKey, QStringLiteral("ZoomPercentage"), 251), 251));
}

TEST_F(IniRegistryTest, WritesKeepTheirTypesAndTheGroupsMirrorTheKeyPath)
{
    // Comma, quotes, equals sign and semicolon can all have a meaning in an ini file, and é is not
    // ASCII, so this text comes back whole only if it is escaped on writing and restored on
    // reading.
    const QString text = QStringLiteral("Dossier, \"é\" = ; 1");
    ASSERT_TRUE(done(RegWriteBool(kKey, QStringLiteral("Maximized"), true)));
    ASSERT_TRUE(done(RegWriteInteger(kKey, QStringLiteral("ColorBackground"), 8421504)));
    ASSERT_TRUE(done(RegWriteInteger(kKey, QStringLiteral("Neg"), -1)));
    ASSERT_TRUE(done(RegWriteString(kKey, QStringLiteral("Text"), text)));
    ASSERT_TRUE(done(RegWriteString(QStringLiteral("Software\\KYP\\kydwtwain\\Scan Maître 3000"),
        QStringLiteral("NoCancelUser"), QStringLiteral("x"))));

    // A fresh reader of the file sees the same values, under groups that follow the key path.
    ASSERT_TRUE(done(RegFlush()));
    QSettings raw(path, QSettings::IniFormat);
    // A boolean is stored as the number 1, not as the word "true" that QSettings writes for a
    // bool.
    EXPECT_EQ(raw.value(QStringLiteral("Software/KYP/vellumio/Default/Maximized")).toString(), QStringLiteral("1"));
    EXPECT_EQ(raw.value(QStringLiteral("Software/KYP/vellumio/Default/ColorBackground")).toInt(), 8421504);
    EXPECT_EQ(raw.value(QStringLiteral("Software/KYP/vellumio/Default/Text")).toString(), text);
    raw.beginGroup(QStringLiteral("Software/KYP/kydwtwain"));
    // The space and the î belong to the key name and must come back unchanged in the group name.
    EXPECT_EQ(raw.childGroups(), QStringList({ QStringLiteral("Scan Maître 3000") }));
    raw.endGroup();

    // A second store on the same path, so that nothing held by the first store object can answer.
    // Neg checks that the sign survives.
    RegSetBackend(xxrkCurrentUser, SettingsRegistryBackend::iniFile(path));
    EXPECT_TRUE(gives(RegReadBool(kKey, QStringLiteral("Maximized"), false), true));
    EXPECT_TRUE(gives(RegReadInteger(kKey, QStringLiteral("ColorBackground"), 0), 8421504));
    EXPECT_TRUE(gives(RegReadInteger(kKey, QStringLiteral("Neg"), 0), -1));
    EXPECT_TRUE(gives(RegReadString(kKey, QStringLiteral("Text"), QString()), text));
}

TEST_F(IniRegistryTest, KeysAndNamesMatchWithoutRegardToCase)
{
    // The first spelling written wins: this creates the group "Vellumio", and the later "VELLUMIO"
    // and "vellumio" must land in it instead of adding groups beside it.
    ASSERT_TRUE(done(RegWriteString(
        QStringLiteral("Software\\KYP\\Vellumio\\SizeAndPos"), QStringLiteral("VL20W001"), QStringLiteral("-"))));
    ASSERT_TRUE(done(
        RegWriteInteger(QStringLiteral("software\\kyp\\VELLUMIO\\Default"), QStringLiteral("zoompercentage"), 300)));
    // Overwrites the 300 stored under another spelling. The entry keeps the name of its first
    // write, so the file holds 310 under "zoompercentage".
    ASSERT_TRUE(done(RegWriteInteger(kKey, QStringLiteral("ZoomPercentage"), 310)));
    EXPECT_TRUE(gives(
        RegReadInteger(QStringLiteral("SOFTWARE\\kyp\\vellumio\\default"), QStringLiteral("ZOOMPERCENTAGE"), 0), 310));
    ASSERT_TRUE(done(RegFlush()));
    QSettings raw(path, QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("Software/KYP"));
    EXPECT_EQ(raw.childGroups(), QStringList({ QStringLiteral("Vellumio") }));
    raw.endGroup();
    EXPECT_EQ(raw.value(QStringLiteral("Software/KYP/Vellumio/Default/zoompercentage")).toInt(), 310);

    // Deletion ignores case too, so the next read falls back to its default 7. Deleting a value
    // that does not exist counts as success.
    ASSERT_TRUE(done(RegDeleteValue(kKey, QStringLiteral("ZOOMPERCENTAGE"))));
    EXPECT_TRUE(gives(RegReadInteger(kKey, QStringLiteral("ZoomPercentage"), 7), 7));
    EXPECT_TRUE(done(RegDeleteValue(kKey, QStringLiteral("Absent"))));
}

TEST_F(IniRegistryTest, AStoredTextWhereANumberIsExpectedIsDamaged)
{
    // A value that is present but cannot be read as a number must not pass for a missing one: the
    // caller gets Damaged and not the default 250.
    ASSERT_TRUE(done(RegWriteString(kKey, QStringLiteral("ZoomPercentage"), QStringLiteral("grand"))));
    const QString wrongType
        = QStringLiteral("Type de donnée incorrect pour la valeur \"ZoomPercentage\" de la clé \"%1\"").arg(kKey);
    EXPECT_TRUE(
        failsWith(RegReadInteger(kKey, QStringLiteral("ZoomPercentage"), 250), FailureKind::Damaged, wrongType));
    EXPECT_TRUE(failsWith(RegReadBool(kKey, QStringLiteral("ZoomPercentage"), true), FailureKind::Damaged, wrongType));
    // A text is a text, and booleans also read "true" and "false".
    EXPECT_TRUE(gives(RegReadString(kKey, QStringLiteral("ZoomPercentage"), QString()), QStringLiteral("grand")));
    ASSERT_TRUE(done(RegWriteString(kKey, QStringLiteral("Flag"), QStringLiteral("true"))));
    EXPECT_TRUE(gives(RegReadBool(kKey, QStringLiteral("Flag"), false), true));
}

TEST_F(IniRegistryTest, AFileThatCannotBeWrittenRefusesTheWrites)
{
    // A folder where the file should be: the key cannot be opened for writing.
    ASSERT_TRUE(QDir().mkpath(path));
    // Installed again after the folder has taken the file's place, so that the store starts out
    // with the unusable path.
    RegSetBackend(xxrkCurrentUser, SettingsRegistryBackend::iniFile(path));
    const QString refused = QStringLiteral("Impossible d'écrire dans \"%1\"").arg(path);
    EXPECT_TRUE(
        failsWith(RegWriteInteger(kKey, QStringLiteral("ZoomPercentage"), 1), FailureKind::AccessDenied, refused));
    // The same store accepts the write once the folder is gone, so a refusal is not remembered.
    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_TRUE(done(RegWriteInteger(kKey, QStringLiteral("ZoomPercentage"), 2)));
}

TEST_F(IniRegistryTest, WritesReachTheFileAtTheFlushAndAFailedFlushSaysSo)
{
    ASSERT_TRUE(done(RegWriteInteger(kKey, QStringLiteral("ZoomPercentage"), 120)));
    // A write stays in memory until RegFlush; a value that has not been flushed is not on disk
    // yet.
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(done(RegFlush()));
    EXPECT_EQ(QSettings(path, QSettings::IniFormat)
                  .value(QStringLiteral("Software/KYP/vellumio/Default/ZoomPercentage"))
                  .toInt(),
        120);

    // The folder of the file turns into a file: the next flush cannot store the value.
    ASSERT_TRUE(done(RegWriteInteger(kKey, QStringLiteral("ZoomPercentage"), 130)));
    const QString folder = dir.path() + QStringLiteral("/KYP");
    // With a plain file named KYP in the folder's place, registry.ini cannot be created there.
    // This does not depend on the permissions of the user who runs the tests.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString refused = QStringLiteral("Impossible d'écrire dans \"%1\"").arg(path);
    // The value 130 was accepted while the folder was still there, so the trouble shows only at
    // the flush, as WriteFailed. The next write finds the path blocked at once and gives
    // AccessDenied with the same text.
    EXPECT_TRUE(failsWith(RegFlush(), FailureKind::WriteFailed, refused));
    EXPECT_TRUE(
        failsWith(RegWriteInteger(kKey, QStringLiteral("ZoomPercentage"), 140), FailureKind::AccessDenied, refused));
}

// Each failure of the storage, through every routine it reaches.
TEST(RegistryRoutines, FailuresGiveTheirKindAndDetail)
{
    // RegSetBackend takes ownership, so a plain pointer is kept to change the store between the
    // checks. It must not be used after the store is replaced on the last line.
    auto owned = std::make_unique<MemoryRegistry>();
    MemoryRegistry *mem = owned.get();
    RegSetBackend(xxrkCurrentUser, std::move(owned));
    const QString zoom = QStringLiteral("ZoomPercentage");
    // Goes straight into the map, past the routines. Paths are held in the form norm gives,
    // "software\kyp\vellumio\default", and the fault sets below need that form too: kKey itself
    // would match nothing.
    mem->set(kKey, zoom, 99);

    // A key that cannot be opened for reading.
    mem->unreadable << MemoryRegistry::norm(kKey);
    const QString unreadable = QStringLiteral("La clé \"%1\" ne peut être ouverte en lecture").arg(kKey);
    // readValue of the memory store does not look at unreadable, only keyState does, so these
    // failures show that the read routines ask for the state of the key first. "Name" was never
    // stored, and yet the failure wins over its default.
    EXPECT_TRUE(failsWith(RegReadInteger(kKey, zoom, 250), FailureKind::AccessDenied, unreadable));
    EXPECT_TRUE(failsWith(RegReadBool(kKey, zoom, true), FailureKind::AccessDenied, unreadable));
    EXPECT_TRUE(
        failsWith(RegReadString(kKey, QStringLiteral("Name"), QString()), FailureKind::AccessDenied, unreadable));
    EXPECT_TRUE(failsWith(RegKeyExists(kKey), FailureKind::AccessDenied, unreadable));
    mem->unreadable.clear();
    EXPECT_TRUE(gives(RegReadInteger(kKey, zoom, 250), 99));

    // A value of the wrong type (the stored text of the ini tests, here a list).
    mem->set(kKey, QStringLiteral("List"), QVariantList { 1, 2 });
    EXPECT_TRUE(failsWith(RegReadInteger(kKey, QStringLiteral("List"), 0), FailureKind::Damaged,
        QStringLiteral("Type de donnée incorrect pour la valeur \"List\" de la clé \"%1\"").arg(kKey)));

    // A key that cannot be opened for writing: nothing changes.
    mem->unwritable << MemoryRegistry::norm(kKey);
    const QString refused = QStringLiteral("accès refusé");
    EXPECT_TRUE(failsWith(RegWriteInteger(kKey, zoom, 1), FailureKind::AccessDenied, refused));
    EXPECT_TRUE(failsWith(RegWriteBool(kKey, zoom, false), FailureKind::AccessDenied, refused));
    EXPECT_TRUE(failsWith(RegWriteString(kKey, zoom, QStringLiteral("x")), FailureKind::AccessDenied, refused));
    EXPECT_TRUE(failsWith(RegDeleteValue(kKey, zoom), FailureKind::AccessDenied, refused));
    // Still 99 after three refused writes and a refused delete, because the store returns its
    // failure before it touches the map.
    EXPECT_TRUE(gives(RegReadInteger(kKey, zoom, 250), 99));
    mem->unwritable.clear();

    // A storage that throws.
    mem->throwing << MemoryRegistry::norm(kKey);
    const QString thrown = QStringLiteral("registre en panne");
    // Exceptions must not leave the routines: a std::exception becomes Internal with its what() as
    // the detail. For the reads it is thrown by keyState, as readValue never calls fault.
    EXPECT_TRUE(failsWith(RegReadInteger(kKey, zoom, 250), FailureKind::Internal, thrown));
    EXPECT_TRUE(failsWith(RegReadString(kKey, zoom, QString()), FailureKind::Internal, thrown));
    EXPECT_TRUE(failsWith(RegWriteBool(kKey, zoom, true), FailureKind::Internal, thrown));
    EXPECT_TRUE(failsWith(RegKeyExists(kKey), FailureKind::Internal, thrown));
    EXPECT_TRUE(failsWith(RegDeleteValue(kKey, zoom), FailureKind::Internal, thrown));
    mem->throwing.clear();
    EXPECT_TRUE(done(RegFlush()));
    // flush now throws an int, which a handler for std::exception does not catch. There is no
    // message to quote, so the routine gives a fixed text.
    mem->flushThrows = true;
    EXPECT_TRUE(failsWith(RegFlush(), FailureKind::Internal, QStringLiteral("Erreur inconnue du registre")));
    // Later tests in the same program must not inherit a store whose flush throws.
    RegSetBackend(xxrkCurrentUser, nullptr);
}

TEST(RegistryRoutines, TheDefaultStoreIsTheUserIniFile)
{
    // The expected path has no fallback, so XDG_CONFIG_HOME has to be set for the run; without it
    // the text would shrink to "/KYP/registry.ini".
    EXPECT_EQ(SettingsRegistryBackend::currentUserIniPath(),
        QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/KYP/registry.ini"));
    // The parts are joined by a single backslash, whether the first one ends with it or the second
    // one starts with it.
    EXPECT_EQ(RegJoinKey(QStringLiteral("Software\\KYP\\vellumio\\"), QStringLiteral("Default")),
        QStringLiteral("Software\\KYP\\vellumio\\Default"));
    EXPECT_EQ(
        RegJoinKey(QStringLiteral("Software\\KYP"), QStringLiteral("\\Fax")), QStringLiteral("Software\\KYP\\Fax"));
}

} // namespace
