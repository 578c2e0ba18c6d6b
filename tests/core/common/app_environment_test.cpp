/*
 * Checks the application environment object: its folders, general log, temporary files, address
 * and session records, and the single registered instance. The fixture points the cache folder at
 * a temporary directory and installs a fixed clock and a fake system probe before a test creates
 * an AppEnvironment, because the constructor already uses them to name the log and write its first
 * records. Destroying the object deletes the temporary files and writes the closing record, so
 * several tests create it in an inner block and read the log file afterwards. One test uses the
 * real SystemProbe and environment variables instead.
 */
#include "app_version.h"
#include "core/common/app_environment.h"
#include "core/common/clock.h"
#include "core/common/progress_gauge.h"
#include "core/common/system_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Answers from its fields instead of asking the machine. A result field other than xxresOK makes
// the matching query fail, and the boolean beside it is then ignored.
class FixedProbe : public SystemProbe
{
public:
    QStringList addresses;
    TxxResult remoteResult = xxresOK;
    bool remote = false;
    TxxResult rdpResult = xxresOK;
    bool rdp = false;

    QStringList IPv4Addresses() const override { return addresses; }
    Result<bool> RemoteSession() const override
    {
        if (remoteResult != xxresOK)
            return fail(FailureKind::AccessDenied, QStringLiteral("accès refusé"));
        return remote;
    }
    Result<bool> RDPSession() const override
    {
        if (rdpResult != xxresOK)
            return fail(FailureKind::Unavailable);
        return rdp;
    }
};

// Entry texts of a general log, without their markers and stamps; the marker is kept apart.
QStringList entries(const QStringList &log, QStringList *markers = nullptr)
{
    QStringList out;
    // The first five lines are the heading: path, title, one more line, version and a blank.
    for (qsizetype i = 5; i < log.size(); ++i) {
        out << log[i].section(QStringLiteral(" : "), 1);
        // The first three characters are the marker: blank for information, " ! " for a warning, "
        // X " for an error.
        if (markers)
            *markers << log[i].left(3);
    }
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so the content checks fail instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class GeneralTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be set before an AppEnvironment exists, since its temporary folder is placed
        // under this path.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        // Both the log's file name and its stamps come from this instant, down to the 250
        // milliseconds, which lets the tests compare them literally.
        clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(14, 30, 0, 250)));
        setAppClock(clock);
        probe = std::make_shared<FixedProbe>();
        probe->addresses = { QStringLiteral("127.0.0.1") };
        AppEnvironment::SetSystemProbe(probe);
    }
    // The clock and probe are global, so they are reset to keep one test's values out of the next.
    // Objects local to a test body are already destroyed by now, and their closing records still
    // used the fixed clock.
    void TearDown() override
    {
        AppEnvironment::SetSystemProbe(nullptr);
        setAppClock(nullptr);
    }

    QTemporaryDir cache;
    std::shared_ptr<FixedClock> clock;
    std::shared_ptr<FixedProbe> probe;
};

TEST_F(GeneralTest, FoldersNamesAndTheOpeningAndClosingRecords)
{
    // Declared outside the block because the log is read once more after the object is gone.
    QString logPath;
    {
        AppEnvironment g;
        EXPECT_EQ(appEnvironment(), &g);
        EXPECT_EQ(g.TempDir(), cache.path() + QStringLiteral("/vellumio/temp/"));
        EXPECT_EQ(g.LogDir(), g.TempDir() + QLatin1Char('~') + g.AppName() + QLatin1Char('/'));
        EXPECT_TRUE(QFileInfo(g.LogDir()).isDir());
        EXPECT_EQ(g.AppName(), QStringLiteral("core_common_test"));
        EXPECT_TRUE(g.AppDir().endsWith(QLatin1Char('/')));
        EXPECT_EQ(g.AppOriginalVersion(), QStringLiteral(VL_APP_VERSION));
        EXPECT_EQ(g.TempFilenamePrefixe(), QStringLiteral("~XX"));
        EXPECT_FALSE(g.IsSecondInstance());
        EXPECT_TRUE(g.TempDirError().isEmpty());
        EXPECT_EQ(g.MyGauge()->BusyColor(), clBlue);
        g.SetGaugeColor(clRed);
        EXPECT_EQ(g.MyGauge()->BusyColor(), clRed);

        // The stamp is year to milliseconds without separators: 14/12/2026 14:30:00.250 gives
        // 20261214143000250.
        logPath = g.LogDir() + QStringLiteral("general_20261214143000250.log");
        EXPECT_EQ(g.GeneralLogsFilename(), logPath);
        const QStringList &log = *g.MyGeneralLogs();
        // Stops the test before the indexing below could run past the end of the list.
        ASSERT_GE(log.size(), 6);
        EXPECT_EQ(log[0], logPath);
        EXPECT_EQ(log[1], QStringLiteral("Traces générales"));
        EXPECT_EQ(log[3], QStringLiteral("Version " VL_APP_VERSION " (64-bit)"));
        EXPECT_EQ(log[4], QString());
        EXPECT_EQ(log[5], QStringLiteral("   lun. 14/12/2026 14:30:00:250 : Ouverture des traces générales"));
        EXPECT_EQ(entries(log),
            QStringList({ QStringLiteral("Ouverture des traces générales"),
                QStringLiteral("Le poste de travail a 1 adresse IP v4"), QStringLiteral("IP locale : 127.0.0.1"),
                QStringLiteral("Session locale") }));
        // The file is complete after every entry.
        EXPECT_TRUE(readAll(logPath).endsWith("Session locale\r\n"));
        // The first argument is the status of the entry and selects its marker, here " X "; the
        // call itself still returns xxresOK.
        EXPECT_EQ(g.AddGeneralLog(xxresERROR, QStringLiteral("panne")), xxresOK);
        EXPECT_TRUE(readAll(logPath).endsWith(" : panne\r\n"));
        EXPECT_TRUE(readAll(logPath).contains("\r\n X lun. 14/12/2026"));
        // The closing record is written when the block ends, so it is stamped 255 while the file
        // name keeps 250.
        clock->advanceMs(5);
    }
    EXPECT_EQ(appEnvironment(), nullptr);
    EXPECT_TRUE(readAll(logPath).endsWith("   lun. 14/12/2026 14:30:00:255 : Fermeture des traces générales\r\n"));
}

struct AddressCase {
    QStringList addresses;
    // Expected entries between the opening record and the session record; markers holds one marker
    // for each, in the same order.
    QStringList records;
    QStringList markers;
    QString local;
};

// GeneralTest already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class GeneralAddressTest : public GeneralTest, public ::testing::WithParamInterface<AddressCase>
{
};

TEST_P(GeneralAddressTest, RecordsTheAddressesAndPicksTheLocalOne)
{
    // The addresses are read during construction, so they must be set before the next line.
    probe->addresses = GetParam().addresses;
    AppEnvironment g;
    QStringList markers;
    QStringList got = entries(*g.MyGeneralLogs(), &markers);
    ASSERT_EQ(got.size(), markers.size());
    // Keep the address records only: between the opening record and the session record.
    got = got.mid(1, got.size() - 2);
    markers = markers.mid(1, markers.size() - 2);
    EXPECT_EQ(got, GetParam().records);
    EXPECT_EQ(markers, GetParam().markers);
    EXPECT_EQ(g.LocalIPAddress(), GetParam().local);
    EXPECT_EQ(g.ListIPAddresses(), GetParam().addresses);
}

INSTANTIATE_TEST_SUITE_P(Addresses, GeneralAddressTest,
    ::testing::Values(AddressCase { {}, { QStringLiteral("Le poste de travail n'a pas d'adresse IP v4") },
                          { QStringLiteral(" ! ") }, {} },
        AddressCase { { QStringLiteral("10.1.2.3") },
            { QStringLiteral("Le poste de travail a 1 adresse IP v4"), QStringLiteral("IP locale : 10.1.2.3") },
            { QStringLiteral("   "), QStringLiteral("   ") }, QStringLiteral("10.1.2.3") },
        AddressCase { { QStringLiteral("10.0.0.5"), QStringLiteral("127.0.0.1") },
            { QStringLiteral("Le poste de travail a 2 adresses IP v4"), QStringLiteral("L'adresse IP v4 a été forcée."),
                QStringLiteral("IP locale : 127.0.0.1") },
            { QStringLiteral("   "), QStringLiteral(" ! "), QStringLiteral("   ") }, QStringLiteral("127.0.0.1") },
        AddressCase { { QStringLiteral("127.0.0.1"), QStringLiteral("192.168.1.20"), QStringLiteral("192.168.7.1") },
            { QStringLiteral("Le poste de travail a 3 adresses IP v4"), QStringLiteral("IP locale : 192.168.1.20") },
            { QStringLiteral("   "), QStringLiteral("   ") }, QStringLiteral("192.168.1.20") }));

struct SessionCase {
    // The first four fields set up the probe; the others are the records, markers and flags
    // expected from it.
    TxxResult remoteResult;
    bool remote;
    TxxResult rdpResult;
    bool rdp;
    QStringList records;
    QStringList markers;
    bool isRemote;
    bool isRdp;
};

class GeneralSessionTest : public GeneralTest, public ::testing::WithParamInterface<SessionCase>
{
};

TEST_P(GeneralSessionTest, RecordsTheSessionKind)
{
    const SessionCase &c = GetParam();
    probe->remoteResult = c.remoteResult;
    probe->remote = c.remote;
    probe->rdpResult = c.rdpResult;
    probe->rdp = c.rdp;
    AppEnvironment g;
    QStringList markers;
    const QStringList got = entries(*g.MyGeneralLogs(), &markers);
    // The fixture's single address gives three entries before the session: the opening, the
    // address count and the local address. The session records therefore start at index 3.
    EXPECT_EQ(got.mid(3), c.records);
    EXPECT_EQ(markers.mid(3), c.markers);
    EXPECT_EQ(g.IsRemoteSession(), c.isRemote);
    EXPECT_EQ(g.IsRDPSession(), c.isRdp);
}

// The last two cases set the booleans to true behind a failing query, to show that a failure reads
// as false. A failed RDP query adds no record, while a failed session query logs an error and
// leaves out the RDP record.
INSTANTIATE_TEST_SUITE_P(Sessions, GeneralSessionTest,
    ::testing::Values(SessionCase { xxresOK, false, xxresOK, false, { QStringLiteral("Session locale") },
                          { QStringLiteral("   ") }, false, false },
        SessionCase { xxresOK, true, xxresOK, true,
            { QStringLiteral("Session distante"), QStringLiteral("   Session RDP") },
            { QStringLiteral(" ! "), QStringLiteral(" ! ") }, true, true },
        SessionCase { xxresOK, true, xxresOK, false,
            { QStringLiteral("Session distante"), QStringLiteral("   Session non RDP") },
            { QStringLiteral(" ! "), QStringLiteral("   ") }, true, false },
        SessionCase { xxresOK, true, xxresERROR, true, { QStringLiteral("Session distante") },
            { QStringLiteral(" ! ") }, true, false },
        SessionCase { xxresERROR, true, xxresOK, true,
            { QStringLiteral("Échec de contrôle de la session locale : \"accès refusé\"") }, { QStringLiteral(" X ") },
            false, false }));

TEST(SystemProbe, ReadsTheSessionKindFromTheEnvironment)
{
    const SystemProbe probe;
    // Cleared first because the tests may themselves be run from a remote session.
    const char *vars[] = { "SSH_CONNECTION", "SSH_CLIENT", "XRDP_SESSION" };
    for (const char *v : vars)
        qunsetenv(v);
    const Result<bool> local = probe.RemoteSession();
    ASSERT_TRUE(local.ok());
    EXPECT_FALSE(*local);
    const Result<bool> notRdp = probe.RDPSession();
    ASSERT_TRUE(notRdp.ok());
    EXPECT_FALSE(*notRdp);
    // One variable at a time is set, and cleared again at the end of the pass, so each is shown to
    // be enough to make the session remote; XRDP_SESSION alone also makes it RDP. The same probe
    // object sees every change, so the environment is read at each call.
    for (const char *v : vars) {
        qputenv(v, "1");
        const Result<bool> remote = probe.RemoteSession();
        ASSERT_TRUE(remote.ok()) << v;
        EXPECT_TRUE(*remote) << v;
        const Result<bool> rdp = probe.RDPSession();
        ASSERT_TRUE(rdp.ok()) << v;
        EXPECT_EQ(*rdp, QByteArray(v) == "XRDP_SESSION") << v;
        qunsetenv(v);
    }
    const QStringList addresses = probe.IPv4Addresses();
    EXPECT_TRUE(addresses.contains(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(addresses.contains(QStringLiteral("0.0.0.0")));
}

TEST_F(GeneralTest, TemporaryFilesAreDistinctRegisteredAndDeletedNewestFirst)
{
    QString a, b, c, logPath;
    {
        AppEnvironment g;
        logPath = g.GeneralLogsFilename();
        // An empty prefix falls back to "~XX". The second name gets number 000001 although no file
        // exists yet under the first, so names stay distinct before they are used.
        a = g.GetTempFilename(QString(), QStringLiteral(".PDF"));
        b = g.GetTempFilename(QString(), QStringLiteral(".PDF"));
        // The trailing space of the prefix is dropped, and numbering starts again at 000000
        // because no such name has been given out.
        c = g.GetTempFilename(QStringLiteral("scan "), QStringLiteral(".JPG"));
        EXPECT_EQ(a, g.TempDir() + QStringLiteral("~XX000000.PDF"));
        EXPECT_EQ(b, g.TempDir() + QStringLiteral("~XX000001.PDF"));
        EXPECT_EQ(c, g.TempDir() + QStringLiteral("scan000000.JPG"));
        EXPECT_FALSE(QFileInfo::exists(a));
        const QString outside = g.TempDir() + QStringLiteral("outside.txt");
        // A path made elsewhere can be registered too, and it joins the same list in order.
        g.AddTempFilename(outside);
        EXPECT_EQ(g.TempFilenames(), QStringList({ a, b, c, outside }));
        for (const QString &f : { a, b, outside }) {
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // A file that cannot be deleted: a non-empty folder under a registered name.
        ASSERT_TRUE(QDir().mkpath(c));
        // Declared after the environment object, so it is closed before that object's destructor
        // tries to delete the folder.
        QFile inner(c + QStringLiteral("/x"));
        ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_TRUE(QFileInfo::exists(c));
    const QByteArray text = readAll(logPath);
    // The failed deletion is logged with its path and does not prevent the removal of the two .PDF
    // files or the closing record.
    EXPECT_TRUE(text.contains((QStringLiteral(" X lun. 14/12/2026 14:30:00:250 : Échec de la suppression du fichier "
                                              "temporaire : \"")
        + c + QStringLiteral("\"\r\n"))
                                  .toUtf8()));
    EXPECT_TRUE(text.endsWith("Fermeture des traces générales\r\n"));
    QDir(c).removeRecursively();
}

TEST_F(GeneralTest, ASecondObjectIsRefusedAndTheFirstStaysRegistered)
{
    AppEnvironment first;
    {
        // Log names go down to the millisecond, so this gives the second object a different stamp
        // from the first.
        clock->advanceMs(1);
        AppEnvironment second;
        EXPECT_EQ(appEnvironment(), &first);
        EXPECT_TRUE(second.IsSecondInstance());
        EXPECT_FALSE(first.IsSecondInstance());
    }
    // Destroying the refused object must not clear the registration held by the first.
    EXPECT_EQ(appEnvironment(), &first);
}

TEST_F(GeneralTest, OldLogsArePurgedAtStart)
{
    QString logDir;
    {
        // This first object is created only so that the log folder exists, and is closed before
        // the old files are put in it.
        AppEnvironment g;
        logDir = g.LogDir();
    }
    const QDateTime now = clock->now();
    // ASSERT_TRUE leaves only the lambda when it fails, and requires it to return void.
    auto make = [&](const QString &name, int daysOld) {
        QFile f(logDir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Ages are counted back from the fixed clock, not from the real date, and the time can be
        // set only while the file is open.
        ASSERT_TRUE(f.setFileTime(now.addDays(-daysOld), QFileDevice::FileModificationTime));
    };
    // 91 and 89 days bracket the age limit: the first file must go and the second must stay.
    make(QStringLiteral("general_old.log"), 91);
    make(QStringLiteral("general_young.log"), 89);
    ASSERT_TRUE(QDir(logDir).mkdir(QStringLiteral("keep")));
    // Gives the next object's log a name of its own; its constructor then does the purge.
    clock->advanceMs(1000);
    AppEnvironment g;
    EXPECT_FALSE(QFileInfo::exists(logDir + QStringLiteral("general_old.log")));
    EXPECT_TRUE(QFileInfo::exists(logDir + QStringLiteral("general_young.log")));
    EXPECT_TRUE(QFileInfo(logDir + QStringLiteral("keep")).isDir());
    EXPECT_TRUE(QFileInfo::exists(g.GeneralLogsFilename()));
}

TEST_F(GeneralTest, ARefusedTemporaryFolderIsReportedAndNothingIsWritten)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir().mkpath(cache.path() + QStringLiteral("/vellumio")));
    // The temporary folder's place is taken by a link to another directory before the object is
    // created, which makes it refuse the folder.
    ASSERT_TRUE(QFile::link(elsewhere.path(), cache.path() + QStringLiteral("/vellumio/temp")));
    AppEnvironment g;
    EXPECT_TRUE(g.TempDir().isEmpty());
    EXPECT_TRUE(g.LogDir().isEmpty());
    EXPECT_FALSE(g.TempDirError().isEmpty());
    // Without a folder there is no name to give, and callers get an empty string rather than a
    // relative path.
    EXPECT_TRUE(g.GetTempFilename(QString(), QStringLiteral(".PDF")).isEmpty());
    // Logging still returns xxresOK, so callers need no special case when there is no log folder.
    EXPECT_EQ(g.AddGeneralLog(xxresOK, QStringLiteral("x")), xxresOK);
    // The directory behind the link is still empty, so nothing was written through it.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

} // namespace
