/*
 * Checks the texts of a document window's properties panel and the dialog that shows the
 * properties of a file. A document without a file shows its name, kind and pixel size and has its
 * properties button disabled; one with a file also shows the size on disk, in kilobytes rounded
 * up. The panel is read through the texts of its labels, so both wording and order count.
 */
#include "ui/documents/document_properties.h"

#include "ui/documents/document_window.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Collects the label texts from the panel's body in the order the labels were added. Only direct
// children are searched, so labels nested inside other widgets stay out of the list.
QStringList panelTexts(DocumentWindow &w)
{
    QStringList texts;
    auto *body = w.propertiesPanel()->findChild<QWidget *>(QStringLiteral("GB_FLIP_PROP_BODY"));
    for (QLabel *l : body->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        texts << l->text();
    return texts;
}

class DocumentPropertiesTest : public ::testing::Test
{
protected:
    // The properties commands are added to the workspace before a test creates its window.
    void SetUp() override { AddPropertiesCommands(workspace.commands()); }
    DocumentWorkspace workspace;
};

TEST_F(DocumentPropertiesTest, ScannedPage)
{
    ClassicDocumentWindow w(workspace);
    w.document()->setBitmap(true);
    w.loadPage(TDibGraphic(300, 200, ifTrueColor));
    w.RefreshSizeText();
    // With no file behind the page there is no size line, and the button has nothing to show
    // properties of.
    EXPECT_EQ(panelTexts(w),
        QStringList({ "Document", "Fichier : (Document inconnu)", "Image bitmap", "Informations",
            "Dimensions en pixels : 300 x 200" }));
    EXPECT_FALSE(w.findChild<QPushButton *>(QStringLiteral("PB_PROPERTIES"))->isEnabled());
}

TEST_F(DocumentPropertiesTest, FileSizeIsRoundedUpToKilobytes)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("page.png"));
    struct Case {
        int bytes;
        // A started kilobyte counts as a full one: 1 byte and 1024 bytes both give 1, and 1025
        // bytes give 2. An empty file stays at 0.
        int kb;
    } cases[] = { { 1, 1 }, { 1024, 1 }, { 1025, 2 }, { 0, 0 } };
    for (const Case &c : cases) {
        QFile f(png);
        // Each round reuses the same path, so the file is cut to nothing before the new bytes are
        // written.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(c.bytes, 'x'));
        // Closing writes the buffered bytes out; the panel would otherwise find a smaller file on
        // disk.
        f.close();
        ClassicDocumentWindow w(workspace);
        w.document()->setBitmap(false);
        w.document()->setFileName(png);
        // The page comes from this graphic and not from the file, whose content is just a run of
        // the letter x.
        w.loadPage(TDibGraphic(10, 20, ifTrueColor));
        w.RefreshSizeText();
        EXPECT_EQ(panelTexts(w),
            QStringList({ "Document", "Fichier : " + png, "Image non bitmap", "Informations",
                "Dimensions en pixels : 10 x 20", QStringLiteral("Taille : %1 Ko").arg(c.kb) }))
            << c.bytes;
        EXPECT_TRUE(w.findChild<QPushButton *>(QStringLiteral("PB_PROPERTIES"))->isEnabled());
    }
    // A missing file gives 0 like an empty one, not an error.
    EXPECT_EQ(FileSizeInKilobytes(dir.filePath(QStringLiteral("missing.png"))), 0);
}

TEST_F(DocumentPropertiesTest, OwnDialogShowsTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scan.png"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 2048 bytes are exactly 2 kilobytes, so nothing is rounded. Only the start of the label is
    // compared below, which leaves room for more text after it.
    f.write(QByteArray(2048, 'x'));
    f.close();
    TFilePropertiesDialog dialog(file);
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("LBL_NAME"))->text(), QStringLiteral("scan.png"));
    EXPECT_TRUE(dialog.findChild<QLabel *>(QStringLiteral("LBL_SIZE"))->text().startsWith(QStringLiteral("2 Ko")));
    EXPECT_TRUE(
        dialog.findChild<QLabel *>(QStringLiteral("LBL_PERMISSIONS"))->text().contains(QStringLiteral("propriétaire")));
}

} // namespace
