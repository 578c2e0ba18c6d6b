/*
 * Prints pages to PDF files and inspects them with pdfinfo and pdftoppm, so page count, paper
 * shape and ink position are checked on real output. Scripted prompts set up or cancel the
 * QPrinter in place of the user. PrintDocument returns a first result at once and hands the job's
 * end to a callback, so the tests turn the event loop with qWaitFor before they read the PDF.
 * PrintImage and FittedPrintRect are also called directly, for their outcomes and their
 * arithmetic. The last test sends a job through CUPS and finds its file by comparing the output
 * folder before and after.
 */
#include "ui/documents/print_document.h"

#include "support/required_parts.h"
#include "ui/common/scripted_prompts.h"
#include "ui/documents/document_window.h"
#include "ui/documents/image_view.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMdiArea>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Returns standard output only. A program that is missing or prints nothing gives an empty string,
// which the callers below treat as no match.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Media box of page 1 in points, from pdfinfo.
QSizeF pageSize(const QString &pdf)
{
    // A line such as "Page size: 595 x 842 pts" gives QSizeF(595, 842). With no match the size is
    // a default one, for which isEmpty() is true.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                                          .match(run(QStringLiteral("pdfinfo"), { pdf }));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// Returns -1 when pdfinfo gives no count, for example on a file that is still incomplete, so a
// caller can poll until the right number appears.
int pageCount(const QString &pdf)
{
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), { pdf }));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Page 1 rendered at 20 dpi by pdftoppm.
QImage rendered(const QString &pdf, const QString &dir)
{
    const QString base = dir + QStringLiteral("/render");
    QFile::remove(base + QStringLiteral("-1.png"));
    // With -singlefile, pdftoppm writes the first page alone and adds .png to the base name
    // without a page number; that is the name loaded below.
    run(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
            base });
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The rows and columns holding dark ink.
QRect inkBox(const QImage &img)
{
    // Starts as a null rectangle, which the first dark pixel replaces and later ones enlarge. A
    // blank or null image therefore gives an empty box, and the caller asserts against that.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

class PrintDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        installed = std::make_unique<TxxScopedPrompts>(&prompts);
    }

    // The page is black all over, so the ink found in the PDF has exactly the outline of the
    // printed image. The window refers to the fixture's workspace and must be destroyed before it.
    std::unique_ptr<DocumentWindow> window(int width, int height, int dpi = 150)
    {
        auto w = std::make_unique<ClassicDocumentWindow>(workspace);
        TDibGraphic page(width, height, ifTrueColor, dpi, dpi);
        page.mutableImage().fill(Qt::black);
        w->loadPage(page);
        return w;
    }

    // Prints and waits for the job's end; the job's result.
    TxxResult print(DocumentWindow *w, TxxResult *started = nullptr)
    {
        // Empty until the callback runs. If the start is refused or cancelled, its result is
        // returned without waiting; if the wait runs out, the empty value becomes xxresERROR.
        std::optional<TxxResult> ended;
        const TxxResult r = PrintDocument(w, [&](TxxResult result, const QString &) { ended = result; });
        if (started)
            *started = r;
        if (r != xxresOK)
            return r;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 60000));
        return ended.value_or(xxresERROR);
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    DocumentWorkspace workspace;
    TxxScriptedPrompts prompts;
    QTemporaryDir dir;
    // Declared after prompts, so that it is destroyed first and never outlives the object it
    // points to.
    std::unique_ptr<TxxScopedPrompts> installed;
};

TEST(FittedPrintRect, FillsTheWidthOrTheHeight)
{
    // The expected size uses the smaller of the two ratios. For 100x200 in 1000x4000 these are 10
    // and 20, so 10 gives 1000x2000; for 100x1000 they are 10 and 4, so 4 gives 400x4000. The
    // rectangle starts at 0,0 and is not centred. An image with no width gives an empty rectangle.
    struct Case {
        QSize image, printable;
        QRect expected;
    } cases[] = {
        { { 100, 200 }, { 1000, 4000 }, { 0, 0, 1000, 2000 } }, // width filled
        { { 100, 1000 }, { 1000, 4000 }, { 0, 0, 400, 4000 } }, // much taller: height filled
        { { 100, 400 }, { 1000, 4000 }, { 0, 0, 1000, 4000 } }, // exactly the area
        { { 300, 200 }, { 4000, 1000 }, { 0, 0, 1500, 1000 } },
        { { 0, 10 }, { 100, 100 }, {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(FittedPrintRect(c.image, c.printable), c.expected) << c.image.width() << "x" << c.image.height();
}

TEST_F(PrintDocumentTest, OrientationComesFromThePageAndThePageFillsThePrintableArea)
{
    // In the first two cases the orientation chosen in the set-up contradicts the page, so a pass
    // shows that the page decides. On A4 the long side is 1.41 times the short one: 800/600 = 1.33
    // and 800/500 = 1.6 both fill the width, while 2000/200 = 10 fills the height.
    struct Case {
        const char *name;
        QSize page;
        bool chosenLandscape;
        bool wide; // media box wider than high
        bool fillsWidth; // else fills the height
    } cases[] = {
        { "portrait, landscape chosen", { 600, 800 }, true, false, true },
        { "landscape, portrait chosen", { 800, 500 }, false, true, true },
        { "very tall", { 200, 2000 }, false, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case name becomes the file name, "very tall" giving very_tall.pdf, so no case can
        // read the PDF of another.
        const QString pdf = path(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')) + ".pdf");
        // The function captures pdf and c by reference, so it must be used up within this turn of
        // the loop.
        prompts.printer([&](QPrinter &p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            p.setPageOrientation(c.chosenLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        });
        auto w = window(c.page.width(), c.page.height());
        ASSERT_EQ(print(w.get()), xxresOK);
        EXPECT_EQ(prompts.printerSetups(), 1);
        // Resets the count of set-ups, so that each case can expect exactly one.
        prompts.clear();

        const QSizeF size = pageSize(pdf);
        ASSERT_FALSE(size.isEmpty()) << "no PDF written";
        EXPECT_EQ(pageCount(pdf), 1);
        EXPECT_EQ(size.width() > size.height(), c.wide) << size.width() << "x" << size.height();

        // The black page lies at the top left of the printable area, filling its width or height.
        const QImage img = rendered(pdf, dir.path());
        const QRect ink = inkBox(img);
        ASSERT_FALSE(ink.isEmpty());
        const int margin = ink.left(); // Qt's default margins, the same on each side
        // One pixel at 20 dpi is a twentieth of an inch, so a difference of one allows for
        // rounding in the rendering.
        EXPECT_LE(std::abs(ink.top() - margin), 1);
        if (c.fillsWidth) {
            // right() is the last inked column, hence the extra 1: with a width of 165 and a last
            // column of 157, 165 - 157 - 1 leaves 7 blank columns.
            EXPECT_LE(std::abs(img.width() - ink.right() - 1 - margin), 1);
            // The height must follow from the width in the page's own proportions, which rules out
            // an image stretched to the area.
            EXPECT_NEAR(double(ink.height()) / ink.width(), double(c.page.height()) / c.page.width(), 0.05);
        } else {
            EXPECT_LE(std::abs(img.height() - ink.bottom() - 1 - margin), 1);
            // The tall page is ten times higher than wide, so even at full height its ink covers
            // much less than half the sheet's width.
            EXPECT_LT(ink.width(), img.width() / 2);
        }
    }
}

TEST_F(PrintDocumentTest, CancelledSetUpPrintsNothingAndCopiesAreHonoured)
{
    auto w = window(300, 400);
    // The cancelled attempt comes first and on the same window, so the print that follows also
    // shows that a cancel does not block later jobs.
    prompts.cancelPrinter();
    EXPECT_EQ(PrintDocument(w.get()), xxresKO);
    EXPECT_EQ(PendingPrintJobs(), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(prompts.tasks().isEmpty());

    const QString pdf = path("copies.pdf");
    // The last argument is the number of copies; in a PDF they appear as repeated pages, so one
    // page gives three.
    prompts.printToPdf(pdf, false, 3);
    ASSERT_EQ(print(w.get()), xxresOK);
    EXPECT_EQ(pageCount(pdf), 3);
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

TEST_F(PrintDocumentTest, AFailedJobIsReported)
{
    auto w = window(300, 400);
    prompts.printToPdf(QStringLiteral("/nonexistent-folder/x.pdf"));
    EXPECT_EQ(print(w.get()), xxresERROR);
    // print() also gives xxresERROR when its wait runs out, so the single error box is what proves
    // that the failure was reported.
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Erreur durant l'impression !"));
}

TEST_F(PrintDocumentTest, PrintImageGivesTheKindOfEachEndAndTheErrorBoxText)
{
    TDibGraphic page(60, 80, ifTrueColor, 150, 150);
    page.mutableImage().fill(Qt::black);
    const QString missing = QStringLiteral("/nonexistent-folder/x.pdf");
    // An empty kind stands for success. A progress function that returns false stops the job, and
    // the cases that fail before any painting pass an empty function.
    const struct {
        const char *name;
        TDibGraphic image;
        QString file;
        std::function<bool(int)> progress;
        std::optional<FailureKind> kind; // none: printed
        QString detail;
    } cases[] = {
        { "printed", page, path("printed.pdf"), [](int) { return true; }, std::nullopt, QString() },
        { "empty page", TDibGraphic(), path("empty.pdf"), {}, FailureKind::Internal,
            QStringLiteral("Le document à imprimer est vide.") },
        { "folder missing", page, missing, {}, FailureKind::DeviceError,
            QStringLiteral("L'impression n'a pu commencer sur « %1 ».").arg(missing) },
        { "stopped", page, path("stopped.pdf"), [](int) { return false; }, FailureKind::Cancelled, QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(c.file);
        const Outcome printed = PrintImage(c.image, printer, c.progress);
        // This has to be an ASSERT, since kind() and detail() are read below only for an outcome
        // that failed.
        ASSERT_EQ(printed.ok(), !c.kind.has_value());
        if (!c.kind) {
            EXPECT_EQ(pageCount(c.file), 1);
            continue;
        }
        EXPECT_EQ(printed.kind(), *c.kind) << failureKindName(printed.kind());
        EXPECT_EQ(printed.detail(), c.detail);
    }
}

TEST_F(PrintDocumentTest, A600DpiPagePrintsWhileTheWindowKeepsWorking)
{
    // At 600 dpi, 8.27 x 11.69 inches make 4960 x 7016 pixels, nearly 35 million, which gives the
    // job enough work to be still running when the command returns.
    auto w = window(4960, 7016, 600); // A4 at 600 dpi
    const QString pdf = path("a4-600.pdf");
    prompts.printToPdf(pdf);
    bool ended = false;
    ASSERT_EQ(PrintDocument(w.get(),
                  [&](TxxResult r, const QString &) {
                      EXPECT_EQ(r, xxresOK);
                      ended = true;
                  }),
        xxresOK);
    // The command returned before the page was painted; the event loop turns meanwhile.
    EXPECT_FALSE(ended);
    // Counts timer events received before the job's end. If painting held the window's thread, the
    // timer could not fire in that time and the count would stay 0.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!ended)
            ++ticks;
    });
    timer.start(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 120000));
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(pageCount(pdf), 1);
}

TEST_F(PrintDocumentTest, PopupPrintNeedsAFileNameWhilePrintButtonWorks)
{
    AddPrintCommands(workspace.commands());
    auto w = window(300, 400);
    w->updateMenuState();
    QAction *popup = w->findChild<QAction *>(QStringLiteral("PMNU_PRINT"));
    ASSERT_TRUE(popup);
    // A page loaded from memory has no file name yet. That disables the popup entry, but not the
    // button checked next.
    EXPECT_FALSE(popup->isEnabled());
    auto *button = w->findChild<QToolButton *>(QStringLiteral("PB_PRINT"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isEnabled());
    const QString pdf = path("button.pdf");
    prompts.printToPdf(pdf);
    button->click();
    // A click gives the test no callback, so it polls. The pending count alone is also 0 before a
    // job starts, which is why the file must exist too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return PendingPrintJobs() == 0 && QFileInfo::exists(pdf); }, 60000));
    EXPECT_EQ(pageCount(pdf), 1);

    w->document()->setFileName(path("page.png"));
    // The popup entry is not checked until the menu state has been worked out again from the new
    // file name.
    w->updateMenuState();
    EXPECT_TRUE(popup->isEnabled());
}

TEST_F(PrintDocumentTest, PhotocopyPrintsEachPageInItsOwnJobAndClosesItsWindow)
{
    AddPrintCommands(workspace.commands());
    QMdiArea area;
    workspace.setArea(&area);
    // Wider than high, so the check on the page size further down also covers orientation on this
    // path.
    TDibGraphic page(400, 300, ifTrueColor, 150, 150);
    page.mutableImage().fill(Qt::black);
    prompts.cancelPrinter();
    EXPECT_EQ(workspace.PrintBitmapDocument(page), xxresKO);
    const QString pdf = path("photocopy.pdf");
    prompts.printToPdf(pdf);
    EXPECT_EQ(workspace.PrintBitmapDocument(page), xxresOK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PendingPrintJobs() == 0; }, 60000));
    // One more turn of the event loop lets a window close that was queued at the job's end take
    // effect.
    QTest::qWait(0);
    // Covers both calls: neither the cancelled photocopy nor the printed one may leave a window
    // behind.
    EXPECT_TRUE(workspace.OpenDocuments().isEmpty());
    EXPECT_EQ(pageCount(pdf), 1);
    EXPECT_GT(pageSize(pdf).width(), pageSize(pdf).height());
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

// A real job through the CUPS scheduler to the cups-pdf printer that scripts/start-print-server
// sets up.
TEST_F(PrintDocumentTest, RealJobThroughCups)
{
    const QString queue = QStringLiteral("VellumioPDF");
    // Two conditions are needed: the scheduler answers that it is running, and lpstat prints
    // something for this queue.
    VL_NEED_PRINTER(run(QStringLiteral("lpstat"), { QStringLiteral("-r") }).contains(QStringLiteral("is running"))
        && !run(QStringLiteral("lpstat"), { QStringLiteral("-p"), queue }).isEmpty())
        << "CUPS with the printer " << queue.toStdString() << " is not available: run scripts/start-print-server";
    // cups-pdf writes into the submitting user's PDF folder, naming the file after the job title
    // (a file of the same title is written over); the job's file is the one that is new or changed.
    const passwd *pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    // The home folder comes from the user database and not from HOME, because cups-pdf runs under
    // the scheduler and does not see this process's environment.
    const QDir out(QString::fromLocal8Bit(pw->pw_dir) + QStringLiteral("/PDF"));
    // A snapshot of the folder by file name, with time and size, so that a file written over under
    // the same name still shows as changed.
    const auto pdfs = [&] {
        QMap<QString, QPair<QDateTime, qint64>> files;
        for (const QFileInfo &f : out.entryInfoList({ QStringLiteral("*.pdf") }, QDir::Files))
            files.insert(f.fileName(), { f.lastModified(), f.size() });
        return files;
    };
    // This snapshot and the list of completed jobs must both be taken before printing, or the new
    // job could not be told from older ones.
    const auto earlier = pdfs();
    const QString before = run(
        QStringLiteral("lpstat"), { QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), queue });
    prompts.printer([&](QPrinter &p) { p.setPrinterName(queue); });
    auto w = window(600, 800);
    ASSERT_EQ(print(w.get()), xxresOK);
    // The scheduler lists the job as completed once cups-pdf has written it.
    QString completed;
    const bool done = QTest::qWaitFor(
        [&] {
            completed = run(QStringLiteral("lpstat"),
                { QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), queue });
            // lpstat prints one line for each job, so one more newline than before means that
            // another job has completed.
            return completed.count(QLatin1Char('\n')) > before.count(QLatin1Char('\n'));
        },
        60000);
    EXPECT_TRUE(done) << completed.toStdString();
    QString written;
    const bool appeared = QTest::qWaitFor(
        [&] {
            const auto now = pdfs();
            // For a name not seen earlier, value() returns an invalid date and size 0, which
            // differs from any real file, so new files and rewritten ones are both caught.
            for (auto it = now.cbegin(); it != now.cend(); ++it)
                if (earlier.value(it.key()) != it.value())
                    written = it.key();
            return !written.isEmpty();
        },
        60000);
    ASSERT_TRUE(appeared) << "no new PDF in " << out.path().toStdString();
    const QString file = out.filePath(written);
    EXPECT_TRUE(written.contains(QStringLiteral("Vellumio"))) << written.toStdString();
    // cups-pdf may still be writing when the file first shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pageCount(file) == 1; }, 30000)) << "pages: " << pageCount(file);
    // The file lies in the user's own folder, which the temporary directory does not clean up, so
    // it is removed here.
    QFile::remove(file);
}

} // namespace
