/*
 * Checks that a document view copies its selection, or the whole page when there is none, to the
 * clipboard with the same pixels. The clipboard is the real one of the application, while the
 * messages go to scripted prompts that record them. The last part empties the view and expects an
 * error message in place of the success message.
 */
#include "ui/documents/clipboard_copy.h"

#include "ui/common/scripted_prompts.h"
#include "ui/documents/document_window.h"
#include "ui/documents/image_view.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

TEST(CopyDocumentToClipboard, SelectionOrWholePageReadsBack)
{
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed(&prompts);
    DocumentWorkspace workspace;
    ClassicDocumentWindow w(workspace);
    // Red grows by 6 per column and green by 8 per row, up to 234 and 232, so neither overflows
    // and no two pixels are alike. A copy that is shifted, mirrored or cut in the wrong place
    // cannot compare equal.
    QImage pixels(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            pixels.setPixel(x, y, qRgb(x * 6, y * 8, 100));
    w.loadPage(TDibGraphic::fromImage(pixels));
    ImageView *view = w.IMG_DOCUMENT();

    // Emptied first, so that an image left from before cannot pass for the copy.
    QGuiApplication::clipboard()->clear();
    ASSERT_EQ(CopyDocumentToClipboard(view), xxresOK);
    // The clipboard may hand the image back in another pixel format, so it is brought to that of
    // the source before the two are compared.
    QImage got = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(got, pixels);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].kind, 0);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Copie dans le presse-papier réussie !"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("La copie dans le presse-papier a été réalisée avec succès."));

    view->setSelection(QRect(5, 4, 10, 7));
    ASSERT_EQ(CopyDocumentToClipboard(view), xxresOK);
    got = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    // The selection counts in image pixels: 10x7 pixels from column 5 and row 4, and nothing
    // around them.
    EXPECT_EQ(got, pixels.copy(5, 4, 10, 7));

    // Without an image there is nothing selected to copy.
    prompts.clear();
    view->setGraphic(TDibGraphic());
    EXPECT_EQ(CopyDocumentToClipboard(view), xxresERROR);
    // The list was cleared after the two good copies, so the one entry is the message of the
    // failed copy.
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].kind, 2);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Echec de la copie dans le presse-papier !"));
    EXPECT_EQ(prompts.tasks()[0].content,
        QStringLiteral("Une erreur inattendue est survenue durant la copie dans le presse-papier."));
    EXPECT_FALSE(prompts.tasks()[0].detail.isEmpty());
}

} // namespace
