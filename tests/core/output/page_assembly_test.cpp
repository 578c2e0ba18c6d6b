/*
 * Writes small lists of single-colour pages to a PDF and checks both the result and what is left
 * on disk when the write does not finish. Pages reach the writer as a list or through a callback
 * that hands them out by number, counted from 1; a second callback hears of each page and may stop
 * the write. The shared rule is that the target keeps its earlier bytes after a stop, an
 * exception, an empty list or a killed process.
 */
#include "core/output/page_assembly.h"

#include "core/pdf/pdf_error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TDibGraphic page(QRgb colour, int width = 120, int height = 170)
{
    TDibGraphic p(width, height, ifTrueColor, 72, 72);
    p.mutableImage().fill(colour);
    return p;
}

// A file that cannot be opened reads as empty, which differs from the non-empty bytes the tests
// expect, so a lost file fails the comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each channel may be off by at most 11: 200 against 189 passes, 200 against 188 does not.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 12 && std::abs(qGreen(a) - qGreen(b)) < 12
        && std::abs(qBlue(a) - qBlue(b)) < 12;
}

const QRgb kColours[] = { qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200) };

TConcatPageList threePages()
{
    TConcatPageList pages;
    // Widths of 120, 130 and 140 go with the three colours, so a swapped page shows in its size as
    // well.
    for (int i = 0; i < 3; ++i)
        pages.append({ QStringLiteral("Page %1").arg(i + 1), page(kColours[i], 120 + 10 * i) });
    return pages;
}

TEST(PageAssembly, PagesAreWrittenInListOrderInOnePass)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.PDF"));
    const TConcatPageList pages = threePages();
    QList<int> started;
    // Returning true lets the write go on; the page number is recorded to prove one call for each
    // page, in order.
    const Outcome written = WritePagesToPdf(file, pages, [&](int p) {
        started << p;
        return true;
    });
    ASSERT_TRUE(written) << written.detail().toStdString();
    EXPECT_EQ(started, QList<int>({ 1, 2, 3 }));
    // The list still holds its pages.
    ASSERT_EQ(pages.size(), 3);
    EXPECT_FALSE(pages[0].second.isNull());

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TPdfGraphic reader;
    ASSERT_EQ(reader.GetImageCount(f), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Counting and loading move the file position, so every load starts again from the
        // beginning.
        f.seek(0);
        reader.SingleLoadFromStream(f, i + 1);
        EXPECT_EQ(reader.Width(), 120 + 10 * i);
        EXPECT_TRUE(near(reader.image().pixel(5, 5), kColours[i]));
    }
}

TEST(PageAssembly, StoppedOrFailedWriteLeavesTheFileThatWasThere)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.PDF"));
    const QByteArray before("%PDF-1.3 the user's own file\n");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    // The callback accepts page 1 and refuses page 2, so the write stops when it has already
    // begun.
    EXPECT_TRUE(WritePagesToPdf(file, threePages(), [](int p) { return p < 2; }).cancelled());
    EXPECT_EQ(readAll(file), before);

    // A page source that fails in the middle.
    const TConcatPageList pages = threePages();
    TMyGetPageToConcatener getter(pages);
    // Pages 1 and 2 come from the ordinary getter and page 3 throws. The exception has to come
    // back as an Outcome that keeps its message.
    const auto failing = [&](int no, bool &freeGraphic) -> TDibGraphic * {
        if (no == 3)
            throw EPdfError(QStringLiteral("page illisible"), EPdfError::ForUser);
        return getter.GetPage(no, freeGraphic);
    };
    const Outcome failed = WritePagesToPdf(file, 3, failing, {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.kind(), FailureKind::WriteFailed);
    EXPECT_EQ(failed.detail(), QStringLiteral("page illisible"));
    EXPECT_EQ(readAll(file), before);
    // Neither aborted write may leave a temporary file beside the document.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ QStringLiteral("out.PDF") }));

    const Outcome missing = WritePagesToPdf(dir.filePath(QStringLiteral("missing/out.PDF")), threePages(), {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.legacyResult(), xxresERROR);
    EXPECT_FALSE(missing.detail().isEmpty());
    // An empty list is an error as well, and must not replace the existing document.
    const Outcome none = WritePagesToPdf(file, TConcatPageList(), {});
    EXPECT_EQ(none.legacyResult(), xxresERROR);
    EXPECT_EQ(readAll(file), before);
}

TEST(PageAssembly, GetterHandsOutEachPageOnceAndNothingBeyondTheList)
{
    const TConcatPageList pages = threePages();
    TMyGetPageToConcatener getter(pages);
    bool freeGraphic = false;
    // The getter sets freeGraphic to true, which makes the caller the owner; the unique_ptr
    // deletes the page.
    std::unique_ptr<TDibGraphic> second(getter.GetPage(2, freeGraphic));
    ASSERT_TRUE(second);
    EXPECT_TRUE(freeGraphic);
    EXPECT_EQ(second->Width(), 130);
    // Valid numbers run from 1 to 3, so 0 and 4 lie just outside each end.
    EXPECT_EQ(getter.GetPage(0, freeGraphic), nullptr);
    EXPECT_EQ(getter.GetPage(4, freeGraphic), nullptr);
}

// A process killed with SIGKILL in the middle of the write leaves the earlier file untouched.
TEST(PageAssembly, KilledWriterLeavesTheEarlierFileByteForByte)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("assemble.PDF"));
    const QByteArray before = QByteArray("%PDF-1.3 earlier document\n").repeated(1000);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    QProcess child;
    child.start(QStringLiteral(VL_ASSEMBLY_CHILD), { file, QStringLiteral("8") });
    ASSERT_TRUE(child.waitForStarted(10000));
    // Wait until the fourth page starts: earlier pages are in the temporary file by then.
    QByteArray seen;
    // Output is gathered over several reads because one read may end in the middle of the marker.
    // The loop also ends if the child stops, and the assertion below then reports it.
    while (!seen.contains("page 4") && child.state() == QProcess::Running) {
        child.waitForReadyRead(30000);
        seen += child.readAllStandardOutput();
    }
    ASSERT_TRUE(seen.contains("page 4")) << seen.constData();
    child.kill(); // SIGKILL
    child.waitForFinished(10000);
    // A crash exit shows that the signal came before the child had finished; after a normal exit
    // the comparison would say nothing about an interrupted write.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(readAll(file), before);
}

} // namespace
