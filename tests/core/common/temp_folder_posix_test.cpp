/*
 * Checks that the private temp folder under the cache home is open to its owner alone, and is
 * refused when something else stands in its place. The tests redirect the cache home through
 * CacheHome, prepare a state on disk where they need one, call GetPrivateTempFolder, then read the
 * path, the mode bits or the failure. The redirection is an environment variable shared by the
 * whole process, so each one must be undone before the next test.
 */
#include "core/common/file_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString &path)
{
    // lstat describes a link itself, not what it points to; if it fails, the zeroed struct gives
    // mode 0.
    struct stat st {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 0777;
}

// Points XDG_CACHE_HOME at a fresh folder for one test.
class CacheHome
{
public:
    CacheHome()
        : m_old(qgetenv("XDG_CACHE_HOME"))
    {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path()));
    }
    // Runs before m_dir is destroyed, so the variable stops naming the folder before the folder is
    // deleted. Nested homes unwind in reverse order.
    ~CacheHome() { qputenv("XDG_CACHE_HOME", m_old); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

TEST(PrivateTempFolder, IsMadeWithOwnerOnlyAccess)
{
    CacheHome home;
    const Result<QString> made = GetPrivateTempFolder();
    ASSERT_TRUE(made) << made.detail().toStdString();
    const QString folder = *made;
    EXPECT_EQ(folder, home.path() + QStringLiteral("/vellumio/temp/"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Without the final slash, because lstat would follow a link named with one.
    EXPECT_EQ(modeOf(home.path() + QStringLiteral("/vellumio/temp")), 0700u);
    EXPECT_EQ(GetTempFolder(), folder);
}

TEST(PrivateTempFolder, TightensAnOwnFolderThatOthersCouldRead)
{
    CacheHome home;
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/vellumio/temp")));
    // mkpath is subject to the umask, chmod is not: the folder surely starts at 0777 and has to
    // end at 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(home.path() + QStringLiteral("/vellumio/temp")).constData(), 0777), 0);
    const Result<QString> made = GetPrivateTempFolder();
    ASSERT_TRUE(made) << made.detail().toStdString();
    EXPECT_EQ(modeOf(home.path() + QStringLiteral("/vellumio/temp")), 0700u);
}

TEST(PrivateTempFolder, RefusesASymbolicLink)
{
    CacheHome home;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/vellumio")));
    ASSERT_TRUE(QFile::link(elsewhere.path(), home.path() + QStringLiteral("/vellumio/temp")));
    const Result<QString> refused = GetPrivateTempFolder();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.kind(), FailureKind::AccessDenied);
    EXPECT_EQ(
        refused.detail(), QStringLiteral("Le dossier \"%1/vellumio/temp\" est un lien symbolique").arg(home.path()));
    // The functions returning a plain string report the same refusal as an empty one.
    EXPECT_TRUE(GetTempFolder().isEmpty());
    EXPECT_TRUE(MakeUniqueFileName(QString(), QStringLiteral("~XX"), QStringLiteral(".PDF")).isEmpty());

    // The parent folder is checked the same way.
    CacheHome home2;
    ASSERT_TRUE(QFile::link(elsewhere.path(), home2.path() + QStringLiteral("/vellumio")));
    const Result<QString> parent = GetPrivateTempFolder();
    ASSERT_FALSE(parent);
    // The sentence ends at the parent's name, without "/temp", which shows which level was
    // refused.
    EXPECT_TRUE(parent.detail().endsWith(QStringLiteral("/vellumio\" est un lien symbolique")));
}

TEST(PrivateTempFolder, RefusesAFolderOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    CacheHome home;
    const QString temp = home.path() + QStringLiteral("/vellumio/temp");
    ASSERT_TRUE(QDir().mkpath(temp));
    ASSERT_EQ(::chown(QFile::encodeName(temp).constData(), 65534, 65534), 0);
    // Root passes ordinary permission checks, so the refusal has to come from comparing the owner.
    const Result<QString> refused = GetPrivateTempFolder();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.detail(), QStringLiteral("Le dossier \"%1\" appartient à un autre utilisateur").arg(temp));
}

TEST(PrivateTempFolder, RefusesAFileInPlaceOfTheFolder)
{
    CacheHome home;
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/vellumio")));
    QFile file(home.path() + QStringLiteral("/vellumio/temp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const Result<QString> refused = GetPrivateTempFolder();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.detail(), QStringLiteral("\"%1/vellumio/temp\" n'est pas un dossier").arg(home.path()));
}

} // namespace
