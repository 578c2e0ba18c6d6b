/*
 * Checks how files and programs are handed to the desktop. OpenFileWithShell goes through the
 * shell installed with setDesktopShell, so its tests put a recorder there and read back the URLs
 * it got. SystemDesktopShell is tested for real, with small Unix commands and with a desktop built
 * in a temporary folder. That shell is global to the program, so the test that replaces it must
 * take it out again.
 */
#include "core/common/desktop_shell.h"

#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Opens nothing: it keeps each URL it is asked to open and gives the answer the test has set. The
// two other methods only report failure, as these tests do not need them.
class RecordingShell : public DesktopShell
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
    setDesktopShell(shell);
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/doc é.pdf");
    {
        // The inner block closes the file before it is opened through the shell.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(OpenFileWithShell(file, QString()));
    // An empty verb and "open" both mean opening the file.
    EXPECT_TRUE(OpenFileWithShell(file, QStringLiteral("open")));
    ASSERT_EQ(shell->opened.size(), 2);
    EXPECT_EQ(shell->opened[0], QUrl::fromLocalFile(file));

    const QString missing = dir.path() + QStringLiteral("/absent.pdf");
    const Outcome absent = OpenFileWithShell(missing, QString());
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.kind(), FailureKind::NotFound);
    EXPECT_EQ(absent.detail(), QStringLiteral("Le fichier \"%1\" n'existe pas").arg(missing));

    // Editing is refused with a kind of its own, although the file exists.
    const Outcome edit = OpenFileWithShell(file, QStringLiteral("edit"));
    ASSERT_FALSE(edit);
    EXPECT_EQ(edit.kind(), FailureKind::Unsupported);
    EXPECT_FALSE(edit.detail().isEmpty());

    shell->answer = false;
    const Outcome refused = OpenFileWithShell(file, QString());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.kind(), FailureKind::Unavailable);
    EXPECT_EQ(refused.detail(), QStringLiteral("Aucune application n'a pu ouvrir le fichier \"%1\"").arg(file));
    // Two successes and this refusal make three: the missing file and the edit verb were turned
    // down without asking the shell.
    EXPECT_EQ(shell->opened.size(), 3);
    setDesktopShell(nullptr);
}

TEST(DesktopShell, RunsProgramsAndGivesTheirExitCodes)
{
    SystemDesktopShell shell;
    EXPECT_EQ(shell.execute(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("exit 0") }), 0);
    EXPECT_EQ(shell.execute(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("exit 3") }), 3);
    // -2 means the program could not be started, -1 that it started but gave no exit code of its
    // own.
    EXPECT_EQ(shell.execute(QStringLiteral("/nonexistent/program"), {}), -2);
    // In sh, $$ is the shell's own process number, so it kills itself and ends by a signal.
    EXPECT_EQ(shell.execute(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("kill -9 $$") }), -1);
    // A program still running at the time-out is stopped: one that would wait for ever.
    EXPECT_EQ(shell.execute(QStringLiteral("tail"), { QStringLiteral("-f"), QStringLiteral("/dev/null") }, 100), -1);

    QTemporaryDir dir;
    // A detached program gives no exit code to wait for, so the file it makes is the proof that it
    // ran.
    const QString marker = dir.path() + QStringLiteral("/started");
    ASSERT_TRUE(shell.startDetached(QStringLiteral("touch"), { marker }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 60000));
    EXPECT_FALSE(shell.startDetached(QStringLiteral("/nonexistent/program"), {}));
}

TEST(FormatWindowsError, GivesTheCodeAndTheSystemText)
{
    // Only the start is compared, because the text after it comes from the system.
    EXPECT_TRUE(FormatWindowsError(ENOENT).startsWith(QStringLiteral("Erreur système n° %1 : ").arg(ENOENT)));
    // -1 stands for the current errno, so it must be set just before the call.
    errno = EACCES;
    EXPECT_EQ(FormatWindowsError(-1), FormatWindowsError(EACCES));
}

// A desktop without a session (xdg-open's own way) whose applications folder is set up for each
// case: the real shell opens a PDF file only when the desktop has an application for it that can
// run, and that application then gets the file.
TEST(DesktopShell, OpensAFileOnlyWhenTheDesktopHasAnApplicationThatCanRun)
{
    QTemporaryDir dir;
    const QString apps = dir.filePath(QStringLiteral("data/applications"));
    ASSERT_TRUE(QDir().mkpath(apps));
    // The system's data folders lend their type database, none of their applications.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("system"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/mime"), dir.filePath(QStringLiteral("system/mime"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
    // All four folders lead into the temporary one, so the applications and defaults set on the
    // machine cannot decide the result.
    testenv::ScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    testenv::ScopedEnv dataDirs("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("system"))));
    testenv::ScopedEnv configHome("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    testenv::ScopedEnv configDirs("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    testenv::ScopedEnv desktop("XDG_CURRENT_DESKTOP", QByteArray());
    testenv::ScopedEnv session("DESKTOP_SESSION", QByteArray());
    // xdg-open hands a file to the desktop's application only when there is a display.
    testenv::ScopedEnv display("DISPLAY", ":97");

    const QString pdf = dir.filePath(QStringLiteral("relevé.pdf"));
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
    }
    const QString marker = dir.filePath(QStringLiteral("opened"));
    const QString viewer = dir.filePath(QStringLiteral("lecteur.sh"));
    {
        QFile s(viewer);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        // The script writes its first argument to the marker file, without a newline, so the
        // content can be compared with the path as it is. arg() replaces only %1 and leaves %s for
        // printf.
        s.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(marker).toUtf8());
        s.close();
        // The desktop entry names the script itself as its program, so it has to be executable.
        s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Each call writes the same entry file again, so the new program replaces the one before. %f
    // stays in the text for the launcher, which puts the file's path there.
    const auto declare = [&](const QString &program) {
        QFile entry(apps + QStringLiteral("/lecteur-essai.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Lecteur d'essai\nExec=%1 %f\n"
                                   "MimeType=application/pdf;\n")
                        .arg(program)
                        .toUtf8());
    };

    SystemDesktopShell shell;
    // No application for the type; then one whose program is not there.
    EXPECT_FALSE(shell.openUrl(QUrl::fromLocalFile(pdf)));
    declare(dir.filePath(QStringLiteral("désinstallé.sh")));
    EXPECT_FALSE(shell.openUrl(QUrl::fromLocalFile(pdf)));
    EXPECT_FALSE(QFile::exists(marker)) << "nothing else was tried";

    declare(viewer);
    EXPECT_TRUE(shell.openUrl(QUrl::fromLocalFile(pdf)));
    // Waits for content, not just for the file: the script's redirection makes it empty before
    // printf writes to it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(marker).size() > 0; }, 60000));
    QFile opened(marker);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly)) << "the application never got the file";
    EXPECT_EQ(QString::fromUtf8(opened.readAll()), pdf);

    // The viewer is still declared at this point, so the refusal is due to the missing file alone.
    EXPECT_FALSE(shell.openUrl(QUrl::fromLocalFile(dir.filePath(QStringLiteral("absent.pdf")))));
}

} // namespace
