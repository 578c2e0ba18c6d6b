/*
 * Tests the background writer that keeps recovery copies of pages. Pages go in through storePage,
 * outcomes come back through the pageStored signal, and two of the tests read the kept folder
 * again to see what really landed there. The writer owns its folder while it lives, so those tests
 * destroy the writer and then claim the folder as an abandoned one. A large noise page queued
 * first keeps the writer occupied, so that later requests are still waiting when newer ones
 * replace or cancel them.
 */
#include "core/recovery/recovery_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Reads a kept copy back into `page`, saying why when it cannot.
[[maybe_unused]] ::testing::AssertionResult loadInto(
    const RecoveryFolder &folder, const QString &key, TDibGraphic &page)
{
    Result<TDibGraphic> read = folder.loadPage(key);
    if (!read)
        return ::testing::AssertionFailure() << read.detail().toStdString();
    // Reached only after a good load, so a failure leaves `page` as it was.
    page = std::move(read).value();
    return ::testing::AssertionSuccess();
}

TDibGraphic filled(int width, int height, uchar value)
{
    TDibGraphic page(width, height, ifGray256, 300, 300);
    page.mutableImage().fill(value);
    return page;
}

// A page that takes the writer a while (noise does not compress).
TDibGraphic slowPage()
{
    // About 26 million bytes of pixels: 2480 x 3 x 3507.
    TDibGraphic page(2480, 3507, ifTrueColor, 300, 300);
    QImage &pixels = page.mutableImage();
    // The fixed seed gives the same noise on every run.
    quint32 state = 1;
    for (int y = 0; y < pixels.height(); ++y) {
        uchar *row = pixels.scanLine(y);
        for (int x = 0; x < pixels.width() * 3; ++x) {
            // Unsigned arithmetic wraps at 32 bits, as the generator needs. The top byte is used
            // because the low bits of such a generator repeat quickly; the first one written is
            // 60.
            state = state * 1664525u + 1013904223u;
            row[x] = uchar(state >> 24);
        }
    }
    return page;
}

RecoveryDocument entry(const QString &key, int order)
{
    RecoveryDocument d;
    d.key = key;
    d.order = order;
    d.number = order;
    d.title = key;
    return d;
}

std::unique_ptr<RecoveryWriter> makeWriter(const QTemporaryDir &root)
{
    QString error;
    auto folderMade = RecoveryFolder::create(root.path());
    error = folderMade ? QString() : folderMade.detail();
    auto folder = folderMade ? std::move(folderMade).value() : nullptr;
    EXPECT_TRUE(folder) << error.toStdString();
    return std::make_unique<RecoveryWriter>(std::move(folder));
}

// Waits first, so that queued work reaches the disk before the folder changes hands. The caller's
// `writer` is null afterwards, and the result is null when no abandoned folder is found.
std::unique_ptr<RecoveryFolder> reopen(const QTemporaryDir &root, std::unique_ptr<RecoveryWriter> &writer)
{
    writer->waitForIdle();
    writer.reset(); // the program dies: the folder stays, its lock frees
    auto found = RecoveryFolder::claimAbandoned(root.path());
    return found.empty() ? nullptr : std::move(found.front());
}

} // namespace

TEST(RecoveryWriter, WritesOnlyTheNewestWaitingImageOfADocument)
{
    QTemporaryDir root;
    auto writer = makeWriter(root);
    QSignalSpy stored(writer.get(), &RecoveryWriter::pageStored);
    // The first page keeps the writer busy while five images of another document come in.
    writer->storePage(entry(QStringLiteral("big"), 1), slowPage());
    // The values run from 10 to 50, so the one read back at the end tells which image was written.
    for (int i = 1; i <= 5; ++i)
        writer->storePage(entry(QStringLiteral("d2"), 2), filled(8, 8, uchar(i * 10)));
    ASSERT_TRUE(writer->waitForIdle());
    // Waits for two or more, not exactly two: surplus signals then fail the count below at once
    // instead of running into the timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.size() >= 2; }, 30000));
    // Idle: every page the writer stored has had its signal posted; deliver them all.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(stored.size(), 2) << "each waiting image was written instead of the newest only";
    EXPECT_EQ(stored[1][0].toString(), QStringLiteral("d2"));
    EXPECT_TRUE(stored[1][1].toBool());

    auto folder = reopen(root, writer);
    ASSERT_TRUE(folder);
    TDibGraphic back;
    QString error;
    ASSERT_TRUE(loadInto(*folder, QStringLiteral("d2"), back));
    EXPECT_EQ(back.image(), filled(8, 8, 50).image());
    (void)folder->removeAll();
}

TEST(RecoveryWriter, RemovalDropsAWaitingPageAndNewDetailsReachTheIndex)
{
    QTemporaryDir root;
    auto writer = makeWriter(root);
    writer->storePage(entry(QStringLiteral("big"), 1), slowPage());
    writer->storePage(entry(QStringLiteral("gone"), 2), filled(4, 4, 1));
    // The big page is there to hold the queue, so this is meant to arrive while "gone" still
    // waits.
    writer->removeDocument(QStringLiteral("gone"));
    writer->storePage(entry(QStringLiteral("kept"), 3), filled(4, 4, 2));
    RecoveryDocument renamed = entry(QStringLiteral("kept"), 3);
    renamed.title = QStringLiteral("nouveau titre");
    // Sends the details alone, without a page; the new title must still reach the index.
    writer->updateDocument(renamed);

    auto folder = reopen(root, writer);
    ASSERT_TRUE(folder);
    const QList<RecoveryDocument> docs = folder->documents();
    // The removed document leaves a gap: the orders kept are 1 and 3.
    ASSERT_EQ(docs.size(), 2);
    EXPECT_EQ(docs[0].key, QStringLiteral("big"));
    EXPECT_EQ(docs[1].key, QStringLiteral("kept"));
    EXPECT_EQ(docs[1].title, QStringLiteral("nouveau titre"));
    (void)folder->removeAll();
}

TEST(RecoveryWriter, AFailedCopyIsReportedAndFinishRemovesTheFolder)
{
    QTemporaryDir root;
    auto writer = makeWriter(root);
    QSignalSpy stored(writer.get(), &RecoveryWriter::pageStored);
    writer->storePage(entry(QStringLiteral("d1"), 1), filled(16, 16, 3));
    writer->setSpaceLeftForTest(0);
    writer->storePage(entry(QStringLiteral("d1"), 1), filled(16, 16, 4));
    ASSERT_TRUE(writer->waitForIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.size() == 2; }, 5000));
    EXPECT_TRUE(stored[0][1].toBool());
    EXPECT_FALSE(stored[1][1].toBool());
    // A failed copy must carry a message as well as the false flag.
    EXPECT_FALSE(stored[1][2].toString().isEmpty());

    // Taken now, because finish() removes the folder.
    const QString path = writer->folderPath();
    writer->setSpaceLeftForTest(-1);
    QString error;
    ASSERT_TRUE(writer->finish()) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    // Nothing may be left beside the folder either.
    EXPECT_TRUE(QDir(root.path()).isEmpty());
}
