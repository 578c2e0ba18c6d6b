/*
 * Drives the document export commands from a document window down to the files on disk, with the
 * dialogs and message boxes answered by a script instead of a user. A test queues an answer in the
 * prompts, starts an export, waits for the window's exportFinished signal, then compares the
 * recorded requests and boxes, the document's state and the written file. The fixture shares the
 * workspace, the temporary directory and the prompts between these steps, so answers must be
 * queued before the command that consumes them. Writers live in a static registry that outlasts a
 * single test, which is why a test that swaps one puts it back.
 */
#include "ui/documents/export_document.h"

#include "core/imaging/image_writer_registry.h"
#include "core/pdf/pdf_graphic.h"
#include "core/settings/app_settings.h"
#include "support/french_page.h"
#include "ui/common/scripted_prompts.h"
#include "ui/documents/document_window.h"
#include "ui/documents/image_view.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>

// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the same
// namespace as QString, not in the anonymous one below. Failed comparisons then show the text in
// quotes.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kFailInstruction = QStringLiteral("Echec de l'exportation !");
const QString kFailContent = QStringLiteral("L'exportation du document a échoué.");

// A fresh object is built for each test, so the directory, the script and the workspace start
// empty, while the registered writers are shared by the whole suite.
class ExportDocumentTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, since the registrations are static and need no
    // repeating.
    static void SetUpTestSuite()
    {
        RegisterStandardImageWriters();
        RegisterPdfImageWriter();
    }

    // A fatal failure here keeps the test body from running, so no test works with an invalid
    // directory or without scripted prompts.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_installed = std::make_unique<TxxScopedPrompts>(&prompts);
    }

    // The documents' workspace, with the program's export commands.
    DocumentWorkspace workspace;

    // A 300 x 200 true-colour page at 150 dpi, in a window of the given skin.
    std::unique_ptr<DocumentWindow> window(DocumentWindow::Skin skin)
    {
        std::unique_ptr<DocumentWindow> w;
        if (skin == DocumentWindow::Skin::Modern)
            w = std::make_unique<ModernDocumentWindow>(workspace);
        else
            w = std::make_unique<ClassicDocumentWindow>(workspace);
        TDibGraphic page(300, 200, ifTrueColor, 150, 150);
        // One flat colour lets a test check a single pixel after reading the file back, even when
        // the format is lossy.
        page.mutableImage().fill(qRgb(30, 120, 200));
        w->loadPage(page);
        w->document()->setTitles(
            QStringLiteral("(Document non enregistré n° 1)"), QStringLiteral("(Document non enregistré n° 1)"));
        return w;
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Runs the export command and waits for its end (after its message boxes); its final result.
    static TxxResult exportAs(DocumentWindow *w, OutputKind kind)
    {
        // Empty means not finished yet, which no result value could express. The lambda writes to
        // this local by reference, so the connection must be cut before the function returns.
        std::optional<TxxResult> result;
        // Connected before the command starts, because an export that ends at once may emit the
        // signal before ExportDocumentAs returns.
        const auto c = QObject::connect(w, &DocumentWindow::exportFinished, [&](TxxResult r) { result = r; });
        ExportDocumentAs(w, kind);
        const bool ended = QTest::qWaitFor([&] { return result.has_value(); }, 20000);
        QObject::disconnect(c);
        // A non-fatal check, since fatal assertions need a function returning void. After a
        // timeout the caller gets xxresERROR.
        EXPECT_TRUE(ended) << "the export never ended";
        return result.value_or(xxresERROR);
    }

    TxxScriptedPrompts prompts;
    QTemporaryDir m_dir;
    // Declared after prompts, which it refers to, so it is destroyed first and the scripted
    // prompts are uninstalled while they still exist.
    std::unique_ptr<TxxScopedPrompts> m_installed;
};

TEST_F(ExportDocumentTest, EachFormatIsWrittenAndReadsBack)
{
    // The same window serves the five formats in turn, so the last written path has to follow
    // every export rather than stay at the first.
    auto w = window(DocumentWindow::Skin::Classic);
    for (OutputKind kind : { OutputKind::Pdf, OutputKind::Bmp, OutputKind::Jpeg, OutputKind::Png, OutputKind::Tiff }) {
        const QString extension = outputExtension(kind);
        SCOPED_TRACE(extension.toStdString());
        // Drops the requests and boxes of the previous round; the counts of exactly one below
        // depend on it.
        prompts.clear();
        const QString target = path(QStringLiteral("page") + extension);
        prompts.saveAs(target);
        ASSERT_EQ(exportAs(w.get(), kind), xxresOK);

        ASSERT_EQ(prompts.files().size(), 1);
        const TxxFileRequest &asked = prompts.files()[0];
        EXPECT_TRUE(asked.save);
        EXPECT_EQ(asked.title, QStringLiteral("Exporter le document"));
        // The extension carries its dot: ".PDF" gives "PDF" for %1 and ".PDF" for %2, hence
        // "Fichier PDF (*.PDF)|*.PDF|".
        EXPECT_EQ(asked.filter, QStringLiteral("Fichier %1 (*%2)|*%2|").arg(extension.mid(1), extension));
        EXPECT_EQ(asked.fileName, QStringLiteral("Mon document") + extension);
        EXPECT_TRUE(asked.overwritePrompt);
        ASSERT_EQ(prompts.tasks().size(), 1);
        EXPECT_EQ(prompts.tasks()[0].kind, tmkInformation);
        EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Exportation réussie !"));
        EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("L'exportation du document a été réalisée avec succès."));
        EXPECT_EQ(prompts.tasks()[0].detail, target);
        EXPECT_EQ(w->document()->lastWrittenPath(), target);

        if (extension == QLatin1String(".PDF")) {
            QPdfDocument pdf;
            ASSERT_EQ(pdf.load(target), QPdfDocument::Error::None);
            ASSERT_EQ(pdf.pageCount(), 1);
            // 300 / 150 = 2 inches and 2 x 72 = 144 points; 200 / 150 x 72 = 96 points.
            EXPECT_EQ(pdf.pagePointSize(0), QSizeF(144, 96)); // 300 x 200 pixels at 150 dpi
        } else {
            QImageReader reader(target);
            const QImage back = reader.read();
            ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
            EXPECT_EQ(back.size(), QSize(300, 200));
            // The centre pixel of the page. The margin of 4 per channel leaves room for JPEG loss
            // and is applied to the lossless formats as well.
            const QColor c = back.pixelColor(150, 100);
            EXPECT_NEAR(c.red(), 30, 4);
            EXPECT_NEAR(c.green(), 120, 4);
            EXPECT_NEAR(c.blue(), 200, 4);
        }
    }
    EXPECT_TRUE(w->document()->wasSaved());
    EXPECT_EQ(w->document()->caption(), QStringLiteral("(Document non enregistré n° 1)")); // classic skin
}

TEST_F(ExportDocumentTest, DefaultFormatFollowsTheSettingExactly)
{
    // Only the exact upper-case forms with their dot are recognised. Lower case, an empty value,
    // an unlisted format and a missing dot all fall back to ".JPG".
    const struct {
        const char *setting;
        const char *exported;
    } cases[] = { { ".TIF", ".TIF" }, { ".PDF", ".PDF" }, { ".PNG", ".PNG" }, { ".BMP", ".BMP" }, { ".JPG", ".JPG" },
        { ".tif", ".JPG" }, { "", ".JPG" }, { ".GIF", ".JPG" }, { "TIF", ".JPG" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(
            outputSettingValue(DefaultExportKind(QString::fromLatin1(c.setting))), QString::fromLatin1(c.exported));
    }

    // Through the window command, with the settings object of the program.
    AppSettings settings;
    // Constructing the object is enough to make it the program's settings, which the window
    // command reads without being handed them.
    ASSERT_EQ(appSettings(), &settings);
    auto w = window(DocumentWindow::Skin::Classic);
    for (const char *setting : { ".TIF", ".tif" }) {
        SCOPED_TRACE(setting);
        prompts.clear();
        settings.SetDefaultSaveFormat(QString::fromLatin1(setting));
        // Cancelling still reveals the chosen format, since the filter is recorded when the dialog
        // is asked, and no file gets written.
        prompts.cancelFile();
        // Nothing is started: the command ends at once.
        EXPECT_EQ(SaveDocumentInDefaultFormat(w.get()), xxresKO);
        ASSERT_EQ(prompts.files().size(), 1);
        EXPECT_EQ(prompts.files()[0].filter,
            QString::fromLatin1(setting) == QLatin1String(".TIF") ? QStringLiteral("Fichier TIF (*.TIF)|*.TIF|")
                                                                  : QStringLiteral("Fichier JPG (*.JPG)|*.JPG|"));
        // A cancelled dialog: the failure box once, without detail.
        ASSERT_EQ(prompts.tasks().size(), 1);
        EXPECT_EQ(prompts.tasks()[0].kind, tmkError);
        EXPECT_EQ(prompts.tasks()[0].instruction, kFailInstruction);
        EXPECT_EQ(prompts.tasks()[0].content, kFailContent);
        EXPECT_TRUE(prompts.tasks()[0].detail.isEmpty());
    }
    EXPECT_FALSE(w->document()->wasSaved());
}

TEST_F(ExportDocumentTest, TypedExtensionGivesWayToTheFormatsOne)
{
    auto w = window(DocumentWindow::Skin::Classic);
    // The typed extension belongs to another format than the one exported, so it is replaced:
    // "photo.PNG" exported as JPEG becomes "photo.JPG".
    prompts.saveAs(path(QStringLiteral("photo.PNG")));
    ASSERT_EQ(exportAs(w.get(), OutputKind::Jpeg), xxresOK);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("photo.PNG"))));
    ASSERT_TRUE(QFile::exists(path(QStringLiteral("photo.JPG"))));
    EXPECT_EQ(QImageReader(path(QStringLiteral("photo.JPG"))).format(), QByteArray("jpeg"));
    EXPECT_EQ(w->document()->lastWrittenPath(), path(QStringLiteral("photo.JPG")));

    // The same extension in lower case is kept as typed.
    prompts.saveAs(path(QStringLiteral("photo2.jpg")));
    ASSERT_EQ(exportAs(w.get(), OutputKind::Jpeg), xxresOK);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("photo2.jpg"))));
}

TEST_F(ExportDocumentTest, FailedWriteShowsTwoBoxesAndKeepsTheOldFile)
{
    auto w = window(DocumentWindow::Skin::Modern);
    const QString target = path(QStringLiteral("ancien.PNG"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("contenu d'origine");
    }
    ASSERT_TRUE(
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::WriteOther | QFileDevice::ExeOther));
    // Write permissions mean nothing to the super-user: export as an ordinary user then.
    const bool root = geteuid() == 0;
    if (root) {
        // Only the effective user id changes. The real one stays 0, which is what allows the
        // switch back after the export.
        ASSERT_EQ(seteuid(65534), 0);
    }
    prompts.saveAs(target);
    const TxxResult result = exportAs(w.get(), OutputKind::Png);
    // Restored before any check on the outcome: a fatal assertion leaves the test at once, and
    // later tests would otherwise run as the ordinary user.
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }

    EXPECT_EQ(result, xxresERROR);
    // A failed write differs from a cancelled one: the result is xxresERROR instead of xxresKO,
    // and a first box carrying the error detail comes before the general box without detail.
    ASSERT_EQ(prompts.tasks().size(), 2) << prompts.unscripted();
    EXPECT_EQ(prompts.tasks()[0].kind, tmkError);
    EXPECT_EQ(prompts.tasks()[0].instruction, kFailInstruction);
    EXPECT_EQ(prompts.tasks()[0].content, kFailContent);
    EXPECT_FALSE(prompts.tasks()[0].detail.isEmpty());
    EXPECT_EQ(prompts.tasks()[1].instruction, kFailInstruction);
    EXPECT_TRUE(prompts.tasks()[1].detail.isEmpty());

    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("contenu d'origine"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("ancien.PNG") });
    EXPECT_FALSE(w->document()->wasSaved());
    EXPECT_TRUE(w->document()->lastWrittenPath().isEmpty());
}

TEST_F(ExportDocumentTest, ModernSkinTakesThePathOfTheFirstExportAsCaption)
{
    auto w = window(DocumentWindow::Skin::Modern);
    const QString tab = w->windowTitle();
    const QString first = path(QStringLiteral("premier.PDF"));
    // Answers are consumed in order, one per export: the PDF export takes the first path, the PNG
    // export the second.
    prompts.saveAs(first).saveAs(path(QStringLiteral("second.PNG")));
    ASSERT_EQ(exportAs(w.get(), OutputKind::Pdf), xxresOK);
    EXPECT_EQ(w->document()->caption(), first);
    EXPECT_EQ(w->windowTitle(), tab);
    EXPECT_TRUE(w->document()->wasSaved());
    ASSERT_EQ(exportAs(w.get(), OutputKind::Png), xxresOK);
    // Only the first export sets the caption. The second moves the last written path and leaves
    // the caption alone.
    EXPECT_EQ(w->document()->caption(), first);
    EXPECT_EQ(w->document()->lastWrittenPath(), path(QStringLiteral("second.PNG")));
}

TEST_F(ExportDocumentTest, ExportCancelledHalfWayKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    // The real BMP writer, held at its first progress point past 0 % until the test has asked
    // the stop, so that the stop always lands half-way through the file.
    const TImageWriter bmp = ImageWriterRegistry::writerFor(QStringLiteral("BMP"));
    ASSERT_TRUE(bmp);
    // Atomics, because the writer sets and waits on these flags in the background while the test
    // reads and sets them from its own thread.
    std::atomic<bool> reached { false };
    std::atomic<bool> released { false };
    // The value is stored before the notification, since a woken waiter checks it again and would
    // go back to sleep on false.
    const auto release = [&released] {
        released = true;
        released.notify_all();
    };
    std::atomic<bool> oldKeptMeanwhile { false };
    const QString target = path(QStringLiteral("ancien.BMP"));
    const QByteArray oldBytes("contenu d'origine, intact");
    // The wrapper hands the work to the real writer through its own copy, because asking the
    // registry for "BMP" would now return the wrapper itself.
    ImageWriterRegistry::registerWriter(
        QStringLiteral("BMP"), [&, bmp](const TDibGraphic &image, QIODevice &device, const TImageProgress &progress) {
            const TImageProgress held = [&](int percent) {
                // exchange returns the former value, so just the first point strictly between 0
                // and 100 holds. With 0, 3, 7 the writer passes 0, stops at 3 and runs through 7.
                if (percent > 0 && percent < 100 && !reached.exchange(true)) {
                    QFile old(target);
                    // The target is read while the writer stands still part-way. The outcome is
                    // kept in a flag and checked later by the test's thread.
                    oldKeptMeanwhile = old.open(QIODevice::ReadOnly) && old.readAll() == oldBytes;
                    // Blocks while the flag is false and returns immediately if it is already
                    // true, so a release that comes early is not lost.
                    released.wait(false);
                }
                // Asked only after the release, so the answer passed to the real writer already
                // takes the requested stop into account.
                return progress(percent);
            };
            return bmp(image, device, held);
        });

    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(oldBytes);
    }
    auto w = window(DocumentWindow::Skin::Modern);
    // Whatever the test reaches, a held writer is let go before the window waits for it.
    struct LetGo {
        std::function<void()> release;
        ~LetGo() { release(); }
    } letGo { release };
    TDibGraphic page(2000, 1500, ifTrueColor, 300, 300);
    page.mutableImage().fill(qRgb(10, 20, 30));
    w->loadPage(page);
    // A child widget counts as visible only once its window is shown, and the cancel button is
    // checked and clicked below.
    w->show();
    prompts.saveAs(target);
    std::optional<TxxResult> result;
    QObject::connect(w.get(), &DocumentWindow::exportFinished, [&](TxxResult r) { result = r; });
    // The return value only says that the export was started; the final result arrives through
    // exportFinished.
    EXPECT_EQ(ExportDocumentAs(w.get(), OutputKind::Bmp), xxresOK) << "the write runs in the background";
    EXPECT_TRUE(QTest::qWaitFor([&] { return reached.load(); }, 10000));
    EXPECT_TRUE(w->editRunning());
    // The writer is still held here, so the export cannot finish before the progress display and
    // its button appear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->progressShown(); }, 5000));
    ASSERT_TRUE(w->cancelButton()->isVisible());
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    // Comes after the click: a writer released earlier could complete the file before the stop was
    // asked.
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));

    EXPECT_EQ(*result, xxresKO);
    EXPECT_TRUE(oldKeptMeanwhile.load()) << "half-way, the data goes elsewhere than the target";
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), oldBytes);
    // Hidden files are listed too, so a temporary file with a leading dot would show up as an
    // extra entry.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("ancien.BMP") });
    // Cancelled like a cancelled dialog: the failure box once, without detail.
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, kFailInstruction);
    EXPECT_TRUE(prompts.tasks()[0].detail.isEmpty());
    EXPECT_FALSE(w->document()->wasSaved());
    EXPECT_TRUE(w->document()->lastWrittenPath().isEmpty());
    EXPECT_FALSE(w->editRunning());
    EXPECT_FALSE(w->cancelButton()->isVisible());

    // While an export runs, an edit or a second export is refused with the busy message.
    prompts.clear();
    // Both flags must be reset before the next export starts. With reached still true the writer
    // would not stop at all, and with released still true it would pass straight through the wait.
    reached = false;
    released = false;
    result.reset();
    prompts.saveAs(path(QStringLiteral("nouveau.BMP")));
    ASSERT_EQ(ExportDocumentAs(w.get(), OutputKind::Bmp), xxresOK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached.load(); }, 10000));
    // Refused on the spot, before any dialog: the file request counted below is the one of the
    // export still running.
    EXPECT_EQ(ExportDocumentAs(w.get(), OutputKind::Png), xxresKO);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Traitement en cours !"));
    EXPECT_EQ(prompts.files().size(), 1) << "no file name asked for the refused export";
    // Closing the program: stopped, waited for, then the window closes. The writer goes on once
    // the stop is asked.
    w->cancelWork();
    // Must precede the waiting call, which would otherwise block on a writer that is itself
    // waiting for this release.
    release();
    w->cancelWorkAndWait();
    EXPECT_FALSE(w->editRunning());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("nouveau.BMP"))));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("ancien.BMP") });
    // Puts the real writer back, since the wrapper refers to locals of this test and the registry
    // outlives them.
    ImageWriterRegistry::registerWriter(QStringLiteral("BMP"), bmp);
}

} // namespace

// "Documents PDF avec texte": the drop-down offers it; the page is recognised in the background
// and its French text comes back from poppler. Words of an earlier OCR run on the page as it is
// are used again instead (the document then carries those words); an edit makes them stale.
TEST_F(ExportDocumentTest, SearchablePdfCarriesTheRecognisedTextOrTheStoredWords)
{
    auto w = window(DocumentWindow::Skin::Classic);
    const QAction *item = w->findChild<QAction *>(QStringLiteral("PMNU_EXPORT_PDFTEXT"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Documents PDF avec texte (*.PDF)"));
    const TDibGraphic french = TDibGraphic::fromImage(testenv::renderFrenchPage(2480, 700, 300), 300, 300);
    w->loadPage(french);
    // The "-" argument sends the text to standard output, and simplified() turns line breaks and
    // runs of blanks into single spaces, so a phrase can be compared whatever the layout. If the
    // tool cannot start, the text is empty and the comparisons fail.
    const auto pdfText = [](const QString &file) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), { file, QStringLiteral("-") });
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).simplified();
    };

    // What the window shows as the export starts, and once it has ended.
    struct Shown {
        bool gauge = false;
        QString step;
    };
    const auto exportShowing = [&w](Shown &atStart, Shown &atEnd) {
        std::optional<TxxResult> result;
        const auto c = QObject::connect(w.get(), &DocumentWindow::exportFinished, [&](TxxResult r) { result = r; });
        ExportDocumentAs(w.get(), OutputKind::SearchablePdf);
        // Read right after the command returns, before the event loop runs again, so it captures
        // the first step shown and not a later one.
        atStart = { w->progressShown(), w->statusPanel(0)->text() };
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000)) << "the export never ended";
        QObject::disconnect(c);
        atEnd = { w->progressShown(), w->statusPanel(0)->text() };
        return result.value_or(xxresERROR);
    };
    w->show();
    Shown atStart, atEnd;

    const QString recognised = path(QStringLiteral("reconnu.pdf"));
    prompts.saveAs(recognised);
    ASSERT_EQ(exportShowing(atStart, atEnd), xxresOK) << prompts.unscripted();
    EXPECT_TRUE(atStart.gauge);
    EXPECT_EQ(atStart.step, QStringLiteral("Reconnaissance des caractères de la page 1..."));
    EXPECT_FALSE(atEnd.gauge);
    EXPECT_EQ(atEnd.step, QString());
    ASSERT_EQ(prompts.files().size(), 1);
    EXPECT_EQ(prompts.files()[0].filter, QStringLiteral("Fichier PDF avec texte (*.PDF)|*.PDF|"));
    EXPECT_EQ(prompts.files()[0].fileName, QStringLiteral("Mon document.PDF"));
    EXPECT_TRUE(pdfText(recognised).contains(QStringLiteral("Le comité de lecture a examiné la première édition")))
        << pdfText(recognised).toStdString();
    QProcess check;
    check.start(QStringLiteral("qpdf"), { QStringLiteral("--check"), recognised });
    ASSERT_TRUE(check.waitForFinished(30000));
    // qpdf exits with 0 only when it found neither errors nor warnings in the file's structure.
    EXPECT_EQ(check.exitCode(), 0);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(recognised), QPdfDocument::Error::None);
    // 700 / 300 x 72 = 168 points exactly, while 2480 / 300 x 72 = 595.2, for which the page holds
    // the whole number 595.
    EXPECT_EQ(pdf.pagePointSize(0), QSizeF(595, 168)); // 2480 x 700 pixels at 300 dpi

    Document *document = w->document();
    // The words are stored together with the page they belong to, which lets the document tell
    // later whether they still apply.
    document->setRecognizedWords(document->page(),
        { { QStringLiteral("Mot"), 100, 100, 300, 150 }, { QStringLiteral("déjà"), 350, 100, 500, 150 },
            { QStringLiteral("lu"), 550, 100, 620, 150 } });
    const QString stored = path(QStringLiteral("stocke.pdf"));
    prompts.clear();
    prompts.saveAs(stored);
    ASSERT_EQ(exportShowing(atStart, atEnd), xxresOK);
    // Exact equality, not a search: the stored words replace the recognised text entirely,
    // although the page image still shows the French sentences.
    EXPECT_EQ(pdfText(stored), QStringLiteral("Mot déjà lu"));
    // Nothing to recognise: the file is written at once.
    EXPECT_TRUE(atStart.gauge);
    EXPECT_EQ(atStart.step, QStringLiteral("Écriture du fichier PDF..."));

    // Loading replaces the page, so words tied to the former one are no longer handed out.
    w->loadPage(TDibGraphic::fromImage(testenv::renderFrenchPage(2480, 700, 300), 300, 300));
    EXPECT_FALSE(document->recognizedWords().has_value()) << "other pixels, stale words";
}
