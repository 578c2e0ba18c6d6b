// Scans pages from SANE's test device in the real program, kills it (SIGKILL), starts it again
// and finds the pages offered and reopened, pixel for pixel, with their titles and order.

#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives an empty list when the file cannot be opened, so a missing file shows up in the callers'
// size checks. Empty parts are dropped, otherwise the final line break would add an extra entry.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The recovery index files of every run under the private data folder.
QStringList indexes()
{
    QStringList found;
    QDirIterator it(qEnvironmentVariable("XDG_DATA_HOME"), { QStringLiteral("index.json") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// One run of the program, from the constructor to the destructor. It is told what to do by a
// script of steps separated by semicolons, passed in its environment.
class ProgramRun
{
public:
    ProgramRun(const QString &saneDir, const QString &script)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Makes SANE read the configuration written by the test instead of the system's, so no
        // real scanner is involved.
        env.insert(QStringLiteral("SANE_CONFIG_DIR"), saneDir);
        env.insert(QStringLiteral("VELLUMIO_TEST_SCRIPT"), script);
        // Given from the start, so the program does not have to start itself again to obtain it.
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(VL_VELLUMIO_BINARY), {});
    }
    ~ProgramRun()
    {
        // A failed ASSERT leaves the test early; this keeps the program from outliving it.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

// Gives up as soon as the program ends instead of using the whole delay. The file is looked up
// once more afterwards, because the wait also succeeds when the program stopped without writing
// it.
bool waitForFile(const QString &path, QProcess &process, int ms)
{
    return QTest::qWaitFor([&] { return QFile::exists(path) || process.state() == QProcess::NotRunning; }, ms)
        && QFile::exists(path);
}

} // namespace

TEST(CrashRecovery, PagesScannedBeforeAKillAreOfferedAndReopenedIdentical)
{
    QTemporaryDir sane;
    QTemporaryDir work;
    {
        // Only the test backend is listed here. Both files are closed at the end of this block, so
        // their contents are on disk before the program starts.
        QFile dll(sane.filePath(QStringLiteral("dll.conf")));
        ASSERT_TRUE(dll.open(QIODevice::WriteOnly));
        dll.write("test\n");
        QFile conf(sane.filePath(QStringLiteral("test.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        // The scan area is an A4 sheet, 210 by 297 mm. At 50 dpi that makes pages of about 413 by
        // 585 dots, small enough to scan and compare quickly.
        conf.write("geometry_max 400.0\nbr_x 210.0\nbr_y 297.0\ntest-picture \"Color pattern\"\n");
    }
    {
        // The test device chosen, its feeder (ten pages) at 50 dpi, the source dialog shown.
        QSettings registry(
            qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/KYP/registry.ini"), QSettings::IniFormat);
        registry.setValue(QStringLiteral("Software/KYP/kydwtwain/NumScanner"), 0);
        registry.setValue(QStringLiteral("Software/KYP/kydwtwain/LibScanner"), QStringLiteral("frontend-tester"));
        const QString source = QStringLiteral("Software/KYP/kydwtwain/Noname frontend-tester/");
        registry.setValue(source + QStringLiteral("ScanSource"), 1);
        registry.setValue(source + QStringLiteral("ScanResolution"), 50);
        registry.setValue(source + QStringLiteral("ScanMode"), 2);
        // With this off, the start-up check opens no dialog that could get in the way of the
        // script.
        registry.setValue(QStringLiteral("Software/KYP/Vellumio/Default/CheckUpdates"), false);
        // Written out now, because another process is going to read the file.
        registry.sync();
    }
    const QString scanned = work.filePath(QStringLiteral("scanned"));
    {
        ProgramRun first(sane.path(), QStringLiteral("scan;dump=") + scanned);
        ASSERT_TRUE(waitForFile(scanned + QStringLiteral("/done"), first.process(), 150000))
            << "the first run did not scan and write its copies";
        // The recovery copies must exist before the kill, since nothing can be saved after it.
        ASSERT_EQ(indexes().size(), 1);
        first.process().kill(); // SIGKILL: no clean-up runs
        ASSERT_TRUE(first.process().waitForFinished(10000));
        // Confirms that the signal ended the program, and that it had not simply quit by itself.
        EXPECT_EQ(first.process().exitStatus(), QProcess::CrashExit);
    }
    const QStringList titles = readLines(scanned + QStringLiteral("/titles.txt"));
    ASSERT_EQ(titles.size(), 10);
    // The list counts from 0 and the documents from 1, so entry 9 is document 10.
    EXPECT_EQ(titles[0], QStringLiteral("(Document non enregistré n° 1)\t50"));
    EXPECT_EQ(titles[9], QStringLiteral("(Document non enregistré n° 10)\t50"));
    EXPECT_EQ(indexes().size(), 1) << "a killed run leaves its folder";

    // The next start offers them (answered Yes), then a new scan follows their numbers.
    const QString reopened = work.filePath(QStringLiteral("reopened"));
    {
        // This script has no scan step, so whatever is written to the second folder comes from the
        // recovery. The last step quits, which allows the normal exit checked below.
        ProgramRun second(sane.path(), QStringLiteral("answer=yes;dump=") + reopened + QStringLiteral(";quit"));
        ASSERT_TRUE(waitForFile(reopened + QStringLiteral("/done"), second.process(), 150000));
        ASSERT_TRUE(second.process().waitForFinished(60000));
        EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process().exitCode(), 0);
    }
    const QStringList questions = readLines(reopened + QStringLiteral("/questions.txt"));
    // One question covers the ten pages together, instead of one question per page.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("Récupérer les documents non enregistrés ?\t")));
    EXPECT_TRUE(questions[0].contains(QStringLiteral("10 documents non enregistrés ont été conservés")))
        << questions[0].toStdString();
    // Comparing the complete lists checks the order and the numbering along with the titles.
    EXPECT_EQ(readLines(reopened + QStringLiteral("/titles.txt")), titles);
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        const QImage before(QStringLiteral("%1/%2.png").arg(scanned).arg(i));
        const QImage after(QStringLiteral("%1/%2.png").arg(reopened).arg(i));
        // Two images that failed to load would compare as equal, so the first must be shown to
        // have loaded.
        ASSERT_FALSE(before.isNull());
        // Size and format are checked separately so that a failure tells what changed, not only
        // that something did.
        EXPECT_EQ(before.size(), after.size());
        EXPECT_EQ(before.format(), after.format());
        EXPECT_TRUE(before == after) << "page " << i << " changed";
    }
    // A normal end removes the copies, the reopened ones included.
    EXPECT_TRUE(indexes().isEmpty()) << indexes().join(u' ').toStdString();
}
