/*
 * Checks that the page of a document window is appended to an existing PDF chosen in a file
 * prompt. Scripted prompts supply the answers in advance and record what was asked. An append goes
 * on after the call returns and reports through a callback, so the tests run the event loop until
 * the result arrives. They then look at the PDF itself, the recorded prompts and the window's
 * state, also when the file is missing, no viewer can be started or another append is still
 * running.
 */
#include "ui/documents/append_to_pdf_command.h"

#include "core/common/desktop_shell.h"
#include "core/imaging/image_writer_registry.h"
#include "core/pdf/pdf_graphic.h"
#include "ui/common/scripted_prompts.h"
#include "ui/dialogs/balloon_hint.h"
#include "ui/documents/document_window.h"

#include <QFile>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

class AppendToPdfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The writers must be registered before a test calls SaveImageToFile, which makes the PDF
        // that pages are appended to.
        RegisterStandardImageWriters();
        RegisterPdfImageWriter();
        installed = std::make_unique<TxxScopedPrompts>(&prompts);
    }

    // Gives a window holding a page of one colour at 100 dpi, so that a pixel is 0.72 points wide.
    // The window refers to the fixture's workspace and must be gone before it.
    std::unique_ptr<DocumentWindow> window(int width, int height)
    {
        auto w = std::make_unique<ClassicDocumentWindow>(workspace);
        TDibGraphic page(width, height, ifTrueColor, 100, 100);
        page.mutableImage().fill(qRgb(200, 30, 30));
        w->loadPage(page);
        return w;
    }

    // Turns the callback into a plain return value. If no result comes within 30 seconds, the wait
    // is recorded as a failure and xxresERROR is returned.
    TxxResult append(DocumentWindow *w)
    {
        std::optional<TxxResult> result;
        AppendDocumentToPdf(w, [&](TxxResult r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
        return result.value_or(xxresERROR);
    }

    DocumentWorkspace workspace;
    TxxScriptedPrompts prompts;
    QTemporaryDir dir;
    // Declared after the prompts it points to, so it is destroyed, and the prompts are taken out
    // of use, before they go.
    std::unique_ptr<TxxScopedPrompts> installed;
};

TEST_F(AppendToPdfTest, PageGoesLastAndPagesKeepTheirOrderAndSize)
{
    const QString pdf = dir.filePath(QStringLiteral("doc.PDF"));
    TDibGraphic first(200, 100, ifTrueColor, 100, 100); // 144 x 72 points
    first.mutableImage().fill(Qt::blue);
    const Outcome saved = SaveImageToFile(first, pdf);
    ASSERT_TRUE(saved) << saved.detail().toStdString();

    auto w = window(100, 300); // 72 x 216 points
    // The answers are queued in the order they will be needed: first the file name, then No to the
    // offer to show the result.
    prompts.saveAs(pdf).no();
    ASSERT_EQ(append(w.get()), xxresOK);
    ASSERT_EQ(prompts.files().size(), 1);
    EXPECT_EQ(prompts.files()[0].title, QStringLiteral("Sélectionnez le PDF auquel ajouter"));
    EXPECT_EQ(prompts.files()[0].filter, QStringLiteral("Documents PDF (*.PDF)|*.PDF|"));
    // The chosen file is meant to exist already, so the prompt must not ask about replacing it.
    EXPECT_FALSE(prompts.files()[0].overwritePrompt);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Afficher le fichier PDF résultant ?"));
    EXPECT_EQ(prompts.tasks()[0].content,
        QStringLiteral("Le traitement a été réalisé avec succès.\nSouhaitez-vous afficher le fichier PDF résultant ?"));
    EXPECT_EQ(prompts.tasks()[0].detail, pdf);
    EXPECT_EQ(prompts.tasks()[0].defaultButton, TxxButton::Yes);
    EXPECT_FALSE(w->appendRunning());
    // Appending to a PDF does not count as saving: the document is still treated as unsaved.
    EXPECT_FALSE(w->document()->wasSaved());

    QPdfDocument doc;
    ASSERT_EQ(doc.load(pdf), QPdfDocument::Error::None);
    ASSERT_EQ(doc.pageCount(), 2);
    // The two pages differ in shape, so their sizes tell them apart: the page that was there stays
    // at index 0, and the new one of 100x300 pixels at 100 dpi follows as 72x216 points.
    EXPECT_NEAR(doc.pagePointSize(0).width(), 144, 1);
    EXPECT_NEAR(doc.pagePointSize(0).height(), 72, 1);
    EXPECT_NEAR(doc.pagePointSize(1).width(), 72, 1);
    EXPECT_NEAR(doc.pagePointSize(1).height(), 216, 1);
}

// A desktop that cannot open any file, as one without a PDF viewer.
class UnableShell : public DesktopShell
{
public:
    // Records each address it was asked to open, so that a test can check the attempt although it
    // fails.
    QList<QUrl> opened;
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return false;
    }
    bool startDetached(const QString &, const QStringList &) override { return false; }
    int execute(const QString &, const QStringList &, int) override { return -2; }
};

TEST_F(AppendToPdfTest, YesWithoutAViewerSaysTheFileCouldNotBeOpened)
{
    const QString pdf = dir.filePath(QStringLiteral("doc.PDF"));
    ASSERT_TRUE(SaveImageToFile(TDibGraphic(100, 100, ifTrueColor), pdf));
    // Shared, so the test can still read the recorded addresses after the shell has been taken out
    // of use.
    auto shell = std::make_shared<UnableShell>();
    setDesktopShell(shell);
    auto w = window(50, 50);
    prompts.saveAs(pdf).yes();
    EXPECT_EQ(append(w.get()), xxresOK) << "the page was appended all the same";
    // Taken out before the checks, so that a failed ASSERT cannot leave this shell in place for
    // later tests.
    setDesktopShell(nullptr);
    EXPECT_EQ(shell->opened, QList<QUrl> { QUrl::fromLocalFile(pdf) });
    // The question comes first, then the warning that follows the vain attempt to open the file.
    ASSERT_EQ(prompts.tasks().size(), 2);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Afficher le fichier PDF résultant ?"));
    EXPECT_EQ(prompts.tasks()[1].kind, tmkWarning);
    EXPECT_EQ(prompts.tasks()[1].instruction, QStringLiteral("Ouverture impossible !"));
    EXPECT_TRUE(prompts.tasks()[1].content.startsWith(
        QStringLiteral("Aucune application de votre bureau n'a pu ouvrir ce fichier.")));
    EXPECT_TRUE(prompts.tasks()[1].detail.contains(pdf)) << prompts.tasks()[1].detail.toStdString();
}

TEST_F(AppendToPdfTest, MissingFileGivesTheErrorBoxAndCreatesNothing)
{
    const QString pdf = dir.filePath(QStringLiteral("absent.PDF"));
    auto w = window(50, 50);
    // Only the file prompt gets an answer: the append fails before there is a result to show, so
    // no question follows.
    prompts.saveAs(pdf);
    EXPECT_EQ(append(w.get()), xxresERROR);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].kind, 2);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Erreur durant le traitement !"));
    EXPECT_EQ(prompts.tasks()[0].content,
        QStringLiteral("Une erreur inattendue est survenue durant le traitement du document."));
    EXPECT_FALSE(prompts.tasks()[0].detail.isEmpty());
    // Appending needs an existing file and must not make up for a missing one by starting a new
    // PDF.
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_FALSE(w->appendRunning());
}

TEST_F(AppendToPdfTest, SecondAppendWhileOneRunsShowsTheBalloon)
{
    const QString pdf = dir.filePath(QStringLiteral("doc.PDF"));
    ASSERT_TRUE(SaveImageToFile(TDibGraphic(100, 100, ifTrueColor), pdf));
    // A page of this size gives the first append more work than the small pages of the other
    // tests, as the second call has to come while it is still running.
    auto w = window(2480, 3508);
    w->show();
    prompts.saveAs(pdf).no();
    std::optional<TxxResult> first;
    // The returned xxresOK only says that the append has begun; its outcome arrives later in the
    // callback.
    ASSERT_EQ(AppendDocumentToPdf(w.get(), [&](TxxResult r) { first = r; }), xxresOK);
    EXPECT_TRUE(w->appendRunning());
    // The spy is set up before the second call so that it cannot miss the signal.
    QSignalSpy shown(w->balloonHint(), &BalloonHint::balloonShown);
    EXPECT_EQ(AppendDocumentToPdf(w.get()), xxresKO);
    EXPECT_EQ(prompts.files().size(), 1); // no second file prompt
    EXPECT_TRUE(shown.wait(10000));
    ASSERT_TRUE(w->balloonHint()->visibleBalloon());
    // The first append must end before the test does, since its callback writes into a local
    // variable and the window is still in use.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 30000));
    EXPECT_EQ(*first, xxresOK);
    EXPECT_FALSE(w->appendRunning());
}

} // namespace
