/*
 * Takes a recovery folder through its states: held by a running program, left by a killed one,
 * claimed again and removed. Documents go in with storePage, and the tests read them back both
 * through the folder object and from index.json, which is what a later program has to go on.
 * runProgramThatDies starts a real process and kills it; where that is not needed, release lets go
 * of a folder and leaves its files for claimAbandoned to find. Pages come from the formula in
 * pattern, so a copy can be compared with a freshly made page.
 */
#include "core/recovery/recovery_folder.h"

#include "support/scoped_env.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Reads a kept copy back into `page`, saying why when it cannot.
[[maybe_unused]] ::testing::AssertionResult loadInto(
    const RecoveryFolder &folder, const QString &key, TDibGraphic &page)
{
    Result<TDibGraphic> read = folder.loadPage(key);
    if (!read)
        return ::testing::AssertionFailure() << read.detail().toStdString();
    page = std::move(read).value();
    return ::testing::AssertionSuccess();
}

// The helper program fills its pages with this same formula, with the document number as the seed,
// so the two have to stay alike. For seed 1 at x = 2, y = 3: 14 + 39 + 31 = 84, and 84 ^ 7 = 83;
// of larger results uchar keeps the low 8 bits.
TDibGraphic pattern(int width, int height, int seed, quint16 dpi = 300)
{
    TDibGraphic page(width, height, ifTrueColor, dpi, dpi);
    QImage &pixels = page.mutableImage();
    for (int y = 0; y < height; ++y) {
        uchar *row = pixels.scanLine(y);
        for (int x = 0; x < width * 3; ++x)
            row[x] = uchar((x * 7 + y * 13 + seed * 31) ^ (x * y + seed));
    }
    return page;
}

RecoveryDocument entry(const QString &key, int number, int order)
{
    // No file, size or resolution is set: what the tests later find in those fields comes from the
    // folder.
    RecoveryDocument d;
    d.key = key;
    d.number = number;
    d.order = order;
    d.title = QStringLiteral("(Document non enregistré n° %1)").arg(number);
    d.tabText = d.title;
    return d;
}

QJsonArray indexDocuments(const QString &folder)
{
    // Read from the disk and not asked of the folder object, so it shows what another program
    // would find. Text that cannot be parsed gives an empty array.
    QFile f(QDir(folder).filePath(QStringLiteral("index.json")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("documents")).toArray();
}

QStringList filesOf(const QString &folder)
{
    // Hidden files are included so that a leftover temporary file is seen whatever its name, and
    // sorting by name makes two lists comparable.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The helper program keeps `pages` documents in a new folder under `root`, then is killed.
struct DeadProgram {
    QString folder;
};

DeadProgram runProgramThatDies(const QString &root, int pages)
{
    QProcess child;
    // The child's errors go to the test's own output; its standard output stays in the pipe, where
    // "ready" is looked for.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(VL_RECOVERY_CHILD), { root, QString::number(pages) });
    EXPECT_TRUE(child.waitForStarted(10000));
    QString folder;
    // Ends when the child reports its folder, when it exits, or when nothing arrives for 30
    // seconds.
    while (child.waitForReadyRead(30000)) {
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const qsizetype at = out.indexOf(QStringLiteral("ready "));
        if (at >= 0) {
            folder = out.mid(at + 6).section(u'\n', 0, 0).trimmed();
            break;
        }
    }
    EXPECT_FALSE(folder.isEmpty()) << "the child never said ready";
    child.kill(); // SIGKILL: no clean-up runs
    // Waits until the process is really gone, so that the caller finds a folder whose owner is
    // dead.
    child.waitForFinished(10000);
    return { folder };
}

} // namespace

TEST(RecoveryFolder, IsLockedWhileItsProgramRunsAndUnderTheUserDataFolder)
{
    EXPECT_EQ(RecoveryFolder::defaultRoot(),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/recovery"));
    QTemporaryDir root;
    QString error;
    auto folderMade = RecoveryFolder::create(root.path());
    error = folderMade ? QString() : folderMade.detail();
    // The value may be taken only on success. On failure the pointer is null and the assertion
    // below prints the reason.
    auto folder = folderMade ? std::move(folderMade).value() : nullptr;
    ASSERT_TRUE(folder) << error.toStdString();
    EXPECT_TRUE(QFileInfo(folder->path()).isDir());
    // The lock lies next to the folder, not in it, so the folder itself holds only the index.
    EXPECT_TRUE(QFileInfo::exists(folder->path() + QStringLiteral(".lock")));
    EXPECT_EQ(filesOf(folder->path()), QStringList { QStringLiteral("index.json") });
    EXPECT_TRUE(indexDocuments(folder->path()).isEmpty());

    // A folder of a running program is never taken, even one with documents.
    ASSERT_TRUE(folder->storePage(entry(QStringLiteral("d1"), 1, 1), pattern(10, 10, 1)));
    // The lock belongs to this very process, so claiming has to respect its own program's locks
    // too.
    EXPECT_TRUE(RecoveryFolder::claimAbandoned(root.path()).empty());
    EXPECT_TRUE(QFileInfo(folder->path()).isDir());

    // A normal end removes everything, the lock included.
    const QString path = folder->path();
    ASSERT_TRUE(folder->removeAll());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".lock")));
}

TEST(RecoveryFolder, IndexFollowsStoreUpdateAndRemove)
{
    QTemporaryDir root;
    QString error;
    auto folderMade = RecoveryFolder::create(root.path());
    error = folderMade ? QString() : folderMade.detail();
    auto folder = folderMade ? std::move(folderMade).value() : nullptr;
    ASSERT_TRUE(folder);
    const TDibGraphic first = pattern(50, 40, 1, 600);
    ASSERT_TRUE(folder->storePage(entry(QStringLiteral("d2"), 2, 2), first));
    ASSERT_TRUE(folder->storePage(entry(QStringLiteral("d1"), 1, 1), pattern(20, 20, 2)));

    // The index keeps the order in which documents were stored, d2 first, while documents() sorts
    // by `order`.
    QJsonArray docs = indexDocuments(folder->path());
    ASSERT_EQ(docs.size(), 2);
    const QJsonObject d2 = docs[0].toObject();
    EXPECT_EQ(d2.value(QStringLiteral("title")).toString(), QStringLiteral("(Document non enregistré n° 2)"));
    EXPECT_EQ(d2.value(QStringLiteral("number")).toInt(), 2);
    EXPECT_EQ(d2.value(QStringLiteral("order")).toInt(), 2);
    EXPECT_EQ(d2.value(QStringLiteral("xdpi")).toInt(), 600);
    EXPECT_EQ(d2.value(QStringLiteral("width")).toInt(), 50);
    EXPECT_FALSE(d2.value(QStringLiteral("saved")).toBool());
    const QList<RecoveryDocument> ordered = folder->documents();
    ASSERT_EQ(ordered.size(), 2);
    EXPECT_EQ(ordered[0].key, QStringLiteral("d1"));
    EXPECT_EQ(ordered[1].key, QStringLiteral("d2"));

    // A newer page replaces the copy: one file per document, the old one gone.
    const QString oldFile = folder->document(QStringLiteral("d2"))->file;
    RecoveryDocument changed = entry(QStringLiteral("d2"), 2, 2);
    changed.saved = true;
    const TDibGraphic second = pattern(30, 60, 3, 200);
    ASSERT_TRUE(folder->storePage(changed, second));
    EXPECT_NE(folder->document(QStringLiteral("d2"))->file, oldFile);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder->path()).filePath(oldFile)));
    EXPECT_EQ(filesOf(folder->path()).size(), 3);
    TDibGraphic back;
    ASSERT_TRUE(loadInto(*folder, QStringLiteral("d2"), back));
    EXPECT_EQ(back.image(), second.image());
    EXPECT_EQ(back.XDotsPerInch(), 200);
    EXPECT_TRUE(indexDocuments(folder->path())[0].toObject().value(QStringLiteral("saved")).toBool());

    // New details keep the copy.
    RecoveryDocument renamed = changed;
    renamed.title = QStringLiteral("Relevé.pdf");
    ASSERT_TRUE(folder->updateDocument(renamed));
    EXPECT_EQ(folder->document(QStringLiteral("d2"))->title, QStringLiteral("Relevé.pdf"));
    // This test never sets a width in `renamed`, so 30 has to come from the copy that was kept.
    EXPECT_EQ(folder->document(QStringLiteral("d2"))->width, 30);
    ASSERT_TRUE(loadInto(*folder, QStringLiteral("d2"), back));

    ASSERT_TRUE(folder->removeDocument(QStringLiteral("d2")));
    EXPECT_EQ(indexDocuments(folder->path()).size(), 1);
    EXPECT_EQ(filesOf(folder->path()).size(), 2);
    // Removing a key that is not there counts as success.
    EXPECT_TRUE(folder->removeDocument(QStringLiteral("unknown")));
    (void)folder->removeAll();
}

TEST(RecoveryFolder, AFullDiskLeavesThePreviousCopyAndIndexReadable)
{
    const TDibGraphic kept = pattern(300, 200, 7);
    const TDibGraphic newer = pattern(300, 200, 8);
    // Space for: nothing; part of the copy; the whole copy but not the whole index.
    for (const qint64 space : { qint64(0), qint64(5000), qint64(-2) }) {
        SCOPED_TRACE(space);
        QTemporaryDir root;
        QString error;
        auto folderMade = RecoveryFolder::create(root.path());
        error = folderMade ? QString() : folderMade.detail();
        auto folder = folderMade ? std::move(folderMade).value() : nullptr;
        ASSERT_TRUE(folder);
        RecoveryDocument d = entry(QStringLiteral("d1"), 1, 1);
        ASSERT_TRUE(folder->storePage(d, kept));
        const QStringList before = filesOf(folder->path());
        const QByteArray indexBefore = [&] {
            QFile f(QDir(folder->path()).filePath(QStringLiteral("index.json")));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();

        qint64 limit = space;
        if (space == -2) {
            // Measure the copy alone, then leave it that much and a little.
            QTemporaryDir probeRoot;
            // The probe has a root of its own, so the claim further down does not come across it.
            auto probeMade = RecoveryFolder::create(probeRoot.path());
            error = probeMade ? QString() : probeMade.detail();
            auto probe = probeMade ? std::move(probeMade).value() : nullptr;
            ASSERT_TRUE(probe->storePage(d, newer));
            // The copy fits and leaves 10 bytes, too few for the index, so the failure comes at
            // the second of the two writes.
            limit = QFileInfo(QDir(probe->path()).filePath(probe->document(QStringLiteral("d1"))->file)).size() + 10;
        }
        // Set only after `kept` was stored, which therefore has all the space it needs.
        folder->setSpaceLeftForTest(limit);
        d.title = QStringLiteral("changé");
        const Outcome stored = folder->storePage(d, newer);
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.kind(), FailureKind::WriteFailed);
        EXPECT_TRUE(stored.detail().contains(QStringLiteral("espace"))) << stored.detail().toStdString();
        // Nothing half-written stays beside the previous state.
        EXPECT_EQ(filesOf(folder->path()), before);
        QFile index(QDir(folder->path()).filePath(QStringLiteral("index.json")));
        ASSERT_TRUE(index.open(QIODevice::ReadOnly));
        EXPECT_EQ(index.readAll(), indexBefore);

        // The program dies here: the next start reads the previous copy back.
        const QString path = folder->path();
        // Gives up the folder without removing its files, in place of a real crash.
        folder->release();
        auto found = RecoveryFolder::claimAbandoned(root.path());
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->path(), path);
        ASSERT_EQ(found[0]->documents().size(), 1);
        // The title from the first store, not "changé": the refused call changed neither page nor
        // details.
        EXPECT_EQ(found[0]->documents()[0].title, QStringLiteral("(Document non enregistré n° 1)"));
        TDibGraphic back;
        ASSERT_TRUE(loadInto(*found[0], QStringLiteral("d1"), back));
        EXPECT_EQ(back.image(), kept.image());
        (void)found[0]->removeAll();
    }
}

TEST(RecoveryFolder, FoldersOfDeadProgramsAreClaimedNewestFirstAndEmptyOnesRemoved)
{
    QTemporaryDir root;
    // Each run ends before the next starts, so the order of the writes is known. The last one
    // stores no document.
    const DeadProgram older = runProgramThatDies(root.path(), 3);
    const DeadProgram newer = runProgramThatDies(root.path(), 1);
    const DeadProgram empty = runProgramThatDies(root.path(), 0);
    ASSERT_FALSE(older.folder.isEmpty());
    ASSERT_FALSE(newer.folder.isEmpty());
    ASSERT_FALSE(empty.folder.isEmpty());
    // The order is that of the writes, not of the clock: the older program's clock said a later
    // time (a clock set back since, or two writes in one millisecond).
    {
        QFile index(QDir(older.folder).filePath(QStringLiteral("index.json")));
        ASSERT_TRUE(index.open(QIODevice::ReadOnly));
        QJsonObject json = QJsonDocument::fromJson(index.readAll()).object();
        index.close();
        // The edit proves something only if the index does hold this key.
        ASSERT_TRUE(json.contains(QStringLiteral("updated")));
        // A day ahead, so sorting by this time would put `older` first and fail the checks below.
        json.insert(QStringLiteral("updated"), QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODateWithMs));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(index.write(QJsonDocument(json).toJson()), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(older.folder + QStringLiteral(".lock"))) << "a killed program leaves its lock";

    // A running program's folder stays out of it.
    QString error;
    auto mineMade = RecoveryFolder::create(root.path());
    error = mineMade ? QString() : mineMade.detail();
    auto mine = mineMade ? std::move(mineMade).value() : nullptr;
    ASSERT_TRUE(mine->storePage(entry(QStringLiteral("d9"), 9, 9), pattern(5, 5, 9)));

    auto found = RecoveryFolder::claimAbandoned(root.path());
    // Two of four: the folder without documents is removed and the one of this program is skipped.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->path(), newer.folder);
    EXPECT_EQ(found[1]->path(), older.folder);
    EXPECT_FALSE(QFileInfo::exists(empty.folder));
    EXPECT_FALSE(QFileInfo::exists(empty.folder + QStringLiteral(".lock")));

    // The helper stored them as 3, 2, 1; they come back by their `order`.
    const QList<RecoveryDocument> docs = found[1]->documents();
    ASSERT_EQ(docs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(docs[i].number, i + 1);
        EXPECT_EQ(docs[i].title, QStringLiteral("(Document non enregistré n° %1)").arg(i + 1));
        TDibGraphic back;
        ASSERT_TRUE(loadInto(*found[1], docs[i].key, back));
        // The helper makes page n 40 + n wide with seed n, and n is i + 1 here.
        EXPECT_EQ(back.image(), pattern(41 + i, 30, i + 1).image());
    }
    // Claimed folders are not offered to a second program meanwhile.
    EXPECT_TRUE(RecoveryFolder::claimAbandoned(root.path()).empty());

    // Adopting moves a copy into the running program's folder without losing it.
    ASSERT_TRUE(found[0]->documents().size() == 1);
    const QString key = found[0]->documents()[0].key;
    // The copy changes both folder and key: d1 in the source becomes r1 here, and the source must
    // no longer list it.
    ASSERT_TRUE(mine->adoptPage(*found[0], key, entry(QStringLiteral("r1"), 1, 1)));
    EXPECT_TRUE(found[0]->documents().isEmpty());
    TDibGraphic back;
    ASSERT_TRUE(loadInto(*mine, QStringLiteral("r1"), back));
    EXPECT_EQ(back.image(), pattern(41, 30, 1).image());
    // The new entry names no resolution, so 300 was taken over with the adopted copy.
    EXPECT_EQ(mine->document(QStringLiteral("r1"))->xdpi, 300);
    (void)mine->removeAll();
    for (auto &f : found)
        (void)f->removeAll();
}

TEST(RecoveryFolder, AnIndexNamingAFileOutsideItsFolderIsNotFollowed)
{
    QTemporaryDir root;
    QString error;
    auto folderMade = RecoveryFolder::create(root.path());
    error = folderMade ? QString() : folderMade.detail();
    auto folder = folderMade ? std::move(folderMade).value() : nullptr;
    ASSERT_TRUE(folder->storePage(entry(QStringLiteral("d1"), 1, 1), pattern(5, 5, 1)));
    ASSERT_TRUE(folder->storePage(entry(QStringLiteral("d2"), 2, 2), pattern(5, 5, 2)));
    const QString path = folder->path();
    // Has to come before the claim below, which passes over folders that are still locked.
    folder->release();

    // The file really exists one level above the folder, so the entry cannot be refused just
    // because its target is missing.
    QFile outside(root.filePath(QStringLiteral("secret.vlpage")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    QFile index(QDir(path).filePath(QStringLiteral("index.json")));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    QJsonObject json = QJsonDocument::fromJson(index.readAll()).object();
    index.close();
    QJsonArray docs = json.value(QStringLiteral("documents")).toArray();
    // d2 was stored second, hence index 1. Qt's JSON values are copies, so the changed object is
    // put back into the array and the array into the document.
    QJsonObject d2 = docs[1].toObject();
    d2.insert(QStringLiteral("file"), QStringLiteral("../secret.vlpage"));
    docs[1] = d2;
    json.insert(QStringLiteral("documents"), docs);
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write(QJsonDocument(json).toJson());
    index.close();

    auto found = RecoveryFolder::claimAbandoned(root.path());
    ASSERT_EQ(found.size(), 1u);
    // Only the entry that points outside is dropped; d1 beside it is still offered.
    ASSERT_EQ(found[0]->documents().size(), 1);
    EXPECT_EQ(found[0]->documents()[0].key, QStringLiteral("d1"));
    (void)found[0]->removeAll();
    // Removing the folder must not reach the outside file either.
    EXPECT_TRUE(QFileInfo::exists(outside.fileName()));
}
