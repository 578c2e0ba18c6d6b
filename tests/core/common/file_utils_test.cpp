/*
 * Tests the helpers that find the documents folder, choose free file names and delete old files,
 * on real files in temporary folders. The environment variables and the application clock are
 * replaced first, so neither the user's home nor today's date has a part in the results.
 */
#include "core/common/clock.h"
#include "core/common/file_utils.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/time.h>

namespace {

// Makes a one-byte file, with the given modification time if there is one. A failed assertion here
// ends only this helper, not the test that called it.
void touch(const QString &path, const QDateTime &modified = {})
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
    f.close();
    if (modified.isValid()) {
        // Opened again because the time can be set only on an open file. The write is already
        // closed by then, so it cannot put the current time back.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
}

// The documents folder is the desktop's, made when the home folder does not have it yet.
TEST(GetMyDocumentsFolder, GivesTheDesktopsDocumentsFolderAndMakesItWhenMissing)
{
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral(".config"));
    ASSERT_TRUE(QDir().mkpath(config));
    testenv::ScopedEnv homeVar("HOME", QFile::encodeName(home.path()));
    testenv::ScopedEnv configVar("XDG_CONFIG_HOME", QFile::encodeName(config));

    // No user-dirs.dirs: ~/Documents.
    const QString plain = home.filePath(QStringLiteral("Documents"));
    ASSERT_FALSE(QFileInfo::exists(plain));
    EXPECT_EQ(GetMyDocumentsFolder(), plain + QLatin1Char('/'));
    EXPECT_TRUE(QFileInfo(plain).isDir());

    // The desktop's own name for it, as a French desktop writes it.
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // $HOME has to be replaced by the temporary home, and the space in the folder's name kept.
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n");
    dirs.close();
    const QString named = home.filePath(QStringLiteral("Mes documents"));
    EXPECT_EQ(GetMyDocumentsFolder(), named + QLatin1Char('/'));
    EXPECT_TRUE(QFileInfo(named).isDir());
    // Asked again, the folder is simply there.
    EXPECT_EQ(GetMyDocumentsFolder(), named + QLatin1Char('/'));
}

TEST(MakeUniqueFileName, TakesTheFirstFreeNumber)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    EXPECT_EQ(MakeUniqueFileName(dir.path(), QStringLiteral("~XX"), QStringLiteral(".JPG")),
        d + QStringLiteral("~XX000000.JPG"));
    touch(d + QStringLiteral("~XX000000.JPG"));
    touch(d + QStringLiteral("~XX000001.JPG"));
    // 000000 and 000001 are taken, so 000002 is the first free number. The folder may be given
    // with or without its final slash.
    EXPECT_EQ(MakeUniqueFileName(dir.path(), QStringLiteral("~XX"), QStringLiteral(".JPG")),
        d + QStringLiteral("~XX000002.JPG"));
    // The file is not made, so a second call gives the same name.
    EXPECT_EQ(
        MakeUniqueFileName(d, QStringLiteral("~XX"), QStringLiteral(".JPG")), d + QStringLiteral("~XX000002.JPG"));
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("~XX000002.JPG")));
    // Names already handed out may be passed over.
    EXPECT_EQ(
        MakeUniqueFileName(d, QStringLiteral("~XX"), QStringLiteral(".JPG"), { d + QStringLiteral("~XX000002.JPG") }),
        d + QStringLiteral("~XX000003.JPG"));
}

TEST(MakeUniqueFileName, CleansTheNameAndMakesTheFolder)
{
    QTemporaryDir dir;
    const QString sub = dir.path() + QStringLiteral("/a/b");
    // The space goes and each slash becomes a dash, so "mon scan/../x" gives "monscan-..-x" and
    // the ".." no longer leads out of the folder. The extension loses its space too.
    const QString name = MakeUniqueFileName(sub, QStringLiteral("mon scan/../x"), QStringLiteral(".P DF"));
    EXPECT_EQ(name, sub + QStringLiteral("/monscan-..-x000000.PDF"));
    EXPECT_TRUE(QFileInfo(sub).isDir());
}

TEST(PurgeOldFiles, DeletesFilesOlderThanTheAgeAndKeepsFolders)
{
    // Ages count from the application clock, fixed here, and not from the system's.
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));
    setAppClock(std::make_shared<FixedClock>(now));
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    touch(d + QStringLiteral("old91.log"), now.addDays(-91));
    // Exactly 90 days old is not yet older than 90 days, so this one stays.
    touch(d + QStringLiteral("edge90.log"), now.addDays(-90));
    touch(d + QStringLiteral("young89.log"), now.addDays(-89));
    ASSERT_TRUE(QDir(d).mkdir(QStringLiteral("oldfolder")));
    touch(d + QStringLiteral("oldfolder/inner.log"), now.addDays(-400));
    // Done after the inner file is made, since adding a file renews the folder's own time. The two
    // entries are the access and the modification time.
    const timeval old[2] = { { now.addDays(-400).toSecsSinceEpoch(), 0 }, { now.addDays(-400).toSecsSinceEpoch(), 0 } };
    ASSERT_EQ(::utimes(QFile::encodeName(d + QStringLiteral("oldfolder")).constData(), old), 0);

    // Neither value can be a real count, so a counter left unwritten would show.
    int deleted = -1, kept = -1;
    // 1 tells that the purge ran, not how many files went: it is 1 again below, where two are
    // deleted.
    EXPECT_EQ(PurgeOldFiles(d, 90, &deleted, &kept), 1);
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("old91.log")));
    EXPECT_TRUE(QFileInfo::exists(d + QStringLiteral("edge90.log")));
    EXPECT_TRUE(QFileInfo::exists(d + QStringLiteral("young89.log")));
    EXPECT_TRUE(QFileInfo::exists(d + QStringLiteral("oldfolder/inner.log")));
    EXPECT_EQ(deleted, 1);
    // The 90-day file, the 89-day file and the folder; the file inside the folder is not counted.
    EXPECT_EQ(kept, 3);

    // A negative age takes the two remaining files, whatever their date, and leaves only the
    // folder.
    EXPECT_EQ(PurgeOldFiles(d, -1, &deleted, &kept), 1);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(PurgeOldFiles(d + QStringLiteral("missing"), 90, &deleted, &kept), -1);
    // The clock is shared by the whole program, so it must not stay fixed for later tests.
    setAppClock(nullptr);
}

} // namespace
