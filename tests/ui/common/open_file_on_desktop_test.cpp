/*
 * Checks that opening a file goes through the installed desktop shell and that a failure becomes a
 * warning to the user. A fake shell records the URLs it is handed and gives a fixed answer, while
 * scripted prompts collect the messages. An accepted file leaves no message; a refused file and a
 * missing file leave one each.
 */
#include "ui/common/open_file_on_desktop.h"

#include "core/common/desktop_shell.h"
#include "ui/common/scripted_prompts.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A desktop that answers as told and records what it was asked to open.
class AnsweringShell : public DesktopShell
{
public:
    explicit AnsweringShell(bool answer)
        : m_answer(answer)
    {
    }
    QList<QUrl> opened;
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return m_answer;
    }
    bool startDetached(const QString &, const QStringList &) override { return false; }
    int execute(const QString &, const QStringList &, int) override { return -2; }

private:
    bool m_answer;
};

} // namespace

TEST(OpenFileOnDesktop, SaysSoWhenTheDesktopCannotOpenTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("assemblage.pdf"));
    {
        // The file may be empty but has to exist, or the missing-file case would be tested
        // instead. The block closes it before it is opened through the shell.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed(&prompts);

    auto willing = std::make_shared<AnsweringShell>(true);
    setDesktopShell(willing);
    EXPECT_TRUE(OpenFileOnDesktop(file));
    EXPECT_EQ(willing->opened, QList<QUrl> { QUrl::fromLocalFile(file) });
    EXPECT_TRUE(prompts.tasks().isEmpty());

    auto unable = std::make_shared<AnsweringShell>(false);
    setDesktopShell(unable);
    EXPECT_FALSE(OpenFileOnDesktop(file));
    EXPECT_EQ(unable->opened.size(), 1);
    // A missing file is told the same way, with its own reason.
    EXPECT_FALSE(OpenFileOnDesktop(dir.filePath(QStringLiteral("absent.pdf"))));
    // The count is still 1 because a missing file is caught before the shell is asked.
    EXPECT_EQ(unable->opened.size(), 1);
    // The shell is shared by the whole process, so the fake one must not stay installed for later
    // tests.
    setDesktopShell(nullptr);

    ASSERT_EQ(prompts.tasks().size(), 2);
    for (const TxxTaskRequest &t : prompts.tasks()) {
        EXPECT_EQ(t.kind, tmkWarning);
        EXPECT_EQ(t.instruction, QStringLiteral("Ouverture impossible !"));
        EXPECT_EQ(t.content,
            QStringLiteral("Aucune application de votre bureau n'a pu ouvrir ce fichier. Installez une application "
                           "pour ce type de fichier, ou ouvrez-le depuis une application de votre choix."));
    }
    EXPECT_EQ(
        prompts.tasks()[0].detail, QStringLiteral("Aucune application n'a pu ouvrir le fichier \"%1\"").arg(file));
    EXPECT_EQ(prompts.tasks()[1].detail,
        QStringLiteral("Le fichier \"%1\" n'existe pas").arg(dir.filePath(QStringLiteral("absent.pdf"))));
}
