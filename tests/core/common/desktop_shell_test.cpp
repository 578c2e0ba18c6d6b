#include "core/common/desktop_shell.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

class RecordingShell : public TXXShell
{
public:
    QList<QUrl> opened;
    bool answer = true;
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return answer;
    }
    bool startDetached(const QString &, const QStringList &) override { return false; }
    int execute(const QString &, const QStringList &, int) override { return -2; }
};

TEST(OpenFileWithShell, OpensAnExistingFileAndReportsEveryFailure)
{
    auto shell = std::make_shared<RecordingShell>();
    SetXXShell(shell);
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/doc é.pdf");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString error = QStringLiteral("old");
    EXPECT_EQ(OpenFileWithShell(file, QString(), error), xxresOK);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(OpenFileWithShell(file, QStringLiteral("open"), error), xxresOK);
    ASSERT_EQ(shell->opened.size(), 2);
    EXPECT_EQ(shell->opened[0], QUrl::fromLocalFile(file));

    const QString missing = dir.path() + QStringLiteral("/absent.pdf");
    EXPECT_EQ(OpenFileWithShell(missing, QString(), error), xxresERROR);
    EXPECT_EQ(error, QStringLiteral("Le fichier \"%1\" n'existe pas").arg(missing));

    EXPECT_EQ(OpenFileWithShell(file, QStringLiteral("edit"), error), xxresERROR);
    EXPECT_FALSE(error.isEmpty());

    shell->answer = false;
    EXPECT_EQ(OpenFileWithShell(file, QString(), error), xxresERROR);
    EXPECT_EQ(error, QStringLiteral("Aucune application n'a pu ouvrir le fichier \"%1\"").arg(file));
    EXPECT_EQ(shell->opened.size(), 3);
    SetXXShell(nullptr);
}

TEST(DesktopShell, RunsProgramsAndGivesTheirExitCodes)
{
    TXXDesktopShell shell;
    EXPECT_EQ(shell.execute(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("exit 0") }), 0);
    EXPECT_EQ(shell.execute(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("exit 3") }), 3);
    EXPECT_EQ(shell.execute(QStringLiteral("/nonexistent/program"), {}), -2);
    EXPECT_EQ(shell.execute(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("kill -9 $$") }), -1);
    EXPECT_EQ(shell.execute(QStringLiteral("sleep"), { QStringLiteral("5") }, 100), -1);

    QTemporaryDir dir;
    const QString marker = dir.path() + QStringLiteral("/started");
    ASSERT_TRUE(shell.startDetached(QStringLiteral("touch"), { marker }));
    for (int i = 0; i < 200 && !QFile::exists(marker); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(shell.startDetached(QStringLiteral("/nonexistent/program"), {}));
}

TEST(FormatWindowsError, GivesTheCodeAndTheSystemText)
{
    EXPECT_TRUE(FormatWindowsError(ENOENT).startsWith(QStringLiteral("Erreur système n° %1 : ").arg(ENOENT)));
    errno = EACCES;
    EXPECT_EQ(FormatWindowsError(-1), FormatWindowsError(EACCES));
}

} // namespace
