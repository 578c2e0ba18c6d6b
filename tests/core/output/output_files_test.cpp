/*
 * Checks the helpers behind the saving runs: the gauge step per document, numbered file names, the
 * extension taken from a format item, and the log file. The first three work on plain values and
 * are tested with tables or single calls. The log test writes to a temporary folder and reads the
 * bytes back, then provokes two failures.
 */
#include "core/output/output_files.h"
#include "support/result_assert.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(OutputFiles, GaugeStepsOfTheRuns)
{
    // span, count, step, value asked for the last page (start + step x count)
    const struct {
        // The step is the span divided by the count, rounded to the nearest: 90 / 7 = 12.86 gives
        // 13, and 10 + 13 x 7 = 101. Rounding up is what takes the last value past 100, and 90 /
        // 100 = 0.9 still gives a step of 1.
        int span, count, step, start, last;
    } cases[] = {
        { 90, 3, 30, 10, 100 }, // assemble three documents
        { 90, 7, 13, 10, 101 }, // seven: the last update asks for more than 100
        { 95, 2, 48, 5, 101 }, // block save of two
        { 95, 10, 10, 5, 105 }, // ten
        { 90, 90, 1, 10, 100 },
        { 90, 100, 1, 10, 110 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.span << "/" << c.count);
        EXPECT_EQ(output::GaugeStep(c.span, c.count), c.step);
        EXPECT_EQ(c.start + output::GaugeStep(c.span, c.count) * c.count, c.last);
    }
}

TEST(OutputFiles, SaveBlocNamesPadTheCounterToFiveDigitsAndKeepLongerOnes)
{
    // Five digits are a minimum width: 7 becomes 00007, while 100000 keeps its six digits. A
    // separator is added unless the folder already ends with a slash or backslash, and an empty
    // name or extension adds nothing.
    const struct {
        const char *folder, *name;
        qint64 counter;
        const char *extension, *expected;
    } cases[] = {
        { "/home/u/Scans", "Facture", 7, ".JPG", "/home/u/Scans/Facture00007.JPG" },
        { "/home/u/Scans/", "Facture", 9, ".JPG", "/home/u/Scans/Facture00009.JPG" },
        { "C:\\Scans\\", "Facture", 8, ".JPG", "C:\\Scans\\Facture00008.JPG" },
        { "/d", "Facture", 99999, ".PDF", "/d/Facture99999.PDF" },
        { "/d", "Facture", 100000, ".PDF", "/d/Facture100000.PDF" },
        { "/d", "", 1, ".PDF", "/d/00001.PDF" },
        { "/d", "x", 3, "", "/d/x00003" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(output::SaveBlocFileName(QString::fromUtf8(c.folder), QString::fromUtf8(c.name), c.counter,
                      QString::fromUtf8(c.extension)),
            QString::fromUtf8(c.expected));
}

TEST(OutputFiles, FormatItemsGiveTheirExtension)
{
    EXPECT_EQ(output::FormatItemExtension(QStringLiteral("Documents PDF (*.PDF)")), QStringLiteral(".PDF"));
    EXPECT_EQ(output::FormatItemExtension(QStringLiteral("Images TIF (*.TIF)")), QStringLiteral(".TIF"));
    EXPECT_EQ(output::FormatItemExtension(QString()), QString());
    // Without the closing parenthesis the pattern is incomplete, and the result is empty instead
    // of a partial extension.
    EXPECT_EQ(output::FormatItemExtension(QStringLiteral("Images (*.JPG")), QString());
}

TEST(OutputFiles, LogIsWrittenWholeWithCrLfIntoTheLogFolder)
{
    QTemporaryDir dir;
    const QString logDir = dir.filePath(QStringLiteral("logs/"));
    // The test does not create logs/ itself, so success shows that the writer makes the folder.
    ASSERT_TRUE(succeeded(output::WriteOutputLog(
        logDir, QStringLiteral("concat.log"), { QStringLiteral("Rajout de é"), QStringLiteral("b") })));
    QFile f(logDir + QStringLiteral("concat.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is opened without text mode, so the CR LF ends are seen as stored; é is the two
    // UTF-8 bytes C3 A9, and no byte order mark precedes the text.
    EXPECT_EQ(f.readAll(), QByteArray("Rajout de \xc3\xa9\r\nb\r\n"));
    // An open QFile cannot be opened again, so it is closed before the second read.
    f.close();
    // A later run replaces the file.
    ASSERT_TRUE(succeeded(output::WriteOutputLog(logDir, QStringLiteral("concat.log"), { QStringLiteral("c") })));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Nothing of the longer first log may remain after the three new bytes.
    EXPECT_EQ(f.readAll(), QByteArray("c\r\n"));

    // An empty folder name means there is no place for logs, which has its own kind and message.
    const Outcome noFolder = output::WriteOutputLog(QString(), QStringLiteral("concat.log"), { QStringLiteral("c") });
    ASSERT_FALSE(noFolder);
    EXPECT_EQ(noFolder.kind(), FailureKind::Unavailable) << failureKindName(noFolder.kind());
    EXPECT_EQ(noFolder.detail(), QStringLiteral("Le dossier des journaux n'est pas disponible."));
    // A log folder that is a file: the writer's own failure comes back.
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    QFile blocker(notAFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Outcome unwritable
        = output::WriteOutputLog(notAFolder, QStringLiteral("concat.log"), { QStringLiteral("c") });
    ASSERT_FALSE(unwritable);
    // The kind and wording are left open here because they come from the file writer; the test
    // asks for a real error with some text.
    EXPECT_TRUE(unwritable.failure().isError()) << failureKindName(unwritable.kind());
    EXPECT_FALSE(unwritable.detail().isEmpty());
}

} // namespace
