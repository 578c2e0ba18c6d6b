/*
 * Checks the text log from its entry markers to the bytes on disk. A log is a list of strings
 * whose first line is the path of its own file; adding puts a stamped line in memory, and saving
 * writes the whole list to that path. The fixture fixes the application clock, so times can be
 * compared exactly. CreateLogFile and CloseLogFile add the opening and closing entries around the
 * rest.
 */
#include "app_version.h"
#include "core/common/clock.h"
#include "core/common/log_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives empty bytes, so a missing log fails the comparison that
// follows.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Holds the clock at 14/12/2026 09:05:07:042 for each test and takes it out afterwards. The tests
// keep a pointer to it so that they can move the time on.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7, 42)));
        setAppClock(clock);
    }
    void TearDown() override { setAppClock(nullptr); }

    std::shared_ptr<FixedClock> clock;
    QTemporaryDir dir;
};

struct MarkerCase {
    // A plain number, so that a value outside the known results can be tried too.
    int kind;
    // 0 stands for no mark and is passed on as a null QChar.
    char16_t mark;
    const char *marker;
};

class LogMarkerTest : public ::testing::TestWithParam<MarkerCase>
{
};

TEST_P(LogMarkerTest, GivesTheThreeCharacterMarker)
{
    const MarkerCase c = GetParam();
    EXPECT_EQ(LogMarker(TxxResult(c.kind), c.mark ? QChar(c.mark) : QChar()), QString::fromLatin1(c.marker));
}

// The caller's mark shows only on a success: a refusal or an error keeps its own sign. The unknown
// result 7 is written like a plain success.
INSTANTIATE_TEST_SUITE_P(Kinds, LogMarkerTest,
    ::testing::Values(MarkerCase { xxresOK, 0, "   " }, MarkerCase { xxresOK, u'*', " * " },
        MarkerCase { xxresKO, 0, " ! " }, MarkerCase { xxresKO, u'*', " ! " }, MarkerCase { xxresERROR, 0, " X " },
        MarkerCase { 7, 0, "   " }));

TEST_F(LogTest, StampsAndDatesHaveTheirFixedFormats)
{
    const QDateTime at(QDate(2026, 3, 2), QTime(7, 8, 9, 5));
    // Year, month, day, then hour, minute, second and three digits of milliseconds, each padded
    // with zeros: 20260302, 070809, 005.
    EXPECT_EQ(MakeLogFileStamp(at), QStringLiteral("20260302070809005"));
    EXPECT_EQ(MakeLogFileStamp(at).size(), 17);
    EXPECT_EQ(FormatLogDateTime(at), QStringLiteral("lun. 02/03/2026 07:08:09:005"));
    // 2 March 2026 is a Monday, so adding 0 to 6 days goes through the week in this order.
    const char *days[] = { "lun.", "mar.", "mer.", "jeu.", "ven.", "sam.", "dim." };
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(FormatLogDateTime(at.addDays(i)).startsWith(QString::fromLatin1(days[i]) + QLatin1Char(' ')));
    EXPECT_EQ(FormatLogDateTime(QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59, 999))),
        QStringLiteral("dim. 13/12/2026 23:59:59:999"));
}

TEST_F(LogTest, EntryLinesCarryMarkerDateAndTextUnchanged)
{
    QStringList log { QStringLiteral("x.log") };
    EXPECT_TRUE(AddLogLine(&log, xxresOK, QStringLiteral("bien")));
    EXPECT_TRUE(AddLogLine(&log, xxresKO, QStringLiteral("refus")));
    EXPECT_TRUE(AddLogLine(&log, xxresERROR, QStringLiteral("deux\nlignes")));
    // The path and three entries: a text with a line break stays one entry.
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[1], QStringLiteral("   lun. 14/12/2026 09:05:07:042 : bien"));
    EXPECT_EQ(log[2], QStringLiteral(" ! lun. 14/12/2026 09:05:07:042 : refus"));
    EXPECT_EQ(log[3], QStringLiteral(" X lun. 14/12/2026 09:05:07:042 : deux\nlignes"));
    // Without a list there is nowhere to put the line, and that is reported as a failure.
    EXPECT_EQ(AddLogLine(nullptr, xxresOK, QStringLiteral("x")).kind(), FailureKind::Unavailable);
    EXPECT_EQ(AddLogLineAndSave(nullptr, xxresOK, QStringLiteral("x")).kind(), FailureKind::Unavailable);
}

TEST_F(LogTest, CreateWritesTheHeaderAndOpeningEntryAsUtf8WithCrLf)
{
    std::unique_ptr<QStringList> log;
    ASSERT_TRUE(CreateLogFile(log, QStringLiteral("Traces spéciales"), dir.path(), QStringLiteral("t.log")));
    const QString path = dir.path() + QStringLiteral("/t.log");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->first(), path);
    // The path, the title, the program, the version and an empty line come before the first entry.
    // The accented title shows that the file is UTF-8.
    const QByteArray expected
        = (path + QStringLiteral("\r\nTraces spéciales\r\n") + QCoreApplication::applicationFilePath()
            + QStringLiteral("\r\nVersion " VL_APP_VERSION "\r\n\r\n"
                             "   lun. 14/12/2026 09:05:07:042 : Ouverture de l'application\r\n"))
              .toUtf8();
    EXPECT_EQ(readAll(path), expected);

    // One second more, so the closing entry must show 08 where the opening one shows 07.
    clock->advanceMs(1000);
    CloseLogFile(log);
    // Closing also empties the caller's pointer, so the log cannot be used by mistake afterwards.
    EXPECT_FALSE(log);
    EXPECT_EQ(readAll(path), expected + QByteArray("   lun. 14/12/2026 09:05:08:042 : Fermeture de l'application\r\n"));
}

TEST_F(LogTest, ALogWithAFixedNameReplacesALongerOldFile)
{
    const QString path = dir.path() + QStringLiteral("/VL20_TWAIN.LOG");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Much longer than the new log, so its end would still be there if the file were
        // overwritten without being cut.
        old.write(QByteArray(10000, 'o'));
    }
    std::unique_ptr<QStringList> log;
    ASSERT_TRUE(CreateLogFile(log, QString(), dir.path(), QStringLiteral("VL20_TWAIN.LOG")));
    const QByteArray text = readAll(path);
    // Looks for a run of 21, because a single "o" also occurs in ordinary log text.
    EXPECT_FALSE(text.contains('o' + QByteArray(20, 'o')));
    // An empty title still takes its line.
    EXPECT_TRUE(text.startsWith((path + QStringLiteral("\r\n\r\n")).toUtf8()));
    EXPECT_TRUE(text.endsWith(" : Ouverture de l'application\r\n"));
}

TEST_F(LogTest, CreateFallsBackToTheProgramFolderAndAStampedName)
{
    std::unique_ptr<QStringList> log;
    // The folder does not exist and the name is only spaces, so both are replaced.
    ASSERT_TRUE(CreateLogFile(log, QStringLiteral("T"), dir.path() + QStringLiteral("/missing"), QStringLiteral("  ")));
    // The program's name up to its first dot.
    const QString program
        = QFileInfo(QCoreApplication::applicationFilePath()).fileName().section(QLatin1Char('.'), 0, 0);
    EXPECT_EQ(log->first(),
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + program + QStringLiteral("_20261214090507042.LOG"));
    // This log lies outside the temporary folder, so nothing else would remove it.
    QFile::remove(log->first());
}

TEST_F(LogTest, SavesOnlyMoreThanThePathLineAndRetriesAfterAFailure)
{
    const QString path = dir.path() + QStringLiteral("/only.log");
    QStringList log { path };
    // With only its path line a log has nothing to say, so no file is made.
    EXPECT_EQ(SaveLogFile(&log).kind(), FailureKind::Refused);
    EXPECT_FALSE(QFileInfo::exists(path));

    // A log whose folder is missing keeps every line in memory; the next save writes them all.
    const QString sub = dir.path() + QStringLiteral("/later");
    QStringList later { sub + QStringLiteral("/l.log"), QStringLiteral("Titre") };
    EXPECT_TRUE(AddLogLineAndSave(&later, xxresOK, QStringLiteral("un"))) << "a failed save is silent";
    EXPECT_FALSE(QFileInfo::exists(later.first()));
    // The same save asked for directly does give its reason.
    const Outcome unsaved = SaveLogFile(&later);
    ASSERT_FALSE(unsaved);
    EXPECT_EQ(unsaved.kind(), FailureKind::NotFound);
    EXPECT_FALSE(unsaved.detail().isEmpty());
    ASSERT_TRUE(QDir().mkpath(sub));
    EXPECT_TRUE(AddLogLineAndSave(&later, xxresKO, QStringLiteral("deux")));
    const QList<QByteArray> lines = readAll(later.first()).split('\n');
    // The path, the title, two entries and the empty piece after the last line break. Splitting at
    // the line feed leaves the carriage return on each line.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[2].endsWith(" : un\r"));
    EXPECT_TRUE(lines[3].startsWith(" ! "));
    EXPECT_TRUE(lines[4].isEmpty());
}

} // namespace
