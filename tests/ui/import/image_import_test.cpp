/*
 * Runs the import commands end to end on files made on the spot and checks the documents, messages
 * and gauge calls that result. The fixture sets up a tabbed area, a workspace attached to it and
 * scripted answers for the application's own prompts. The conversion library's dialogs are real Qt
 * windows instead, so a timer answers them while the command blocks. Results follow one pattern:
 * xxresOK with windows open, xxresKO for a cancelled choice, xxresERROR for a failed PDF
 * conversion or a missing given file; an unreadable image picked through the import command also
 * gives xxresKO, but with an error box.
 */
#include "ui/import/image_import.h"

#include "convlib/test_pdf_builder.h"
#include "core/common/app_environment.h"
#include "core/common/progress_gauge.h"
#include "core/imaging/image_writer_registry.h"
#include "core/imaging/multipage_tiff.h"
#include "ui/common/qt_prompts.h"
#include "ui/common/scripted_prompts.h"
#include "ui/documents/document_window.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/export_document.h"
#include "ui/documents/image_formats.h"
#include "ui/documents/image_view.h"

#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// Lets googletest print a QString as text when a comparison fails. It is found by argument lookup,
// so it has to stay in the namespace of QString, outside the unnamed one below.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Image and PDF imports report failure under the same two texts; only the detail differs.
const QString kImportInstruction = QStringLiteral("Erreur durant l'importation");
const QString kImportContent = QStringLiteral("L'importation n'a pu être réalisée.");

// Builds a small one-colour picture in the given format, carrying its resolution. Qt stores whole
// dots per metre, so 300 dpi becomes 11811 and 72 dpi becomes 2835, which still come back as 300
// and 72 once rounded.
QByteArray encode(int dpi, const char *format)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 90));
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Holds what each import test needs. Members are destroyed in reverse order, so the scripted
// prompts are uninstalled before they go, and the workspace outlives the area; TearDown therefore
// detaches the area while both still exist.
class ImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_area = std::make_unique<QMdiArea>();
        m_area->setViewMode(QMdiArea::TabbedView);
        m_area->resize(1000, 700);
        m_area->show();
        workspace.setArea(m_area.get());
        m_installed = std::make_unique<TxxScopedPrompts>(&prompts);
    }
    void TearDown() override
    {
        for (DocumentWindow *w : workspace.OpenDocuments()) {
            // Marks the close as already confirmed, so that closing a document asks nothing during
            // clean-up.
            w->setCloseConfirmed(true);
            w->close();
        }
        // Deletions requested with deleteLater wait for the event loop, which no longer runs here.
        // Sending them now lets the windows go while the area and the workspace are still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        workspace.setArea(nullptr);
    }

    // Returns the full path. The file is closed, and so flushed, when f goes out of scope, before
    // the caller can open it.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Answers the conversion library's own dialogs as a user would, while `run` executes.
    void answeringLibraryDialogs(const QString &pdf, const QString &page, const std::function<void()> &run)
    {
        // The command blocks in nested modal loops, but timers still fire inside them, so polling
        // every 20 ms meets each dialog in turn. The timer is local and stops when this method
        // returns, so the captured references cannot outlive their targets.
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                // The file dialog may still be reading its folder when it is first answered;
                // its notice is dismissed and the answer given again.
                box->reject();
            } else if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                // The titles are kept for the tests to compare; one that stays empty means that
                // dialog was never met.
                libraryFileTitle = files->windowTitle();
                // An empty path stands for a user who cancels the choice.
                if (pdf.isEmpty()) {
                    files->reject();
                } else {
                    // The full path typed in the name field, as a user may do.
                    files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(pdf);
                    // accept() is protected in QFileDialog but public in QDialog. The call is
                    // virtual, so the file dialog's own version still runs.
                    static_cast<QDialog *>(files)->accept();
                }
            } else if (modal) {
                // The page prompt is recognised by the object name of its edit. A modal window
                // without that edit is left alone.
                if (auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("EF_PAGE"))) {
                    libraryPromptTitle = modal->windowTitle();
                    edit->setText(page);
                    modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
                }
            }
        });
        timer.start();
        run();
    }

    DocumentWorkspace workspace;
    TxxScriptedPrompts prompts;
    QTemporaryDir m_dir;
    std::unique_ptr<QMdiArea> m_area;
    std::unique_ptr<TxxScopedPrompts> m_installed;
    QString libraryFileTitle;
    QString libraryPromptTitle;
};

TEST_F(ImportTest, ImageFileOpensAWindowTitledByItsPathKeepingItsResolution)
{
    // The second case has an upper-case extension, and only the BMP file is expected to be flagged
    // as a bitmap. Each has its own resolution, so a fixed default could not pass for all four.
    const struct {
        const char *name;
        QByteArray bytes;
        bool isBitmap;
        int dpi;
    } cases[] = {
        { "scan.jpeg", encode(300, "JPEG"), false, 300 },
        { "SCAN.JPEG", encode(200, "JPEG"), false, 200 },
        { "page.bmp", encode(600, "BMP"), true, 600 },
        { "logo.png", encode(72, "PNG"), false, 72 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(QString::fromUtf8(c.name), c.bytes);
        DocumentWindow *w = nullptr;
        ASSERT_EQ(OpenFileDocument(workspace, QString(), file, false, true, &w), xxresOK) << prompts.tasks().size();
        ASSERT_NE(w, nullptr);
        // With no title given, the caption is the full path while the tab shows the bare file
        // name.
        EXPECT_EQ(w->document()->caption(), file);
        EXPECT_EQ(w->document()->tabText(), QString::fromUtf8(c.name));
        EXPECT_EQ(w->document()->fileName(), file);
        EXPECT_EQ(w->document()->isBitmap(), c.isBitmap);
        const TDibGraphic &g = w->IMG_DOCUMENT()->graphic();
        EXPECT_EQ(g.Width(), 64);
        EXPECT_EQ(g.Height(), 48);
        EXPECT_EQ(g.XDotsPerInch(), c.dpi);
        EXPECT_EQ(g.YDotsPerInch(), c.dpi);
        EXPECT_EQ(w->document()->width(), 64);
    }
    // The windows of earlier rounds stay open, so the four cases add up.
    EXPECT_EQ(workspace.OpenDocuments().size(), 4);
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

TEST_F(ImportTest, GivenTitleNamesCaptionAndTab)
{
    DocumentWindow *w = nullptr;
    // A given title replaces both the path in the caption and the file name on the tab.
    ASSERT_EQ(OpenFileDocument(workspace, QStringLiteral("Relevé"), write(QStringLiteral("r.png"), encode(96, "PNG")),
                  false, true, &w),
        xxresOK);
    EXPECT_EQ(w->document()->caption(), QStringLiteral("Relevé"));
    EXPECT_EQ(w->document()->tabText(), QStringLiteral("Relevé"));
}

TEST_F(ImportTest, ImportCommandAsksForAFileAndReportsWhatCannotBeRead)
{
    // The length is passed because the data contains zero bytes: without it the array would end at
    // the first one, after 7 bytes instead of 10.
    const QString gif = write(QStringLiteral("photo.gif"), QByteArray("GIF89a\x01\x00\x01\x00", 10));
    // The extension is a supported one but the content is not an image, so this fails on reading
    // rather than on the format.
    const QString text = write(QStringLiteral("notes.PNG"), QByteArray("rien qu'un texte\n"));
    // The answers are used in order, one for each of the three commands below.
    prompts.open(gif).open(text).cancelFile();

    EXPECT_EQ(ImportImageCommand(workspace), xxresKO);
    EXPECT_EQ(ImportImageCommand(workspace), xxresKO);
    EXPECT_EQ(ImportImageCommand(workspace), xxresKO);
    EXPECT_TRUE(workspace.OpenDocuments().isEmpty());

    ASSERT_EQ(prompts.files().size(), 3);
    const TxxFileRequest &asked = prompts.files()[0];
    EXPECT_FALSE(asked.save);
    EXPECT_EQ(asked.title, QStringLiteral("Sélectionner un fichier à importer"));
    EXPECT_EQ(asked.filter,
        QStringLiteral("Tous les fichiers (*.*)|*.*|Images JPEG (*.JPG)|*.JPG|Images Bitmap (*.BMP)|*.BMP|"
                       "Images PNG (*.PNG)|*.PNG|Images GIF (*.GIF)|*.GIF|Images TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|"
                       "Images WebP (*.WEBP)|*.WEBP|"));
    EXPECT_TRUE(asked.nameFilters.contains(QStringLiteral("Images WebP (*.WEBP)")));
    EXPECT_EQ(asked.filterIndex, 1);
    EXPECT_TRUE(asked.mustExist);

    // Two error boxes (GIF, text file); the cancelled dialog shows nothing.
    ASSERT_EQ(prompts.tasks().size(), 2);
    for (const TxxTaskRequest &t : prompts.tasks()) {
        EXPECT_EQ(t.kind, tmkError);
        EXPECT_EQ(t.instruction, kImportInstruction);
        EXPECT_EQ(t.content, kImportContent);
    }
    // The detail gives the extension in upper case although the file is named photo.gif.
    EXPECT_EQ(prompts.tasks()[0].detail, QStringLiteral("Le format \".GIF\" n'est pas supporté."));
    EXPECT_TRUE(prompts.tasks()[1].detail.startsWith(QStringLiteral("Erreur retournée : \"")))
        << prompts.tasks()[1].detail.toStdString();
}

// What the import's gauge was told.
struct GaugeCalls {
    int shows = 0, closes = 0;
    QStringList pages;
    QList<int> values;
};

// The gauge is created by the factory and owned elsewhere, so the test has no handle on it. The
// calls are gathered in this one shared record, which outlives every gauge and must be cleared
// before use.
GaugeCalls &gaugeCalls()
{
    static GaugeCalls calls;
    return calls;
}

// Keeps the headless behaviour by calling the base class first, then notes the call in the shared
// record.
class RecordingGauge : public HeadlessGauge
{
public:
    void Show(const QString &operation, bool showProgress) override
    {
        HeadlessGauge::Show(operation, showProgress);
        ++gaugeCalls().shows;
    }
    void Update(const QString &operation, const QString &text1, const QString &text2, qint16 value) override
    {
        HeadlessGauge::Update(operation, text1, text2, value);
        // Updates whose second text is not about a page are left out of the page list, so that
        // list shows only the page sequence.
        if (text2.startsWith(QStringLiteral("Page")))
            gaugeCalls().pages << text2;
        gaugeCalls().values << value;
    }
    void Close() override
    {
        HeadlessGauge::Close();
        ++gaugeCalls().closes;
    }
};

TEST_F(ImportTest, ThreePageTiffChosenInTheDialogOpensThreeDocumentsInOrderUnderOneGauge)
{
    // The factory has to be in place before the import asks for a gauge.
    setProgressGaugeFactory([] { return std::make_unique<RecordingGauge>(); });
    gaugeCalls() = {};
    std::unique_ptr<AppEnvironment> general;
    // An environment is created only when none exists yet; this test then owns it and releases it
    // at the end.
    if (!appEnvironment())
        general = std::make_unique<AppEnvironment>();

    const QString path = m_dir.filePath(QStringLiteral("courrier.tif"));
    // Each page has a size of its own, so a swapped or repeated page shows up in the checks below.
    ASSERT_TRUE(testimg::writeMultiPageTiff(path, { QSize(60, 80), QSize(61, 81), QSize(62, 82) }));
    prompts.open(path);
    EXPECT_EQ(ImportImageCommand(workspace), xxresOK);
    EXPECT_TRUE(prompts.tasks().isEmpty());
    ASSERT_EQ(prompts.files().size(), 1);
    EXPECT_TRUE(prompts.files()[0].filter.contains(QStringLiteral("Images TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|"
                                                                  "Images WebP (*.WEBP)|*.WEBP|")));

    // The tabs, left to right.
    QList<DocumentWindow *> windows;
    // Creation order is asked for explicitly, because the order of the pages is what is being
    // tested.
    for (QMdiSubWindow *sub : m_area->subWindowList(QMdiArea::CreationOrder))
        windows << qobject_cast<DocumentWindow *>(sub);
    ASSERT_EQ(windows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TDibGraphic &g = windows[i]->IMG_DOCUMENT()->graphic();
        EXPECT_EQ(QSize(g.Width(), g.Height()), QSize(60 + i, 80 + i));
        // The grey level also identifies the page: 40, 80 and 120 for pages 1 to 3.
        EXPECT_EQ(qGray(g.image().pixel(3, 3)), 40 * (i + 1));
        EXPECT_EQ(g.XDotsPerInch(), 200);
        EXPECT_EQ(windows[i]->document()->fileName(), path);
        EXPECT_EQ(windows[i]->document()->tabText(), QStringLiteral("courrier.tif (page %1 sur 3)").arg(i + 1));
        EXPECT_EQ(windows[i]->document()->caption(), path + QStringLiteral(" (page %1 sur 3)").arg(i + 1));
    }
    // One gauge covers the whole file: it is shown and closed once, not once per page.
    EXPECT_EQ(gaugeCalls().shows, 1);
    EXPECT_EQ(gaugeCalls().closes, 1);
    EXPECT_EQ(gaugeCalls().pages,
        QStringList({ QStringLiteral("Page n° 1 sur 3"), QStringLiteral("Page n° 2 sur 3"),
            QStringLiteral("Page n° 3 sur 3") }));
    general.reset();
    // An empty factory removes the recording gauge, so later tests do not get it.
    setProgressGaugeFactory({});
}

TEST_F(ImportTest, TruncatedJpegOpensWithAWarning)
{
    // The top 100 rows are one flat colour and compress to very little, while the rows below are
    // busy and take most of the bytes. Cutting off the last third of the file therefore hits the
    // lower part and leaves the top readable.
    QImage picture(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            picture.setPixel(x, y, y < 100 ? qRgb(10, 200, 90) : qRgb(x % 256, (x * y) % 256, y % 256));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG", 90));
    const QString path = write(QStringLiteral("coupée.jpg"), jpeg.left(jpeg.size() * 2 / 3));
    DocumentWindow *w = nullptr;
    // A cut file still counts as a success: the window opens and the user gets a warning, not an
    // error.
    ASSERT_EQ(OpenFileDocument(workspace, QString(), path, false, true, &w), xxresOK);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].kind, tmkWarning);
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("L'image est incomplète : la fin du fichier manque."));
    // The top of the picture was read.
    const QRgb top = w->IMG_DOCUMENT()->graphic().image().pixel(5, 2);
    // JPEG is lossy, so the colour may be off by up to 4 per channel.
    EXPECT_NEAR(qRed(top), 10, 4);
    EXPECT_NEAR(qGreen(top), 200, 4);
    EXPECT_NEAR(qBlue(top), 90, 4);
}

TEST_F(ImportTest, MissingGivenFileIsReported)
{
    const QString missing = m_dir.filePath(QStringLiteral("absent.jpg"));
    // The window argument is left out, as nothing opens here. A missing file gives xxresERROR,
    // where a cancelled dialog gives xxresKO.
    EXPECT_EQ(OpenFileDocument(workspace, QString(), missing, false, true), xxresERROR);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Impossible d'accéder au fichier !"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Le document demandé n'a pas été trouvé."));
    EXPECT_EQ(prompts.tasks()[0].detail, missing);
    EXPECT_TRUE(workspace.OpenDocuments().isEmpty());
}

TEST_F(ImportTest, PdfPageTwoOfTwoOpensAtOneHundredTwentyDpiAndExportsBackAtItsSize)
{
    const QString pdf = m_dir.filePath(QStringLiteral("courrier.pdf"));
    ASSERT_TRUE(testpdf::writeLetter(pdf, 2));

    // Starts at a value other than the expected one, so a command that never ran cannot pass.
    TxxResult result = xxresERROR;
    DocumentWindow *w = nullptr;
    answeringLibraryDialogs(pdf, QStringLiteral("2"), [&] { result = ImportPdfPageCommand(workspace); });
    ASSERT_EQ(result, xxresOK);
    EXPECT_EQ(libraryFileTitle, QStringLiteral("Sélectionner un fichier PDF à importer"));
    EXPECT_EQ(libraryPromptTitle, QStringLiteral("Page PDF à importer"));
    ASSERT_EQ(workspace.OpenDocuments().size(), 1);
    w = workspace.OpenDocuments().first();
    EXPECT_EQ(w->document()->caption(), pdf);
    EXPECT_EQ(w->document()->tabText(), QStringLiteral("courrier.pdf"));
    EXPECT_EQ(w->document()->fileName(), pdf);
    EXPECT_FALSE(w->document()->isBitmap());
    const TDibGraphic &g = w->IMG_DOCUMENT()->graphic();
    // A Letter page is 8.5 by 11 inches; at 120 dpi that makes 1020 by 1320 pixels.
    EXPECT_EQ(g.Width(), 1020);
    EXPECT_EQ(g.Height(), 1320);
    EXPECT_EQ(g.XDotsPerInch(), 120);
    // One inked and one blank spot show that the page was really drawn, not just sized.
    EXPECT_EQ(g.image().pixelColor(60, 60), QColor(Qt::black));
    EXPECT_EQ(g.image().pixelColor(500, 700), QColor(Qt::white));
    EXPECT_TRUE(prompts.tasks().isEmpty());
    // Saves a picture of the area for inspection when the variable names a file; otherwise nothing
    // is written.
    if (qEnvironmentVariableIsSet("VL_KEEP_SCREENSHOT"))
        m_area->grab().save(qEnvironmentVariable("VL_KEEP_SCREENSHOT"));

    // Exported as PDF, the page is US Letter again.
    RegisterImageFormats();
    const QString out = m_dir.filePath(QStringLiteral("retour.PDF"));
    prompts.saveAs(out);
    // The export goes on after the call returns and reports through a signal. The optional stays
    // empty until then, which tells "not finished" from any result; the connection is made before
    // the start so the signal cannot be missed.
    std::optional<TxxResult> exported;
    QObject::connect(w, &DocumentWindow::exportFinished, [&](TxxResult r) { exported = r; });
    ASSERT_EQ(ExportDocumentAs(w, OutputKind::Pdf), xxresOK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exported.has_value(); }, 20000));
    ASSERT_EQ(*exported, xxresOK);
    QPdfDocument back;
    ASSERT_EQ(back.load(out), QPdfDocument::Error::None);
    // PDF sizes are in points, 72 to the inch: 1020 / 120 × 72 = 612 and 1320 / 120 × 72 = 792. A
    // lost resolution would change these numbers.
    EXPECT_EQ(back.pagePointSize(0), QSizeF(612, 792));
}

TEST_F(ImportTest, PdfImportCancelledIsSilentAndAConversionErrorIsShown)
{
    TxxResult result = xxresOK;
    // The empty path makes the helper reject the file dialog, so the page prompt never comes into
    // play.
    answeringLibraryDialogs(QString(), QString(), [&] { result = ImportPdfPageCommand(workspace); });
    EXPECT_EQ(result, xxresKO);
    EXPECT_TRUE(prompts.tasks().isEmpty());

    const QString two = m_dir.filePath(QStringLiteral("deux.pdf"));
    ASSERT_TRUE(testpdf::writeLetter(two, 2));
    // Page 5 of a two-page file gets through the prompt and is refused by the conversion, hence an
    // error with its message instead of a silent return.
    answeringLibraryDialogs(two, QStringLiteral("5"), [&] { result = ImportPdfPageCommand(workspace); });
    EXPECT_EQ(result, xxresERROR);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].kind, tmkError);
    EXPECT_EQ(prompts.tasks()[0].instruction, kImportInstruction);
    EXPECT_EQ(prompts.tasks()[0].content, kImportContent);
    EXPECT_EQ(prompts.tasks()[0].detail,
        QStringLiteral(
            "Vous avez demandé l'exportation de la page 5 alors que le document PDF ne comprend que 2 pages."));
    EXPECT_TRUE(workspace.OpenDocuments().isEmpty());
}

// A file that keeps the PDF engine busy is converted off the user-interface thread: the windows
// keep repainting until the conversion is stopped at its deadline, and the error is shown.
TEST_F(ImportTest, PdfImportThatHitsTheDeadlineLeavesTheWindowsRepainting)
{
    const QString pdf = m_dir.filePath(QStringLiteral("endless.pdf"));
    ASSERT_TRUE(testpdf::writeBytes(pdf, testpdf::buildEndlessDrawing(18)));

    // Counts real paint events, which arrive only while the user-interface thread is processing
    // events.
    class PaintCounter : public QWidget
    {
    public:
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent *) override { ++paints; }
    };
    PaintCounter counter;
    counter.resize(100, 100);
    counter.show();
    QTimer repaint;
    repaint.setInterval(100);
    // Asks for a repaint every 100 ms. If the import blocked the thread, neither this timer nor
    // the paints would run and the count would stand still.
    QObject::connect(&repaint, &QTimer::timeout, &counter, qOverload<>(&QWidget::update));
    repaint.start();

    TxxResult result = xxresOK;
    QElapsedTimer clock;
    int paintsBefore = 0;
    answeringLibraryDialogs(pdf, QString(), [&] {
        // The starting count is taken just before the command, so paints from showing the widget
        // are not credited to the import.
        paintsBefore = counter.paints;
        clock.start();
        result = ImportPdfPageCommand(workspace);
    });
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(result, xxresERROR);
    // The deadline is 10 seconds; the bounds leave room for timer slack below, and for the dialogs
    // and the stopping above.
    EXPECT_GE(elapsed, 9000);
    EXPECT_LT(elapsed, 13000);
    // One repaint every 100 ms asked, most of them done while the conversion ran.
    EXPECT_GE(counter.paints - paintsBefore, int(elapsed / 100) / 2);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, kImportInstruction);
    EXPECT_EQ(prompts.tasks()[0].detail,
        QStringLiteral("Le document PDF n'a pas pu être lu : son traitement a dépassé 10 secondes et a été arrêté. "
                       "Le fichier est sans doute endommagé."));
    EXPECT_TRUE(workspace.OpenDocuments().isEmpty());
}

// What a file manager hands over at start-up: images and PDF files (known by their content) each
// open as a document; a PDF of several pages asks which one; what cannot be opened is reported.
TEST_F(ImportTest, StartupFilesOpenAsDocuments)
{
    const QString png = write(QStringLiteral("logo.png"), encode(72, "PNG"));
    // A PDF without any extension, which can only be recognised by its content.
    const QString single = m_dir.filePath(QStringLiteral("lettre"));
    ASSERT_TRUE(testpdf::writeLetter(single, 1));
    const QString two = m_dir.filePath(QStringLiteral("deux.PDF"));
    ASSERT_TRUE(testpdf::writeLetter(two, 2));
    const QString missing = m_dir.filePath(QStringLiteral("absent.png"));

    int opened = 0;
    // The files are already given, so no file dialog should appear. If one did, the helper would
    // cancel it and record its title, and the check on the empty title would fail.
    answeringLibraryDialogs(QString(), QStringLiteral("2"), [&] {
        // The missing file comes before the last one, which shows that a failure does not stop the
        // files after it.
        opened = OpenStartupFiles(workspace, { png, single, missing, two });
    });
    // Counts the documents opened, not the files passed: three out of four.
    EXPECT_EQ(opened, 3);
    EXPECT_TRUE(libraryFileTitle.isEmpty()) << libraryFileTitle.toStdString();
    EXPECT_EQ(libraryPromptTitle, QStringLiteral("Page PDF à importer"));
    const QList<DocumentWindow *> documents = workspace.OpenDocuments();
    ASSERT_EQ(documents.size(), 3);
    QStringList names;
    for (DocumentWindow *w : documents)
        names << w->document()->fileName();
    EXPECT_TRUE(names.contains(png) && names.contains(single) && names.contains(two)) << names.join(u' ').toStdString();
    for (DocumentWindow *w : documents) {
        // The image keeps its own 72 dpi; the two PDF pages are rendered at 120.
        if (w->document()->fileName() != png) {
            EXPECT_EQ(w->IMG_DOCUMENT()->graphic().XDotsPerInch(), 120);
        }
    }
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Le document demandé n'a pas été trouvé."));
    EXPECT_EQ(prompts.tasks()[0].detail, missing);
}

// The real file dialog of the import command, opened on a folder of files whose extensions
// are written in either case: each entry of its filter list shows the files it names.
TEST_F(ImportTest, ImportDialogEntriesListTheirFilesWhateverTheCaseOfTheExtension)
{
    // One byte is enough, as the dialog only lists names and no file is opened.
    for (const char *name : { "a.tif", "b.TIFF", "c.jpg", "d.PNG" })
        write(QString::fromLatin1(name), QByteArray("x"));
    // Real dialogs take over from the scripted answers of the fixture for this test.
    TxxQtPrompts dialogs;
    TxxScopedPrompts real(&dialogs);

    // Label fragment of an entry -> the files it must list, in name order.
    const QList<std::pair<QString, QStringList>> expected {
        { QStringLiteral("Images TIFF"), { QStringLiteral("a.tif"), QStringLiteral("b.TIFF") } },
        { QStringLiteral("Images JPEG"), { QStringLiteral("c.jpg") } },
        { QStringLiteral("Images PNG"), { QStringLiteral("d.PNG") } },
        { QStringLiteral("Tous les fichiers"),
            { QStringLiteral("a.tif"), QStringLiteral("b.TIFF"), QStringLiteral("c.jpg"), QStringLiteral("d.PNG") } },
    };
    QMap<QString, QString> shownEntries;
    QMap<QString, QStringList> listed;
    bool answered = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // The dialog may not be up yet at the first ticks, so the callback just waits for a later
        // one.
        if (!dialog || !dialog->isVisible() || answered)
            return;
        // Set before anything else because the waits below run the event loop, in which this same
        // timer fires again; without the flag the callback would re-enter itself.
        answered = true;
        dialog->setDirectory(m_dir.path());
        // This is the list inside Qt's own file dialog, found by its object name.
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        // Reads the rows the view shows under its current folder, after filtering. They are sorted
        // so the comparison does not depend on the dialog's order.
        const auto files = [view] {
            QStringList names;
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < view->model()->rowCount(root); ++r)
                names << view->model()->index(r, 0, root).data().toString();
            names.sort();
            return names;
        };
        for (const auto &[label, names] : expected) {
            // Finds the full entry from its label, so the expected table need not repeat the
            // patterns.
            for (const QString &entry : dialog->nameFilters())
                if (entry.startsWith(label))
                    shownEntries[label] = entry;
            dialog->selectNameFilter(shownEntries.value(label));
            // The folder is read in the background: wait for what the entry should show.
            // (On time-out the comparison below shows what was listed.)
            static_cast<void>(QTest::qWaitFor([&, names = names] { return files() == names; }, 10000));
            listed[label] = files();
        }
        // Leaves without a choice, which ends the modal loop and makes the command return xxresKO.
        dialog->reject();
    });
    timer.start();
    EXPECT_EQ(ImportImageCommand(workspace), xxresKO);
    // Without this check, a dialog that never appeared would go unnoticed.
    ASSERT_TRUE(answered);
    // The dialog reads the patterns inside the parentheses, separated by blanks.
    EXPECT_EQ(shownEntries.value(QStringLiteral("Images TIFF")), QStringLiteral("Images TIFF (*.TIF *.TIFF)"));
    for (const auto &[label, names] : expected)
        EXPECT_EQ(listed.value(label), names) << label.toStdString();
}

} // namespace
