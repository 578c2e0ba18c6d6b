/*
 * Checks that unsaved pages are copied to a recovery folder and offered again after a run that did
 * not end normally. Each run has its own folder under a common root, with the page copies and an
 * index.json that lists them; a writer fills it in the background, so the tests wait for it before
 * they read the index. Saving, exporting or abandoning a document removes its copy, and a normal
 * end removes the folder. Dead runs are imitated by filling a folder and releasing it, after which
 * scripted prompts answer the offer to reopen or delete its documents.
 */
#include "ui/documents/document_recovery.h"

#include "core/recovery/page_copy_file.h"

#include "core/imaging/image_writer_registry.h"
#include "ui/common/scripted_prompts.h"
#include "ui/documents/document_window.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/export_document.h"
#include "ui/documents/image_view.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds a test page that the same seed always reproduces, so a recovered image can be compared
// with a newly built one. The seed changes both the width and the bytes: seed 1 gives 65 pixels,
// or 195 bytes a row at three bytes a pixel. Values above 255 wrap around in the cast.
TDibGraphic page(int seed, quint16 dpi = 200)
{
    TDibGraphic p(64 + seed, 48, ifTrueColor, dpi, dpi);
    QImage &pixels = p.mutableImage();
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width() * 3; ++x)
            pixels.scanLine(y)[x] = uchar(x * 5 + y * 3 + seed * 40);
    return p;
}

QString title(int n)
{
    return QStringLiteral("(Document non enregistré n° %1)").arg(n);
}

class DocumentRecoveryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterStandardImageWriters(); }

    void SetUp() override
    {
        m_installed = std::make_unique<TxxScopedPrompts>(&prompts);
        area.resize(800, 600);
        area.show();
        workspace.setArea(&area);
        // Starts this run's own folder under the root. It has to be active before the workspace
        // gets it, or no page would be kept.
        recovery = std::make_unique<DocumentRecovery>(root.path());
        ASSERT_TRUE(recovery->active()) << recovery->problem().toStdString();
        workspace.setRecovery(recovery.get());
    }
    void TearDown() override
    {
        for (QMdiSubWindow *w : area.subWindowList()) {
            // Marks the close as confirmed, so that no window asks about its unsaved page while it
            // is being removed.
            if (auto *d = qobject_cast<DocumentWindow *>(w))
                d->setCloseConfirmed(true);
            delete w;
        }
        // A test may have finished the recovery already, so the result of this second call is not
        // checked.
        if (recovery)
            (void)recovery->finish();
    }

    // Opens an unsaved page with the usual title for its number, as a scan would. On failure the
    // pointer stays null, which the caller has to check.
    DocumentWindow *open(int n, const TDibGraphic &p)
    {
        DocumentWindow *w = nullptr;
        EXPECT_EQ(workspace.OpenBitmapDocument(title(n), p, false, false, false, &w), xxresOK);
        return w;
    }

    // The documents of this run's index, once the writer is idle.
    QJsonArray index()
    {
        EXPECT_TRUE(recovery->writer()->waitForIdle());
        QFile f(QDir(recovery->writer()->folderPath()).filePath(QStringLiteral("index.json")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // A file that cannot be read as JSON ends up as an empty array, so a broken index shows up
        // as missing documents.
        return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("documents")).toArray();
    }
    QStringList indexTitles()
    {
        QStringList titles;
        for (const auto &v : index())
            titles << v.toObject().value(QStringLiteral("title")).toString();
        return titles;
    }

    // A run that died with `pages` documents (numbers first, first + 1, ...).
    QString leaveDeadRun(int first, int pages)
    {
        QString error;
        // A second folder under the same root as the current run, which is where offerAbandoned
        // looks for runs to recover.
        auto folderMade = RecoveryFolder::create(root.path());
        error = folderMade ? QString() : folderMade.detail();
        auto folder = folderMade ? std::move(folderMade).value() : nullptr;
        EXPECT_TRUE(folder) << error.toStdString();
        for (int i = 0; i < pages; ++i) {
            RecoveryDocument d;
            d.key = QStringLiteral("d%1").arg(i + 1);
            d.order = i + 1;
            // The number sets both the title and the seed of the page, so a test can tell from the
            // number alone what must come back.
            d.number = first + i;
            d.title = title(first + i);
            d.tabText = d.title;
            // Stored at 300 dpi, while page() uses 200 by default, so a resolution lost on the way
            // would be noticed.
            EXPECT_TRUE(folder->storePage(d, page(first + i, 300)));
        }
        const QString path = folder->path();
        // Gives up the hold on the folder but leaves its pages on disk, which makes it look like
        // the folder of a run that is no longer there.
        folder->release();
        return path;
    }

    QList<DocumentWindow *> windows() const
    {
        QList<DocumentWindow *> list;
        // Creation order shows in which order documents were reopened; stacking or activation
        // order would change with the focus.
        for (QMdiSubWindow *w : area.subWindowList(QMdiArea::CreationOrder))
            if (auto *d = qobject_cast<DocumentWindow *>(w))
                list << d;
        return list;
    }

    QTemporaryDir root;
    // Exports go to a folder apart from the recovery root, so that a test can expect the root to
    // be empty at the end.
    QTemporaryDir files;
    TxxScriptedPrompts prompts;
    std::unique_ptr<TxxScopedPrompts> m_installed;
    QMdiArea area;
    DocumentWorkspace workspace;
    std::unique_ptr<DocumentRecovery> recovery;
};

} // namespace

TEST_F(DocumentRecoveryTest, ScannedPagesAreKeptButNotOpenedFilesNorThePhotocopy)
{
    DocumentWindow *scanned = open(1, page(1));
    ASSERT_TRUE(scanned);
    DocumentWindow *file = workspace.CreateDocumentWindow(page(2), QStringLiteral("page.png"),
        QStringLiteral("page.png"), files.filePath("page.png"), false, false, false, false);
    DocumentWindow *photocopy = workspace.CreateDocumentWindow(
        page(3), QStringLiteral("Document à imprimer"), QStringLiteral("x"), QString(), true, false, true, false);
    ASSERT_TRUE(file && photocopy);
    const QJsonArray docs = index();
    // Only the scanned page is listed. The opened file can be read again from its own path, and
    // the photocopy is left out as well.
    ASSERT_EQ(docs.size(), 1);
    const QJsonObject d = docs[0].toObject();
    EXPECT_EQ(d.value(QStringLiteral("title")).toString(), title(1));
    EXPECT_EQ(d.value(QStringLiteral("number")).toInt(), 1);
    EXPECT_EQ(d.value(QStringLiteral("xdpi")).toInt(), 200);
    EXPECT_FALSE(d.value(QStringLiteral("saved")).toBool());
    photocopy->setCloseConfirmed(true);
    photocopy->close();

    // A finished edit changes the opened file: now it needs a copy, the edited page.
    std::optional<TxxResult> edited;
    QObject::connect(file, &DocumentWindow::editFinished, [&](TxxResult r) { edited = r; });
    file->mirror(false);
    // The edit ends after mirror() has returned, so the test waits for the signal before it looks
    // at the index.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edited.has_value(); }, 10000));
    ASSERT_EQ(*edited, xxresOK);
    EXPECT_EQ(indexTitles(), (QStringList { title(1), QStringLiteral("page.png") }));
    const QString path = recovery->writer()->folderPath();
    const QString copy = index()[1].toObject().value(QStringLiteral("file")).toString();
    // The index names the copy relative to the run's folder.
    QFile f(QDir(path).filePath(copy));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Result<TDibGraphic> kept = pagecopy::read(f);
    ASSERT_TRUE(kept) << kept.detail().toStdString();
    EXPECT_EQ(kept->image(), file->IMG_DOCUMENT()->graphic().image());
    // The first check shows that the copy equals what the window displays now; this one shows that
    // it is the mirrored page and not the one first loaded.
    EXPECT_NE(kept->image(), page(2).image());
}

TEST_F(DocumentRecoveryTest, ExportSaveAndAbandonRemoveTheCopyButARefusedCloseKeepsIt)
{
    // Four documents, one for each way out: exported, marked as saved, abandoned, and kept because
    // its close is refused.
    DocumentWindow *exported = open(1, page(1));
    DocumentWindow *blockSaved = open(2, page(2));
    DocumentWindow *abandoned = open(3, page(3));
    DocumentWindow *kept = open(4, page(4));
    EXPECT_EQ(indexTitles().size(), 4);

    prompts.saveAs(files.filePath(QStringLiteral("un.png")));
    std::optional<TxxResult> done;
    QObject::connect(exported, &DocumentWindow::exportFinished, [&](TxxResult r) { done = r; });
    ExportDocumentAs(exported, OutputKind::Png);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 10000));
    ASSERT_EQ(*done, xxresOK);
    // A finished export to a file counts as saving, so the copy is no longer needed.
    EXPECT_EQ(indexTitles(), (QStringList { title(2), title(3), title(4) }));

    DocumentWorkspace::MarkDocumentSaved(blockSaved->document());
    EXPECT_EQ(indexTitles(), (QStringList { title(3), title(4) }));

    // No refuses to abandon the document, so the window stays open and its copy has to stay too.
    // The same question is then answered with Yes for another window.
    prompts.no();
    EXPECT_FALSE(DocumentWorkspace::CloseDocumentWindow(kept));
    prompts.yes();
    EXPECT_TRUE(DocumentWorkspace::CloseDocumentWindow(abandoned));
    QTest::qWait(0);
    // A closed window is deleted later through a posted event. Sending these events now makes sure
    // that the window is gone before the index is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_GE(prompts.tasks().size(), 2);
    EXPECT_EQ(prompts.tasks().last().instruction, QStringLiteral("Abandonner le document ?"));
    EXPECT_EQ(indexTitles(), (QStringList { title(4) }));

    // A normal end removes the folder.
    const QString path = recovery->writer()->folderPath();
    ASSERT_TRUE(recovery->finish());
    EXPECT_FALSE(QFileInfo::exists(path));
    // Checks the whole root and not only the run's folder, so that a lock file left beside it
    // would be noticed as well.
    EXPECT_TRUE(QDir(root.path()).isEmpty());
}

TEST_F(DocumentRecoveryTest, YesReopensTheDocumentsOfEachDeadRunNewestFirstInTheirOrder)
{
    // The folders' write counter, not their times, tells which run wrote last.
    const QString older = leaveDeadRun(1, 2);
    // The numbers 7 to 9 belong to the newer run and 1 and 2 to the older, so the titles show
    // which run a document came from.
    const QString newer = leaveDeadRun(7, 3);
    // One answer for each dead run, as every run is offered in a question of its own.
    prompts.yes().yes();
    recovery->offerAbandoned(workspace);

    ASSERT_EQ(prompts.tasks().size(), 2);
    for (const TxxTaskRequest &t : prompts.tasks())
        EXPECT_EQ(t.instruction, QStringLiteral("Récupérer les documents non enregistrés ?"));
    // The first question speaks of 3 documents and the second of 2, which shows that the newer run
    // is offered first.
    EXPECT_TRUE(prompts.tasks()[0].content.contains(QStringLiteral("3 documents non enregistrés ont été conservés")))
        << prompts.tasks()[0].content.toStdString();
    EXPECT_TRUE(prompts.tasks()[1].content.contains(QStringLiteral("2 documents non enregistrés ont été conservés")));
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_TRUE(prompts.tasks()[0].content.contains(QStringLiteral("le %1 à ").arg(today)))
        << prompts.tasks()[0].content.toStdString();

    const QList<DocumentWindow *> opened = windows();
    ASSERT_EQ(opened.size(), 5);
    // Newer run first, and within each run the order in which its documents were stored.
    const int numbers[] = { 7, 8, 9, 1, 2 };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(opened[i]->document()->caption(), title(numbers[i]));
        EXPECT_EQ(opened[i]->document()->tabText(), title(numbers[i]));
        // A recovered document has no file and still counts as unsaved, so closing it asks again
        // and its page goes on being kept.
        EXPECT_TRUE(opened[i]->document()->fileName().isEmpty());
        EXPECT_FALSE(opened[i]->document()->wasSaved());
        EXPECT_EQ(opened[i]->IMG_DOCUMENT()->graphic().image(), page(numbers[i], 300).image());
        EXPECT_EQ(opened[i]->IMG_DOCUMENT()->graphic().XDotsPerInch(), 300);
    }
    // The copies moved into this run's folder; the dead runs' folders are gone.
    EXPECT_EQ(indexTitles(), (QStringList { title(7), title(8), title(9), title(1), title(2) }));
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_FALSE(QFileInfo::exists(newer));
    // The lock file lies beside the folder and not in it, so removing the folder alone would leave
    // it behind.
    EXPECT_FALSE(QFileInfo::exists(newer + QStringLiteral(".lock")));
}

TEST_F(DocumentRecoveryTest, NoAsksOnceMoreBeforeDeleting)
{
    const QString dead = leaveDeadRun(1, 1);
    // No, then No: kept for the next start.
    prompts.no().no();
    recovery->offerAbandoned(workspace);
    // The first No declines to reopen the documents, and the second declines to delete them. Only
    // a Yes to the second question destroys anything.
    ASSERT_EQ(prompts.tasks().size(), 2);
    EXPECT_TRUE(prompts.tasks()[0].content.contains(QStringLiteral("1 document non enregistré a été conservé")));
    EXPECT_EQ(prompts.tasks()[1].instruction, QStringLiteral("Supprimer les documents récupérés ?"));
    EXPECT_EQ(prompts.tasks()[1].content,
        QStringLiteral("Si vous choisissez Oui, le document non enregistré sera définitivement perdu.\n"
                       "Voulez-vous continuer ?"));
    // The button chosen by default is the one that keeps the documents.
    EXPECT_EQ(prompts.tasks()[1].defaultButton, TxxButton::No);
    EXPECT_TRUE(windows().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dead));

    // Offered again; No, then Yes: deleted.
    prompts.clear();
    prompts.no().yes();
    recovery->offerAbandoned(workspace);
    EXPECT_EQ(prompts.tasks().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(windows().isEmpty());
    prompts.clear();
    // No answer is scripted here: with the folder deleted, there is nothing left to ask about.
    recovery->offerAbandoned(workspace);
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

// The tab of a reopened document carries one modified mark, whether its copy was kept by this
// version or by an earlier one that stored the title's placeholder with the tab text.
TEST_F(DocumentRecoveryTest, ReopenedDocumentsShowOneModifiedMark)
{
    // The tab bar that is examined below exists only in the tabbed view.
    area.setViewMode(QMdiArea::TabbedView);
    ASSERT_TRUE(open(1, page(1)));
    ASSERT_EQ(index().size(), 1);
    EXPECT_EQ(index()[0].toObject().value(QStringLiteral("tab")).toString(), title(1));

    QString error;
    // Built by hand and not with leaveDeadRun(), which stores the tab text without the placeholder
    // that this test needs.
    auto folderMade = RecoveryFolder::create(root.path());
    error = folderMade ? QString() : folderMade.detail();
    auto folder = folderMade ? std::move(folderMade).value() : nullptr;
    ASSERT_TRUE(folder) << error.toStdString();
    RecoveryDocument old;
    old.key = QStringLiteral("d1");
    old.order = 1;
    old.number = 5;
    old.title = title(5);
    old.tabText = title(5) + QStringLiteral("[*]");
    ASSERT_TRUE(folder->storePage(old, page(5)));
    folder->release();
    // Destroys the folder object too, so that nothing here still holds it when the run is offered.
    folder.reset();
    prompts.yes();
    recovery->offerAbandoned(workspace);

    const QList<DocumentWindow *> opened = windows();
    ASSERT_EQ(opened.size(), 2);
    auto *tabs = area.findChild<QTabBar *>();
    ASSERT_NE(tabs, nullptr);
    // With one tab for each window, both created in the same order, index i means the same
    // document in either list.
    ASSERT_EQ(tabs->count(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        DocumentWindow *w = opened[i];
        EXPECT_EQ(w->windowTitle(), w->document()->caption() + QStringLiteral("[*]"));
        EXPECT_EQ(w->document()->tabText(), w->document()->caption());
        // Qt shows the placeholder [*] as a star while the window is modified and drops it
        // otherwise. A placeholder kept in the tab text as well would therefore give a second
        // mark.
        const QString mark = w->isWindowModified() ? QStringLiteral("*") : QString();
        EXPECT_EQ(tabs->tabText(i), w->document()->caption() + mark);
    }
    EXPECT_TRUE(opened[1]->isWindowModified());
    EXPECT_EQ(opened[1]->document()->caption(), title(5));
    // The copy made for this run is stored with the plain title, so the old placeholder is not
    // passed on to a later recovery.
    EXPECT_EQ(index()[1].toObject().value(QStringLiteral("tab")).toString(), title(5));
}
