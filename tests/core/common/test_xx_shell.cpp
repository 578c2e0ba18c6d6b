/*
 * Checks OpenFileWithShell against a recording shell set through SetXXShell, so no application
 * starts, and the text FormatWindowsError makes from a system error code.
 */
#include "core/common/xx_shell.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Keeps each URL it is given and returns `answer`, so a test can play a desktop that fails to open
// the file.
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
    // Starts with old text to show that a success clears it.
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
    // Two successes and the call the shell turned down: the missing file and the "edit" action
    // never reached it.
    EXPECT_EQ(shell->opened.size(), 3);
    SetXXShell(nullptr);
}

TEST(FormatWindowsError, GivesTheCodeAndTheSystemText)
{
    EXPECT_TRUE(FormatWindowsError(ENOENT).startsWith(QStringLiteral("Erreur système n° %1 : ").arg(ENOENT)));
    // With -1 the code is taken from errno, so it must give the same text as EACCES passed
    // directly.
    errno = EACCES;
    EXPECT_EQ(FormatWindowsError(-1), FormatWindowsError(EACCES));
}

} // namespace
