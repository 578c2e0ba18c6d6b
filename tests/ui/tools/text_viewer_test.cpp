/*
 * Opens the text viewer on given lines or on a file and checks the text shown, the Refresh, Save
 * and Copy actions and what they leave on disk or on the clipboard. Save asks for a file name, so
 * scripted prompts answer in place of the real dialog.
 */
#include "ui/tools/text_viewer.h"

#include "ui/common/scripted_prompts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// When the file does not exist the viewer falls back to the given lines, forgets the file name and
// hides Refresh, as there is nothing to read again.
TEST(TextViewerTest, MissingFileShowsTheLinesWithoutRefresh)
{
    QTemporaryDir dir;
    const QStringList lines { QStringLiteral("Première ligne"), QString(), QStringLiteral("Été 2024") };
    TextViewer viewer(QStringLiteral("Titre"), &lines, dir.filePath(QStringLiteral("absent.log")), true, true);
    viewer.show();
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Titre"));
    EXPECT_TRUE(viewer.fileName().isEmpty());
    EXPECT_EQ(viewer.editor()->toPlainText(), QStringLiteral("Première ligne\n\nÉté 2024"));
    EXPECT_TRUE(viewer.editor()->isReadOnly());
    EXPECT_FALSE(viewer.findChild<QAction *>(QStringLiteral("PB_REFRESH"))->isVisible());
}

TEST(TextViewerTest, FileIsShownAndRefreshed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trace.log"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ligne 1\r\nligne 2\r\n");
    file.close();
    TextViewer viewer(QStringLiteral("Trace"), nullptr, path, true, true);
    viewer.show();
    // The line ends become single newlines, and the last one does not add an empty line.
    EXPECT_EQ(viewer.editor()->toPlainText(), QStringLiteral("ligne 1\nligne 2"));
    EXPECT_TRUE(viewer.findChild<QAction *>(QStringLiteral("PB_REFRESH"))->isVisible());
    // Written while the viewer is open; the new line is expected after Refresh is triggered.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("ligne 3\r\n");
    file.close();
    viewer.findChild<QAction *>(QStringLiteral("PB_REFRESH"))->trigger();
    EXPECT_EQ(viewer.editor()->toPlainText(), QStringLiteral("ligne 1\nligne 2\nligne 3"));
}

TEST(TextViewerTest, SaveWritesTheLinesAndCopyTakesTheSelection)
{
    QTemporaryDir dir;
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed(&prompts);
    const QStringList lines { QStringLiteral("Résultat"), QStringLiteral("à garder") };
    TextViewer viewer(QStringLiteral("Résultat de l'OCR du document"), &lines, QString(), false, true);
    const QString target = dir.filePath(QStringLiteral("ocr.TXT"));
    // The answer is set before Save is triggered, because the prompt comes up during that call.
    prompts.saveAs(target);
    viewer.findChild<QAction *>(QStringLiteral("PB_SAVE"))->trigger();
    ASSERT_EQ(prompts.files().size(), 1);
    EXPECT_EQ(prompts.files()[0].filter, QStringLiteral("Fichiers texte (*.TXT)|*.TXT|"));
    EXPECT_EQ(prompts.files()[0].fileName, QStringLiteral("Résultat de l'OCR du document"));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file is UTF-8, and every line, the last included, ends with CR LF.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), QStringLiteral("Résultat\r\nà garder\r\n"));

    // A known text shows that Copy without a selection leaves the clipboard as it was.
    QApplication::clipboard()->setText(QStringLiteral("avant"));
    viewer.findChild<QAction *>(QStringLiteral("PB_COPY"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("avant"));
    viewer.editor()->selectAll();
    viewer.findChild<QAction *>(QStringLiteral("PB_COPY"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Résultat\nà garder"));
}
