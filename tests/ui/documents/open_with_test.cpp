// Mouse events go through the window, as the platform delivers them, so that a right click
// becomes the context menu event a user's click gives.
#define QTEST_QPA_MOUSE_HANDLING

#include "ui/documents/open_with_dialog.h"

#include "core/common/desktop_shell.h"
#include "support/scoped_env.h"
#include "ui/common/scripted_prompts.h"
#include "ui/documents/document_window.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/image_view.h"
#include "ui/import/image_import.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testenv::ScopedEnv;

// Records what would be started.
class RecordingShell : public DesktopShell
{
public:
    // One entry for each start, with the program first and its arguments after it, so a test can
    // compare the whole command line.
    QList<QStringList> started;
    bool openUrl(const QUrl &) override { return true; }
    // Reports success without running anything, so the caller goes on as after a real start.
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started.append(QStringList { program } + arguments);
        return true;
    }
    int execute(const QString &, const QStringList &, int) override { return 0; }
};

// Missing parent folders are made first, since opening a file for writing does not create them. A
// failed ASSERT_TRUE leaves this helper only, and the calling test goes on.
void writeEntry(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Sets a workspace in the tabbed area of a main window that is really shown, because the test
// clicks on widgets at their place on screen. The recording shell replaces the desktop's one for
// the life of the fixture.
struct OpenWith : ::testing::Test {
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed { &prompts };
    DocumentWorkspace workspace;
    QMainWindow main;
    // Not deleted here: setCentralWidget() hands it to main, which destroys it.
    QMdiArea *area = new QMdiArea;
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    QTemporaryDir dir;

    OpenWith()
    {
        area->setViewMode(QMdiArea::TabbedView);
        main.setCentralWidget(area);
        main.resize(1000, 800);
        main.show();
        workspace.setArea(area);
        AddOpenCommands(workspace.commands());
        setDesktopShell(shell);
    }
    // The documents are closed in the destructor's body, while the workspace, the main window and
    // the prompts are all still alive.
    ~OpenWith() override
    {
        for (DocumentWindow *w : workspace.OpenDocuments()) {
            w->setCloseConfirmed(true);
            w->close();
        }
        setDesktopShell(nullptr);
    }
};

// The desktop's applications are listed for the real type of the file (image/jpeg, which has
// aliases): an entry that names only the alias image/pjpeg is among those of the exact type.
TEST_F(OpenWith, AnImportedJpegOpensWithTheApplicationChosenFromThePageMenu)
{
    // Desktop entries are looked up in the applications folder under each directory of
    // XDG_DATA_DIRS.
    const QString share = dir.filePath(QStringLiteral("share"));
    writeEntry(share + "/applications/vl-viewer.desktop",
        "[Desktop Entry]\nType=Application\nName=Visionneuse d'essai\nExec=vl-viewer --view %f\n"
        "MimeType=image/jpeg;\n");
    writeEntry(share + "/applications/vl-old-viewer.desktop",
        "[Desktop Entry]\nType=Application\nName=Ancienne visionneuse\nExec=vl-old-viewer %U\n"
        "MimeType=image/pjpeg;\n");
    // A counter-example: it handles text only, so it must stay off the list of exact matches for a
    // JPEG.
    writeEntry(share + "/applications/vl-notes.desktop",
        "[Desktop Entry]\nType=Application\nName=Bloc-notes d'essai\nExec=vl-notes %f\nMimeType=text/plain;\n");
    // The system folders stay after ours: the type database lives there.
    const ScopedEnv dataDirs("XDG_DATA_DIRS", QFile::encodeName(share) + ":/usr/local/share:/usr/share");

    // The space and the accent show that the path reaches the program whole, as one argument.
    const QString jpeg = dir.filePath(QStringLiteral("page scannée.jpg"));
    QImage page(120, 90, QImage::Format_RGB32);
    page.fill(qRgb(200, 180, 40));
    ASSERT_TRUE(page.save(jpeg, "JPEG"));

    // The answer has to be in place before the import command asks for a file.
    prompts.open(jpeg);
    ASSERT_EQ(ImportImageCommand(workspace), xxresOK);
    ASSERT_EQ(workspace.OpenDocuments().size(), 1);
    DocumentWindow *window = workspace.OpenDocuments().first();
    ASSERT_EQ(window->document()->fileName(), jpeg);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    // Right click on the page: its menu pops up.
    QWidget *viewport = window->IMG_DOCUMENT()->viewport();
    // The click goes to the viewport, the child that receives the mouse in a scroll area. Its
    // centre is given in the viewport's own coordinates.
    QTest::mouseClick(viewport, Qt::RightButton, {}, viewport->rect().center());
    QMenu *menu = nullptr;
    // The menu may open only after events have been processed, so the popup is polled for instead
    // of being read once.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    ASSERT_EQ(menu->objectName(), QStringLiteral("PMNU_IMG"));
    auto *openWith = menu->findChild<QAction *>(QStringLiteral("PMNU_OPENWITH"));
    ASSERT_NE(openWith, nullptr);
    ASSERT_EQ(openWith->text(), QStringLiteral("Ouvrir avec..."));
    ASSERT_TRUE(openWith->isEnabled());

    // The chooser: read, then the test viewer picked.
    QStringList listed;
    QString title;
    // Started before the menu entry is clicked: a modal dialog can run its own event loop inside
    // that click, and a timer still fires there while the test's next line would not be reached.
    QTimer chooser;
    chooser.setInterval(20);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<TOpenWithDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        QListWidget *list = dialog->list();
        // Names are added again each time the timer finds the dialog, so the checks below use
        // contains() and not a count.
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text();
        // If the viewer is missing, the dialog is accepted all the same, so the test ends in a
        // failed check and does not hang on an open dialog.
        const QList<QListWidgetItem *> mine = list->findItems(QStringLiteral("Visionneuse d'essai"), Qt::MatchExactly);
        if (!mine.isEmpty())
            list->setCurrentItem(mine.first());
        dialog->accept();
    });
    chooser.start();
    // actionGeometry() is relative to the menu, which is why the menu itself is the target of the
    // click.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(openWith).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->started.isEmpty(); }, 20000))
        << "listed: " << listed.join(QStringLiteral(", ")).toStdString();
    chooser.stop();

    EXPECT_EQ(title, QStringLiteral("Ouvrir avec"));
    EXPECT_TRUE(listed.contains(QStringLiteral("Visionneuse d'essai")));
    EXPECT_TRUE(listed.contains(QStringLiteral("Ancienne visionneuse")));
    EXPECT_FALSE(listed.contains(QStringLiteral("Bloc-notes d'essai")));
    ASSERT_EQ(shell->started.size(), 1);
    // The entry's Exec line "vl-viewer --view %f" is split at its spaces, then %f is replaced by
    // the single file path, which gives three parts.
    EXPECT_EQ(shell->started.first(), QStringList({ "vl-viewer", "--view", jpeg }));
    // The message is built only when the check fails, so first() is not called on an empty list.
    EXPECT_TRUE(prompts.tasks().isEmpty()) << TxxScriptedPrompts::describe(prompts.tasks().first()).toStdString();
}

} // namespace
