/*
 * Checks the conversion of a PDF page to a bitmap from the caller's side: the code, the French
 * message, the page number and file name written back, and the pixels. The fixture installs
 * scripted prompts and render limits before a test and resets them after it, because both are set
 * for the whole process. Its convert() fills a Call and runs the exported function on it, which
 * hands the page to a separate helper process. Several tests therefore also follow that process
 * through its id, signals and /proc. The last tests cover the helper's lookup, the cutting of
 * UTF-8 text and the built library loaded at run time.
 */
#include "convert_prompts.h"
#include "install_layout.h"
#include "pdf_page_converter.h"
#include "render_process.h"
#include "vlcnv.h"

#include "convlib/test_pdf_builder.h"
#include "convlib/test_pictures.h"
#include "support/required_parts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

// Readable failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Answers the library's two questions from a script and records what was asked.
class ScriptedPrompts : public vlcnv::ConvertPrompts
{
public:
    // False plays a user who cancels. As this is the default for both questions, a prompt that a
    // test did not expect ends the call instead of blocking it.
    bool fileAnswer = false;
    QString fileName;
    bool pageAnswer = false;
    QString typed;

    int fileAsked = 0;
    int pageAsked = 0;
    // Stays at -1 until the page question is asked, so a check on the count also proves that the
    // question came up.
    int askedPageCount = -1;

    bool askPdfFileName(QString &name) override
    {
        ++fileAsked;
        // On a cancel the caller's text is left as it was.
        if (fileAnswer)
            name = fileName;
        return fileAnswer;
    }
    bool askPageNumber(int pageCount, QString &text) override
    {
        ++pageAsked;
        askedPageCount = pageCount;
        if (pageAnswer)
            text = typed;
        return pageAnswer;
    }
};

// The arguments and results of one call. It owns the bitmap and releases it with free(), which
// accepts null when the call gave none. Do not copy a Call that holds a bitmap: both copies would
// free the same block.
struct Call {
    // Matches none of the codes the tests expect, so a call that never ran cannot pass for a
    // result.
    uint8_t code = 255;
    char fileName[VLCNV_FILENAME_SIZE] = {};
    int32_t pageNo = 0;
    VlcnvBitmap *bitmap = nullptr;
    char message[VLCNV_MESSAGE_SIZE] = {};

    ~Call() { std::free(bitmap); }
    QString text() const { return QString::fromUtf8(message); }
    // Wraps the bitmap's memory without copying it: the image is valid only as long as this Call
    // lives, and the bitmap must not be null.
    QImage image() const
    {
        return QImage(
            VlcnvBitmapPixels(bitmap), bitmap->width, bitmap->height, bitmap->bytesPerLine, QImage::Format_RGB32);
    }
};

// Gives each test its own temporary folder, its own script for the prompts and default limits. The
// prompts and limits reach the library through global setters, so a test may change them freely
// but must do so through those setters.
class ConvertPdfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        vlcnv::setConvertPrompts(&prompts);
        // These tests link the library's code into themselves: the helper is not beside them.
        setLimits(vlcnv::RenderLimits());
    }
    void TearDown() override
    {
        // The library holds a pointer to a member of this fixture, so it has to be dropped before
        // the fixture is destroyed.
        vlcnv::setConvertPrompts(nullptr);
        vlcnv::setRenderLimits(vlcnv::RenderLimits());
    }

    // Fills in the built helper's path when the limits name none. A test can thus change just the
    // deadline or the memory cap, or pass a program of its own to stand in for the helper.
    static void setLimits(vlcnv::RenderLimits limits)
    {
        if (limits.helperPath.isEmpty())
            limits.helperPath = QStringLiteral(VLCNV_RENDER_HELPER);
        vlcnv::setRenderLimits(limits);
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The page count is part of the name, so files of different lengths can exist side by side in
    // one test. Asking for the same count again rewrites the same file.
    QString letter(int pages)
    {
        const QString p = path(QStringLiteral("letter%1.pdf").arg(pages));
        EXPECT_TRUE(testpdf::writeLetter(p, pages));
        return p;
    }

    // Runs one conversion as a C caller would, with the name in a fixed buffer. The results stay
    // in `call`, including what the library wrote back into the name and the page number. Worker
    // threads use it as well, each with its own Call.
    void convert(Call &call, const QString &fileName, int32_t pageNo)
    {
        const QByteArray name = QFile::encodeName(fileName);
        // Strictly less, because the copy below adds no terminator: the last zero comes from the
        // buffer's initial contents. When this fails, only convert() returns, and the caller then
        // sees code 255.
        ASSERT_LT(name.size(), VLCNV_FILENAME_SIZE);
        std::memcpy(call.fileName, name.constData(), size_t(name.size()));
        call.pageNo = pageNo;
        call.code
            = VL00NPDF_ConvertPDF(call.fileName, &call.pageNo, reinterpret_cast<void **>(&call.bitmap), call.message);
    }

    ScriptedPrompts prompts;
    QTemporaryDir m_dir;
};

// A cancelled call carries this text as well, so the message alone does not tell success from a
// cancel: look at the code.
const QString kSuccess = QStringLiteral("Conversion réussie");
const QString kInvalidPage = QStringLiteral("Le numéro de page demandé n'est pas valide.");
const QString kDamaged = QStringLiteral(
    "Le document PDF n'a pas pu être lu : le fichier n'est pas un document PDF valide ou il est endommagé.");

// What /proc tells of process `pid`: the fields after its name, empty once it is gone.
QList<QByteArray> processFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The process name stands in parentheses and may itself hold spaces or a ')', so the cut is
    // made after the last one. Skipping two characters, ") ", makes field 0 the state letter.
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

// Running, or stopped: not gone and not a zombie.
bool isAlive(qint64 pid)
{
    // A killed process keeps its /proc entry as a zombie until its parent collects it, so the
    // entry's existence is not enough.
    const QList<QByteArray> fields = processFields(pid);
    return !fields.isEmpty() && fields[0] != "Z" && fields[0] != "X";
}

// Processor time the process has used, in clock ticks.
qint64 processorTicks(qint64 pid)
{
    const QList<QByteArray> fields = processFields(pid);
    // User and system time are the 14th and 15th values of the line. The list starts at the 3rd,
    // which puts them at 11 and 12. The result is -1 once the process is gone.
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// The children of this process that are still there.
QList<qint64> ownChildren()
{
    QList<qint64> children;
    // The kernel lists a child under the thread that started it, and conversions also run on
    // worker threads, so each thread's list has to be read.
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (list.open(QIODevice::ReadOnly))
            for (const QByteArray &pid : list.readAll().split(' '))
                if (!pid.trimmed().isEmpty())
                    children << pid.trimmed().toLongLong();
    }
    return children;
}

// Polls every 10 ms. The condition is tried before the clock is looked at, so one that already
// holds succeeds even with a limit of 0. Time spent inside the condition counts towards the limit.
template <typename Condition> bool becomesTrue(Condition condition, int withinMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > withinMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// With a single page there is nothing to choose: -1, 1 and even 7 all give page 1, which is
// written back. At 120 dpi, 612 x 792 points become 612 * 120 / 72 = 1020 by 1320 pixels.
TEST_F(ConvertPdfTest, OnePageFileNeverPromptsAndRendersLetterAt120Dpi)
{
    const QString file = letter(1);
    for (int32_t given : { -1, 1, 7 }) {
        SCOPED_TRACE(given);
        Call call;
        convert(call, file, given);
        ASSERT_EQ(call.code, VLCNV_OK) << call.text().toStdString();
        EXPECT_EQ(call.text(), kSuccess);
        EXPECT_EQ(call.pageNo, 1);
        // The caller's buffer is rewritten with the absolute path on success.
        EXPECT_EQ(QString::fromUtf8(call.fileName), QFileInfo(file).absoluteFilePath());
        ASSERT_NE(call.bitmap, nullptr);
        EXPECT_EQ(call.bitmap->width, 1020);
        EXPECT_EQ(call.bitmap->height, 1320);
        EXPECT_EQ(call.bitmap->bytesPerLine, 1020 * 4);
        EXPECT_EQ(call.bitmap->format, VLCNV_FORMAT_RGB32);
        // White paper, and the black square of the page's top-left inch (120 pixels).
        const QImage image = call.image();
        EXPECT_EQ(image.pixel(60, 60), qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(510, 660), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(1019, 1319), qRgb(255, 255, 255));
    }
    EXPECT_EQ(prompts.pageAsked, 0);
    EXPECT_EQ(prompts.fileAsked, 0);
}

// With several pages the given number counts. Page 3 of 10 is converted, page 3 of 2 is refused
// with both numbers in the message, and the caller's name and page stay untouched. A page of -3 is
// an error, unlike -1, which asks the user.
TEST_F(ConvertPdfTest, GivenPageIsUsedOrRefusedAgainstThePageCount)
{
    Call inRange;
    convert(inRange, letter(10), 3);
    EXPECT_EQ(inRange.code, VLCNV_OK);
    EXPECT_EQ(inRange.pageNo, 3);

    Call beyond;
    const QString two = letter(2);
    convert(beyond, two, 3);
    EXPECT_EQ(beyond.code, VLCNV_ERROR);
    EXPECT_EQ(beyond.text(),
        QStringLiteral(
            "Vous avez demandé l'exportation de la page 3 alors que le document PDF ne comprend que 2 pages."));
    EXPECT_EQ(beyond.bitmap, nullptr);
    EXPECT_EQ(beyond.pageNo, 3);
    EXPECT_EQ(QString::fromUtf8(beyond.fileName), two);

    Call negative;
    convert(negative, two, -3);
    EXPECT_EQ(negative.code, VLCNV_ERROR);
    EXPECT_EQ(negative.text(), QStringLiteral("Numéro de page invalide (-3)"));
    EXPECT_EQ(prompts.pageAsked, 0);
}

// A page of -1 on a file of several pages brings up the question, and the typed text is then
// checked like any other input.
TEST_F(ConvertPdfTest, PagePromptAnswers)
{
    const QString file = letter(4);
    struct Case {
        const char *typed;
        uint8_t code;
        int page;
        QString message;
    };
    // Spaces around the number are accepted. Zero, words, nothing and decimals share one message,
    // while a whole number past the end gets the same sentence as a page given by the caller.
    // After a refusal the page number is still the -1 passed in.
    const Case cases[] = {
        { "2", VLCNV_OK, 2, kSuccess },
        { " 4 ", VLCNV_OK, 4, kSuccess },
        { "0", VLCNV_ERROR, -1, kInvalidPage },
        { "deux", VLCNV_ERROR, -1, kInvalidPage },
        { "", VLCNV_ERROR, -1, kInvalidPage },
        { "2.5", VLCNV_ERROR, -1, kInvalidPage },
        { "9", VLCNV_ERROR, -1,
            QStringLiteral(
                "Vous avez demandé l'exportation de la page 9 alors que le document PDF ne comprend que 4 pages.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.pageAnswer = true;
        prompts.typed = QString::fromUtf8(c.typed);
        Call call;
        convert(call, file, -1);
        EXPECT_EQ(call.code, c.code);
        EXPECT_EQ(call.text(), c.message);
        EXPECT_EQ(call.pageNo, c.page);
        // A bitmap comes with success and with nothing else.
        EXPECT_EQ(call.bitmap != nullptr, c.code == VLCNV_OK);
    }
    EXPECT_EQ(prompts.askedPageCount, 4);
    EXPECT_EQ(vlcnv::pagePromptText(4),
        QStringLiteral(
            "Saisissez dans la zone ci-dessous le numéro de la page à importer. Le document actuel comporte 4 pages."));
}

// Goes one dialog further with each call: the file question cancelled, then a file chosen and the
// page question cancelled, then both answered. The scripted answers add up, so the order of the
// three parts matters.
TEST_F(ConvertPdfTest, CancellingEitherDialogReturnsOneAndChangesNothing)
{
    Call noFile;
    // An empty name is what makes the library ask for a file.
    convert(noFile, QString(), -1);
    EXPECT_EQ(noFile.code, VLCNV_CANCELLED);
    EXPECT_EQ(noFile.text(), kSuccess);
    EXPECT_EQ(prompts.fileAsked, 1);
    EXPECT_STREQ(noFile.fileName, "");
    EXPECT_EQ(noFile.pageNo, -1);

    prompts.fileAnswer = true;
    // Three pages, so that the page question follows the choice of the file.
    prompts.fileName = letter(3);
    Call noPage;
    convert(noPage, QString(), -1);
    EXPECT_EQ(noPage.code, VLCNV_CANCELLED);
    EXPECT_EQ(noPage.text(), kSuccess);
    EXPECT_EQ(noPage.bitmap, nullptr);
    // The file had already been chosen, yet its name is not handed back, because the call as a
    // whole was cancelled.
    EXPECT_STREQ(noPage.fileName, "");
    EXPECT_EQ(prompts.askedPageCount, 3);

    prompts.pageAnswer = true;
    prompts.typed = QStringLiteral("3");
    Call chosen;
    convert(chosen, QString(), -1);
    EXPECT_EQ(chosen.code, VLCNV_OK);
    EXPECT_EQ(QString::fromUtf8(chosen.fileName), prompts.fileName);
    EXPECT_EQ(chosen.pageNo, 3);
}

// The page box stays 612 x 792 points, and only /Rotate 90 swaps the sides of the bitmap: 1320
// wide by 1020 high.
TEST_F(ConvertPdfTest, RotatedPortraitPageComesOutLandscape)
{
    const QString file = path(QStringLiteral("rotated.pdf"));
    ASSERT_TRUE(testpdf::write(file, { testpdf::Page { 612, 792, 90 } }));
    Call call;
    convert(call, file, -1);
    ASSERT_EQ(call.code, VLCNV_OK) << call.text().toStdString();
    EXPECT_EQ(call.bitmap->width, 1320);
    EXPECT_EQ(call.bitmap->height, 1020);
    // Turned a quarter clockwise, the top-left square moves to the top-right corner.
    const QImage image = call.image();
    EXPECT_EQ(image.pixel(1320 - 60, 60), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(60, 60), qRgb(255, 255, 255));
}

// Each bad input gives the error code, its own message and no bitmap, and leaves the caller's name
// and page as they were.
TEST_F(ConvertPdfTest, MissingDamagedAndHostileFilesFailWithCodeTwo)
{
    const QString damaged = path(QStringLiteral("damaged.pdf"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 9 0 R >>\nthis is not a PDF body\n");
    }
    const QString huge = path(QStringLiteral("huge.pdf"));
    // 14400 points at 120 dpi make 24000 pixels a side, the size named in the message.
    ASSERT_TRUE(testpdf::write(huge, { testpdf::Page { 14400, 14400, 0 } }));
    const QString empty = path(QStringLiteral("empty.pdf"));
    // Opening for writing creates the file, and the temporary object closes it at once, which
    // leaves zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);

    struct Case {
        QString file;
        QString message;
    };
    // A folder gets the same answer as a missing file. The message for the huge file speaks of
    // page 1 although page 2 is asked for, since a file of one page always uses that page.
    const Case cases[] = {
        { path(QStringLiteral("absent.pdf")), QStringLiteral("Fichier PDF inexistant") },
        { m_dir.path(), QStringLiteral("Fichier PDF inexistant") },
        { damaged, kDamaged },
        { empty, kDamaged },
        { huge, QStringLiteral("La page 1 est trop grande pour être convertie (24000 x 24000 pixels)") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        Call call;
        // Page 2 rather than 1, so that the check below can tell an untouched page number from one
        // that was written back as 1.
        convert(call, c.file, 2);
        EXPECT_EQ(call.code, VLCNV_ERROR);
        EXPECT_EQ(call.text(), c.message);
        EXPECT_EQ(call.bitmap, nullptr);
        EXPECT_EQ(call.pageNo, 2);
        EXPECT_EQ(QString::fromUtf8(call.fileName), c.file);
    }
}

// Damaged copies of a good file (bytes overwritten, cut short): every one gives a bitmap or
// code 2 with a message, never a crash.
TEST_F(ConvertPdfTest, CorruptedCopiesNeverCrash)
{
    const QByteArray good = testpdf::build({ testpdf::Page { 144, 144, 0 }, testpdf::Page { 150, 100, 270 } });
    // The fixed seed gives the same damaged copies on each run, so a round number in a failure
    // leads back to the same bytes.
    QRandomGenerator rng(20261214);
    const QString file = path(QStringLiteral("mutant.pdf"));
    int failures = 0;
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes = good;
        const int edits = 1 + rng.bounded(8);
        for (int i = 0; i < edits; ++i)
            bytes[rng.bounded(bytes.size())] = char(rng.bounded(256));
        // Every third round, starting with round 0, also cuts the file short, possibly down to no
        // bytes at all.
        if (round % 3 == 0)
            bytes.truncate(rng.bounded(bytes.size()));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closed before converting, since the bytes must have left this process's buffer when
        // another one reads the file.
        f.close();

        Call call;
        // Even rounds ask for page 1, odd ones for page 2.
        convert(call, file, 1 + round % 2);
        ASSERT_TRUE(call.code == VLCNV_OK || call.code == VLCNV_ERROR) << round;
        if (call.code == VLCNV_OK) {
            ASSERT_NE(call.bitmap, nullptr);
            EXPECT_GT(call.bitmap->width, 0);
            EXPECT_EQ(call.text(), kSuccess);
        } else {
            ++failures;
            EXPECT_EQ(call.bitmap, nullptr);
            EXPECT_FALSE(call.text().isEmpty());
            EXPECT_NE(call.text(), kSuccess);
        }
    }
    // If no copy failed, the damage would have touched nothing that matters and the branch above
    // would have gone unchecked.
    EXPECT_GT(failures, 0);
}

TEST_F(ConvertPdfTest, FullNameThatDoesNotFitTheCallersBufferIsRefused)
{
    // A relative name that fits, whose absolute form is longer than the 260 bytes available.
    QString folder = m_dir.path();
    // Adds 8 characters at a time until the folder alone has at least 260, so the full name is too
    // long whatever the temporary folder is called.
    while (folder.size() < 260)
        folder += QStringLiteral("/dossier");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(testpdf::writeLetter(folder + QStringLiteral("/page.pdf"), 1));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    Call call;
    convert(call, QStringLiteral("page.pdf"), -1);
    // The working directory belongs to the whole process, so it is put back before the checks and
    // before the folder is removed.
    QDir::setCurrent(previous);
    EXPECT_EQ(call.code, VLCNV_ERROR);
    EXPECT_EQ(call.text(), QStringLiteral("Le nom complet du fichier dépasse 260 octets"));
    // The relative name given by the caller is kept, not a cut version of the full one.
    EXPECT_STREQ(call.fileName, "page.pdf");
}

// The library's own dialogs, answered as a user would.
TEST_F(ConvertPdfTest, OwnDialogsAskInFrench)
{
    // Null brings back the library's own dialogs in place of the scripted prompts.
    vlcnv::setConvertPrompts(nullptr);
    const QString file = letter(3);
    QString seenTitle, seenText, seenFileTitle;
    int step = 0;
    QTimer timer;
    timer.setInterval(20);
    // convert() blocks while a dialog is open, but the dialog runs an event loop of its own. The
    // timer fires inside it, finds the modal window and answers. Ticks that find no window, or one
    // without the expected field, do nothing and the next tick tries again.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *fileDialog = qobject_cast<QFileDialog *>(modal)) {
            seenFileTitle = fileDialog->windowTitle();
            // Rejecting stands for a user who cancels, which ends the second call below.
            fileDialog->reject();
            return;
        }
        // The field is found by its object name, so renaming it in the dialog would leave this
        // test waiting.
        auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("EF_PAGE"));
        if (!edit)
            return;
        seenTitle = modal->windowTitle();
        // When several labels hold text, the last one found is kept.
        for (QLabel *label : modal->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                seenText = label->text();
        edit->setText(QStringLiteral("2"));
        QDialogButtonBox *buttons = modal->findChild<QDialogButtonBox *>();
        // Only the first answer takes a picture, before the click closes the dialog.
        if (step++ == 0 && !modal->grab().save(m_dir.filePath(QStringLiteral("prompt.png"))))
            ADD_FAILURE() << "no screenshot";
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    timer.start();

    Call call;
    convert(call, file, -1);
    EXPECT_EQ(call.code, VLCNV_OK);
    EXPECT_EQ(call.pageNo, 2);
    EXPECT_EQ(seenTitle, QStringLiteral("Page PDF à importer"));
    EXPECT_EQ(seenText, vlcnv::pagePromptText(3));

    Call cancelled;
    convert(cancelled, QString(), -1);
    EXPECT_EQ(cancelled.code, VLCNV_CANCELLED);
    EXPECT_EQ(seenFileTitle, QStringLiteral("Sélectionner un fichier PDF à importer"));
    // The variable's value is the destination path. QFile::copy does not overwrite, so an existing
    // file there is kept.
    if (qEnvironmentVariableIsSet("VL_KEEP_SCREENSHOT"))
        QFile::copy(m_dir.filePath(QStringLiteral("prompt.png")), qEnvironmentVariable("VL_KEEP_SCREENSHOT"));
}

// The pixels are the engine's own, laid on white paper as a source-over drawing would.
TEST_F(ConvertPdfTest, PixelsAreTheEnginesLaidOnWhitePaper)
{
    const QString file = QStringLiteral(VL_CORPUS_DIR "/pdf/minimal.pdf");
    VL_NEED_CORPUS(QFileInfo::exists(file)) << "no test files at " VL_CORPUS_DIR;
    Call call;
    convert(call, file, 1);
    ASSERT_EQ(call.code, VLCNV_OK) << call.text().toStdString();

    QPdfDocument document;
    ASSERT_EQ(document.load(file), QPdfDocument::Error::None);
    // Renders in this process at the very size of the result, so the two images can be compared
    // pixel by pixel. The engine counts pages from 0, the library from 1.
    const QImage rendered = document.render(0, QSize(call.bitmap->width, call.bitmap->height));
    QImage expected(rendered.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    painter.drawImage(0, 0, rendered);
    painter.end();
    const QImage got = call.image();
    int greys = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            ASSERT_EQ(got.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
            // Counts the values other than 0 and 255. Pure black and white would look right even
            // if the blending with the paper were wrong, so the test needs some partly covered
            // pixels.
            greys += qRed(got.pixel(x, y)) % 255 != 0;
        }
    EXPECT_GT(greys, 0) << "no anti-aliased edge compared";
}

// A scanned page (one JPEG photograph over the whole page) comes out as the engine draws it,
// although the helper draws such pages itself; a page of the same file that is not one photograph
// still comes from the engine.
TEST_F(ConvertPdfTest, ScannedPagesComeOutAsTheEngineDrawsThem)
{
    const QByteArray jpeg = testpdf::jpegOf(testpdf::photo(QSize(1275, 1650), 11));
    // An empty array would mean that no JPEG could be written here, and both pages would then be
    // pointless to compare.
    ASSERT_FALSE(jpeg.isEmpty());
    const auto stream = [](const QByteArray &keys, const QByteArray &data) {
        return "<< " + keys + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    const QString file = path(QStringLiteral("scan.pdf"));
    const QByteArray pageStart
        = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 7 0 R >> >>";
    // Objects 3 and 4 are the pages, 5 and 6 their contents, and 7 the photograph they share. The
    // first content stretches it over the whole 612 x 792 page. The second draws it at half size,
    // 306 x 396, in the upper left quarter, so that page is not one photograph from edge to edge.
    ASSERT_TRUE(testpdf::writeBytes(file,
        testpdf::assemble({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
            pageStart + " /Contents 5 0 R >>", pageStart + " /Contents 6 0 R >>",
            stream({}, "q 612 0 0 792 0 0 cm /Im0 Do Q"), stream({}, "q 306 0 0 396 0 396 cm /Im0 Do Q"),
            stream("/Type /XObject /Subtype /Image /Width 1275 /Height 1650 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                   "/Filter /DCTDecode",
                jpeg) })));
    QPdfDocument document;
    ASSERT_EQ(document.load(file), QPdfDocument::Error::None);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        Call call;
        convert(call, file, page);
        ASSERT_EQ(call.code, VLCNV_OK) << call.text().toStdString();
        const QImage expected = testpdf::onWhite(document.render(page - 1, call.image().size()));
        // The page the helper draws itself may differ slightly from the engine's version, hence 38
        // dB. The other page must reach 99, the value psnr() keeps for identical pictures.
        EXPECT_GE(testpdf::psnr(call.image(), expected), page == 1 ? 38.0 : 99.0);
    }
}

// A page whose drawing never ends in reasonable time gives code 2 at the conversion's deadline;
// the public file whose page tree loops gives it at once. A caller that converts on a worker
// thread keeps its own event loop running all along.
TEST_F(ConvertPdfTest, EndlessFilesStopWithinTheDeadlineWhileTheCallersLoopRuns)
{
    const int deadlineMs = vlcnv::RenderLimits().deadlineMs;
    // The expected message below says 10 seconds, so a change of the default deadline has to show
    // up here first.
    ASSERT_EQ(deadlineMs, 10000);
    const QString endless = path(QStringLiteral("endless.pdf"));
    ASSERT_TRUE(testpdf::writeBytes(endless, testpdf::buildEndlessDrawing(18)));
    const QString unreadable = QStringLiteral("Le document PDF n'a pas pu être lu : ");
    struct Case {
        QString file;
        QString message;
        qint64 atLeastMs;
        qint64 belowMs;
    };
    // The lower time bound shows that the call really went on until the deadline, with 100 ms of
    // tolerance. The upper one leaves 2 seconds for stopping the helper.
    QList<Case> cases = {
        { endless,
            unreadable
                + QStringLiteral(
                    "son traitement a dépassé 10 secondes et a été arrêté. Le fichier est sans doute endommagé."),
            deadlineMs - 100, deadlineMs + 2000 },
    };
    const QString deep = QStringLiteral(VL_CORPUS_DIR "/pdf/deep-pages.pdf");
    // This case is added only where the file is present. The other one runs everywhere.
    if (QFileInfo::exists(deep))
        cases.append({ deep,
            unreadable
                + QStringLiteral(
                    "son arbre de pages boucle sur lui-même sans mener à aucune page. Le fichier est endommagé."),
            0, 2000 });

    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        Call call;
        QEventLoop loop;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(50);
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start();
        QElapsedTimer clock;
        clock.start();
        std::thread worker([&] {
            convert(call, c.file, 1);
            // Queued, so that the request waits until the loop runs. A direct quit() that came
            // before exec() would be lost, and the loop would never end.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        // The worker writes into `call`, so it must have finished before the checks read it.
        worker.join();
        const qint64 elapsed = clock.elapsed();

        EXPECT_EQ(call.code, VLCNV_ERROR);
        EXPECT_EQ(call.text(), c.message);
        EXPECT_EQ(call.bitmap, nullptr);
        EXPECT_GE(elapsed, c.atLeastMs);
        EXPECT_LT(elapsed, c.belowMs);
        // About one tick every 50 ms all along: the loop never stalled.
        EXPECT_GE(ticks, int(elapsed / 50) * 3 / 4);
    }
}

// A page tree that loops and leads to no page is refused before the engine walks it (the engine
// would walk it until the deadline); a tree that loops after its page, or shares a node, keeps
// its page. (A loop met before the page keeps the engine busy: that is left to the deadline.)
TEST_F(ConvertPdfTest, LoopingPageTreeWithoutPagesIsRefusedAtOnce)
{
    const QString refused = QStringLiteral(
        "Le document PDF n'a pas pu être lu : son arbre de pages boucle sur lui-même sans mener à aucune page. Le "
        "fichier est endommagé.");
    const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] >>";
    struct Case {
        const char *name;
        QVector<QByteArray> objects; // from 1, the catalog
        bool rendered;
    };
    // In "itself" the root lists itself. In "deep" the chain goes 2, 3, 4 and back to 2, with 4
    // listed twice. "after a page" loops as well but meets page 3 first. "shared" lists node 4
    // twice without a loop, so meeting a node again is no reason by itself to refuse a file.
    const Case cases[] = {
        { "itself", { catalog, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>" }, false },
        { "deep",
            { catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Pages /Kids [4 0 R 4 0 R] /Count 1 /Parent 2 0 R >>",
                "<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 3 0 R >>" },
            false },
        { "after a page", { catalog, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 >>", page }, true },
        { "shared",
            { catalog, "<< /Type /Pages /Kids [4 0 R 4 0 R] /Count 2 >>", page,
                "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 2 0 R >>" },
            true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("tree.pdf"));
        ASSERT_TRUE(testpdf::writeBytes(file, testpdf::assemble(c.objects)));
        QElapsedTimer clock;
        clock.start();
        Call call;
        convert(call, file, 1);
        // Far below the default deadline of 10 s, so a refusal that merely came from the timeout
        // would fail here.
        EXPECT_LT(clock.elapsed(), 2000);
        if (c.rendered) {
            EXPECT_EQ(call.code, VLCNV_OK) << call.text().toStdString();
            ASSERT_NE(call.bitmap, nullptr);
            EXPECT_EQ(call.bitmap->width, 240); // 144 points at 120 dpi
        } else {
            EXPECT_EQ(call.code, VLCNV_ERROR);
            EXPECT_EQ(call.text(), refused);
        }
    }
}

// A helper that hangs, crashes, runs out of memory or is missing costs a clear error, in time.
TEST_F(ConvertPdfTest, HelperFailuresGiveCodeTwoWithAFrenchSentence)
{
    // Writes a small shell script to stand in for the helper and returns its path. It uses EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    const auto script = [this](const QString &name, const QByteArray &body) {
        const QString file = path(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        // Linux refuses to run a file that is still open for writing, so it is closed first.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    };
    const QString page = letter(1);
    struct Case {
        QString helper;
        int deadlineMs;
        qint64 memoryMb;
        QString message;
    };
    const QString unreadable = QStringLiteral("Le document PDF n'a pas pu être lu : ");
    // With "exec", the sleep takes the shell's place, so ending the helper ends the sleep too. A
    // death by signal and a quiet exit without an answer give the same message. The 700 in one
    // case shows that the figure comes from the limits in force, and 400 ms appears as "0,4" with
    // a French comma.
    const Case cases[] = {
        { script(QStringLiteral("hangs"), "exec sleep 60"), 400, 1536,
            unreadable
                + QStringLiteral("son traitement a dépassé 0,4 secondes et a été arrêté. Le fichier est sans doute "
                                 "endommagé.") },
        { script(QStringLiteral("crashes"), "kill -SEGV $$"), 10000, 1536,
            unreadable
                + QStringLiteral("le moteur de rendu s'est arrêté brutalement (fichier endommagé, ou plus de 1536 Mo "
                                 "de mémoire demandés).") },
        { script(QStringLiteral("quits"), "exit 0"), 10000, 700,
            unreadable
                + QStringLiteral("le moteur de rendu s'est arrêté brutalement (fichier endommagé, ou plus de 700 Mo "
                                 "de mémoire demandés).") },
        { path(QStringLiteral("absent")), 10000, 1536,
            unreadable + QStringLiteral("le programme de rendu %1 n'a pas pu être lancé.").arg(path("absent")) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.helper.toStdString());
        // The values follow the order of the members: deadline in ms, memory in bytes, helper
        // path. As the path is not empty, setLimits() keeps it, even for the program that does not
        // exist.
        setLimits({ c.deadlineMs, c.memoryMb * 1024 * 1024, c.helper });
        QElapsedTimer clock;
        clock.start();
        Call call;
        convert(call, page, 1);
        EXPECT_EQ(call.code, VLCNV_ERROR);
        EXPECT_EQ(call.text(), c.message);
        EXPECT_EQ(call.bitmap, nullptr);
        EXPECT_LT(clock.elapsed(), c.deadlineMs + 2000);
    }
}

// The memory cap stops a page that needs more than it allows, and lets an ordinary page through.
TEST_F(ConvertPdfTest, MemoryCapRefusesAPageThatNeedsMore)
{
    vlcnv::RenderLimits limits;
    limits.memoryBytes = qint64(256) * 1024 * 1024;
    // Replaces the limits from SetUp(), and adds the helper's path because none is set here.
    setLimits(limits);

    Call ordinary;
    // Proves that the cap leaves room for normal work. Otherwise the refusal below could come from
    // a helper that cannot even start.
    convert(ordinary, letter(1), 1);
    EXPECT_EQ(ordinary.code, VLCNV_OK) << ordinary.text().toStdString();

    // 6000 points square at 120 dpi: 10000 x 10000 pixels, 400 MB for the engine's image alone.
    const QString large = path(QStringLiteral("large.pdf"));
    ASSERT_TRUE(testpdf::write(large, { testpdf::Page { 6000, 6000, 0 } }));
    Call call;
    convert(call, large, 1);
    EXPECT_EQ(call.code, VLCNV_ERROR);
    // Looks only for the cap's figure, not for the whole sentence.
    EXPECT_TRUE(call.text().contains(QStringLiteral("256 Mo"))) << call.text().toStdString();
    EXPECT_EQ(call.bitmap, nullptr);
}

// One helper serves page after page. Killed or stopped while it waits, or stopped past the
// deadline on a page, it is replaced: the conversion it fails (if any) says so, the next renders.
TEST_F(ConvertPdfTest, HelperIsKeptBetweenPagesAndReplacedOnceKilledOrHung)
{
    const QString file = letter(3);
    // Converts one page and checks its size and black square. It returns a bool so that the test
    // can stop at the first page that fails.
    const auto renders = [&](int page) {
        Call call;
        convert(call, file, page);
        EXPECT_EQ(call.code, VLCNV_OK) << call.text().toStdString();
        return call.code == VLCNV_OK && call.bitmap->width == 1020 && call.image().pixel(60, 60) == qRgb(0, 0, 0);
    };
    // A helper kept from an earlier test would otherwise be the first one here, so the test starts
    // with none.
    vlcnv::endKeptHelper();
    ASSERT_TRUE(renders(1));
    const qint64 first = vlcnv::keptHelperProcessId();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(renders(2));
    EXPECT_EQ(vlcnv::keptHelperProcessId(), first);

    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    // The killed helper must cost the caller nothing: this conversion has to succeed with a new
    // process.
    ASSERT_TRUE(renders(3));
    const qint64 second = vlcnv::keptHelperProcessId();
    EXPECT_NE(second, first);
    EXPECT_FALSE(isAlive(first));

    // Stopped while it waits: the next conversion gives up at its deadline, and ends it.
    vlcnv::RenderLimits limits;
    // Shortens the two waits for the deadline below from 10 s to 1 s each.
    limits.deadlineMs = 1000;
    setLimits(limits);
    // A stopped process still exists, so its death cannot be what gives it away: only the deadline
    // can.
    ASSERT_EQ(::kill(pid_t(second), SIGSTOP), 0);
    Call hung;
    convert(hung, file, 1);
    EXPECT_EQ(hung.code, VLCNV_ERROR);
    EXPECT_EQ(hung.text(),
        QStringLiteral("Le document PDF n'a pas pu être lu : son traitement a dépassé 1 secondes et a été arrêté. Le "
                       "fichier est sans doute endommagé."));
    // 0 means that no helper is kept. The next conversion starts another.
    EXPECT_EQ(vlcnv::keptHelperProcessId(), 0);
    EXPECT_FALSE(isAlive(second));
    ASSERT_TRUE(renders(2));
    const qint64 third = vlcnv::keptHelperProcessId();
    EXPECT_NE(third, second);

    // The kept helper meets a page that never ends.
    const QString endless = path(QStringLiteral("endless.pdf"));
    ASSERT_TRUE(testpdf::writeBytes(endless, testpdf::buildEndlessDrawing(18)));
    Call stopped;
    convert(stopped, endless, 1);
    EXPECT_EQ(stopped.code, VLCNV_ERROR);
    // A helper stuck in a drawing and one that was stopped give the same message, as both are
    // found out by the same 1 s deadline.
    EXPECT_EQ(stopped.text(), hung.text());
    EXPECT_FALSE(isAlive(third));
    ASSERT_TRUE(renders(1));
    EXPECT_NE(vlcnv::keptHelperProcessId(), third);
    // After three replacements the current helper is the only child, so none of the earlier ones
    // was left behind.
    EXPECT_EQ(ownChildren(), QList<qint64> { vlcnv::keptHelperProcessId() });
}

// What the engine or the library refuses ends nothing: the same helper renders the next page.
// A file written again is read again, never served from the helper's copy.
TEST_F(ConvertPdfTest, RefusalsKeepTheHelperAndAFileWrittenAgainIsReadAgain)
{
    const QString file = letter(2);
    Call before;
    convert(before, file, 1);
    ASSERT_EQ(before.code, VLCNV_OK) << before.text().toStdString();
    // The id to which each later check compares. A different one would mean that the helper had
    // been replaced.
    const qint64 helper = vlcnv::keptHelperProcessId();
    ASSERT_GT(helper, 0);

    const QString damaged = path(QStringLiteral("damaged.pdf"));
    ASSERT_TRUE(testpdf::writeBytes(damaged, "%PDF-1.4\nnothing more\n"));
    struct Case {
        QString file;
        int32_t page;
        bool answersPrompt;
        uint8_t code;
        QString message;
    };
    // The two rows with page -1 differ only in the prompt: cancelled in the first, answered with
    // "zéro" in the second. The last row only names its file, which is written just below, before
    // the loop uses it.
    const Case cases[] = {
        { damaged, 1, false, VLCNV_ERROR, kDamaged },
        { file, -3, false, VLCNV_ERROR, QStringLiteral("Numéro de page invalide (-3)") },
        { file, 3, false, VLCNV_ERROR,
            QStringLiteral(
                "Vous avez demandé l'exportation de la page 3 alors que le document PDF ne comprend que 2 pages.") },
        { file, -1, false, VLCNV_CANCELLED, kSuccess },
        { file, -1, true, VLCNV_ERROR, kInvalidPage },
        { path(QStringLiteral("huge.pdf")), 1, false, VLCNV_ERROR,
            QStringLiteral("La page 1 est trop grande pour être convertie (24000 x 24000 pixels)") },
    };
    ASSERT_TRUE(testpdf::write(path(QStringLiteral("huge.pdf")), { testpdf::Page { 14400, 14400, 0 } }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        prompts.pageAnswer = c.answersPrompt;
        prompts.typed = QStringLiteral("zéro");
        Call call;
        convert(call, c.file, c.page);
        EXPECT_EQ(call.code, c.code);
        EXPECT_EQ(call.text(), c.message);
        EXPECT_EQ(vlcnv::keptHelperProcessId(), helper);
    }

    // The same name, other contents (a 144 point square page), right after the helper read it.
    Call again;
    // Has the helper read the two-page version right before the file changes, the moment at which
    // an old copy would be most likely to be used.
    convert(again, file, 2);
    ASSERT_EQ(again.code, VLCNV_OK) << again.text().toStdString();
    EXPECT_EQ(again.bitmap->width, 1020);
    ASSERT_TRUE(testpdf::write(file, { testpdf::Page { 144, 144, 0 } }));
    Call after;
    convert(after, file, 2);
    ASSERT_EQ(after.code, VLCNV_OK) << after.text().toStdString();
    // Page 2 was asked for, but the file now has a single page, so page 1 comes back. That shows
    // that the page count was read anew, and the width of 240 (144 * 120 / 72) shows the same for
    // the drawing.
    EXPECT_EQ(after.pageNo, 1);
    EXPECT_EQ(after.bitmap->width, 240);
    EXPECT_EQ(vlcnv::keptHelperProcessId(), helper);
}

// Threads converting at the same time each get their own page; one helper is kept afterwards, and
// no other is left running.
TEST_F(ConvertPdfTest, ThreadsConvertingAtOnceEachGetTheirPage)
{
    const QString letters = letter(4);
    const QString rotated = path(QStringLiteral("rotated.pdf"));
    ASSERT_TRUE(testpdf::write(rotated, { testpdf::Page { 612, 792, 90 }, testpdf::Page { 144, 144, 0 } }));
    struct Result {
        uint8_t code = 255;
        int width = 0;
        QRgb corner = 0;
    };
    const int threads = 4, rounds = 4;
    // Sized before the threads start, and each thread writes only to its own row, so no lock is
    // needed.
    std::vector<std::vector<Result>> results(threads, std::vector<Result>(rounds));
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                Call call;
                // The sum t + r picks both file and page: 0 gives page 1 of the letters, 1 page 1
                // of the rotated file, 2 page 2 of the letters, 3 page 2 of the rotated file, then
                // it starts over. In any one round the four threads thus ask for four different
                // pages.
                convert(call, (t + r) % 2 ? rotated : letters, 1 + (t + r) % 4 / 2);
                results[t][r].code = call.code;
                if (call.code == VLCNV_OK) {
                    results[t][r].width = call.bitmap->width;
                    // Looks 60 pixels in from the right edge, the middle of the square on the
                    // rotated page.
                    results[t][r].corner = call.image().pixel(call.bitmap->width - 60, 60);
                }
            }
        });
    for (std::thread &worker : workers)
        worker.join();
    for (int t = 0; t < threads; ++t)
        for (int r = 0; r < rounds; ++r) {
            SCOPED_TRACE(testing::Message() << "thread " << t << ", round " << r);
            const bool isRotated = (t + r) % 2 != 0;
            const int page = 1 + (t + r) % 4 / 2;
            EXPECT_EQ(results[t][r].code, VLCNV_OK);
            // The rotated page's square lies top right; the letters' square lies top left.
            EXPECT_EQ(results[t][r].width, isRotated ? (page == 1 ? 1320 : 240) : 1020);
            // The small second page of the rotated file is recognised by its width of 240 alone,
            // so its corner is not compared.
            if (isRotated && page == 1) {
                EXPECT_EQ(results[t][r].corner, qRgb(0, 0, 0));
            } else if (!isRotated) {
                EXPECT_EQ(results[t][r].corner, qRgb(255, 255, 255));
            }
        }
    const qint64 kept = vlcnv::keptHelperProcessId();
    EXPECT_GT(kept, 0);
    // Extra helpers may have run during the rush, but once the threads are done only the kept one
    // may remain a child of this process.
    EXPECT_EQ(ownChildren(), QList<qint64> { kept });
}

// A helper ends with the process that started it, idle or halfway through a page.
TEST_F(ConvertPdfTest, HelperEndsWhenItsParentEnds)
{
    const QString file = letter(1);
    const QString endless = path(QStringLiteral("endless.pdf"));
    ASSERT_TRUE(testpdf::writeBytes(endless, testpdf::buildEndlessDrawing(18)));
    for (const bool busy : { false, true }) {
        SCOPED_TRACE(busy ? "drawing a page" : "waiting for a page");
        QProcess parent;
        // A separate program becomes the helper's parent, so that it can be killed without ending
        // the test. The second file, given only in the busy case, is the page that keeps the
        // helper drawing.
        parent.start(QStringLiteral(VLCNV_HELPER_PARENT), busy ? QStringList { file, endless } : QStringList { file });
        ASSERT_TRUE(parent.waitForStarted(30000));
        QByteArray said;
        ASSERT_TRUE(becomesTrue(
            [&] {
                parent.waitForReadyRead(50);
                said += parent.readAllStandardOutput();
                // Output may arrive in pieces, so it is collected until the awaited line is there.
                // A parent that has already ended stops the wait too, and the next check then
                // shows what it said.
                return said.contains(busy ? "busy\n" : "\n") || parent.state() == QProcess::NotRunning;
            },
            30000));
        ASSERT_TRUE(said.startsWith("ready ")) << said.toStdString();
        // The id follows the 6 characters of "ready ". For "ready 1234" the line end is at 10,
        // which leaves 4 digits.
        const qint64 helper = said.mid(6, said.indexOf('\n') - 6).toLongLong();
        ASSERT_GT(helper, 0);
        ASSERT_TRUE(isAlive(helper));
        if (busy) {
            // Drawing the endless page: a second of processor time beyond what the first page took.
            const qint64 ticks = processorTicks(helper);
            ASSERT_TRUE(becomesTrue([&] { return processorTicks(helper) > ticks + 100; }, 30000));
        }
        // This sends SIGKILL, which the parent cannot handle, so nothing in it gets a chance to
        // stop the helper.
        parent.kill();
        ASSERT_TRUE(parent.waitForFinished(30000));
        // Left to itself, the endless page would keep the helper drawing for more than 10 s.
        EXPECT_TRUE(becomesTrue([&] { return !isAlive(helper); }, 5000));
        // Reached with a live helper only when the check above failed. It keeps the process from
        // drawing on after the test.
        if (isAlive(helper))
            ::kill(pid_t(helper), SIGKILL);
    }
}

TEST(RenderHelper, IsLookedForBesideTheLibraryThenBesideTheProgram)
{
    // The order counts as well as the contents, as the name of the test says: the library's folder
    // comes first.
    const QStringList candidates = vlcnv::helperCandidates();
    ASSERT_EQ(candidates.size(), 2) << candidates.join(' ').toStdString();
    // This test holds the library's code itself, so both are its own folder for the first and last.
    const QString own = QCoreApplication::applicationDirPath();
    EXPECT_EQ(candidates[0], own + QStringLiteral("/vellumio-pdf-render"));
    // cleanPath folds any ".." in the joined path, so both sides are compared in the same form.
    EXPECT_EQ(
        candidates[1], QDir::cleanPath(own + QStringLiteral("/" VL_LIBEXEC_DIR_FROM_LIBDIR "/vellumio-pdf-render")));
}

TEST(Utf8Cut, NeverSplitsACharacter)
{
    // "é" is two bytes, "€" three: cutting inside either steps back to its first byte.
    struct Case {
        QString text;
        size_t size;
        QByteArray expected;
    };
    // The size includes the closing zero. "abé" takes 4 bytes plus that zero, so 5 holds it whole,
    // while 4 would cut "é" in half and leaves "ab". "a€" in 4 bytes has room for two of the three
    // bytes of "€", so only "a" remains.
    const Case cases[] = {
        { QStringLiteral("abc"), 4, "abc" },
        { QStringLiteral("abcd"), 4, "abc" },
        { QStringLiteral("abé"), 4, "ab" },
        { QStringLiteral("abé"), 5, "abé" },
        { QStringLiteral("a€"), 4, "a" },
        { QStringLiteral("a€"), 5, "a€" },
        { QString(), 1, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        char buffer[8];
        // The filler makes a write past the given size visible: the byte at index c.size must
        // still be 'x'. The largest size is 5, well within the 8 bytes.
        std::memset(buffer, 'x', sizeof buffer);
        const bool whole = vlcnv::copyUtf8(c.text, buffer, c.size);
        EXPECT_EQ(QByteArray(buffer), c.expected);
        // The return value tells whether the whole text fitted, so it must agree with the expected
        // bytes being the complete text.
        EXPECT_EQ(whole, c.expected == c.text.toUtf8());
        EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer";
    }

    // A long engine text fills the message buffer to 255 bytes at most, on a character boundary.
    const QString longText = QString(300, QChar(u'é'));
    char message[VLCNV_MESSAGE_SIZE + 1];
    // One byte more than the library is told about, to catch a write beyond its limit.
    message[VLCNV_MESSAGE_SIZE] = 'x';
    EXPECT_FALSE(vlcnv::copyUtf8(longText, message, VLCNV_MESSAGE_SIZE));
    // The text takes 600 bytes. 127 characters of two bytes make 254, and one more byte would be
    // half a character, so the last free byte stays unused.
    EXPECT_EQ(std::strlen(message), 254u);
    EXPECT_EQ(QString::fromUtf8(message), QString(127, QChar(u'é')));
    EXPECT_EQ(message[VLCNV_MESSAGE_SIZE], 'x');
}

// The shipped library: one exported symbol, callable by name at run time.
TEST(VlcnvLibrary, ExportsExactlyTheConversionFunction)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"),
        { QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(VLCNV_LIBRARY_PATH) });
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0);
    QStringList symbols;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A defined symbol is printed as address, type and name. Lines with another number of
        // fields, such as the empty one at the end, are skipped.
        if (fields.size() == 3)
            symbols << QString::fromLatin1(fields[2]);
    }
    EXPECT_EQ(symbols, QStringList { QStringLiteral("VL00NPDF_ConvertPDF") });
}

TEST(VlcnvLibrary, ConvertsThroughTheLoadedLibrary)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("deux.pdf"));
    ASSERT_TRUE(testpdf::write(file, { testpdf::Page { 612, 792, 0 }, testpdf::Page { 842, 595, 0 } }));

    // dlclose runs however the test ends, even after a failed assertion, and is not called on
    // null. RTLD_NOW makes a missing symbol fail here instead of at the first call, and RTLD_LOCAL
    // keeps the library's symbols apart from the same code linked into this test.
    std::unique_ptr<void, int (*)(void *)> handle(dlopen(VLCNV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL), dlclose);
    ASSERT_TRUE(handle) << dlerror();
    using Convert = uint8_t (*)(char *, int32_t *, void **, char *);
    auto convert = reinterpret_cast<Convert>(dlsym(handle.get(), "VL00NPDF_ConvertPDF"));
    ASSERT_NE(convert, nullptr);

    char name[VLCNV_FILENAME_SIZE] = {};
    std::strcpy(name, QFile::encodeName(file).constData());
    int32_t page = 2;
    void *bitmap = nullptr;
    char message[VLCNV_MESSAGE_SIZE];
    // No limits or prompts are set in this test, so the library has to find its helper by itself,
    // as it would for a real caller.
    ASSERT_EQ(convert(name, &page, &bitmap, message), VLCNV_OK) << message;
    auto *header = static_cast<VlcnvBitmap *>(bitmap);
    EXPECT_EQ(header->width, 1403); // 842 pt at 120 dpi
    // Sizes are rounded to the nearest pixel: 842 points give 1403.3 and so 1403, 595 points give
    // 991.7 and so 992.
    EXPECT_EQ(header->height, 992);
    EXPECT_STREQ(message, "Conversion réussie");
    // The block was allocated inside the library but is the caller's to release, with plain
    // free().
    std::free(bitmap);

    // Missing arguments are refused, not dereferenced.
    EXPECT_EQ(convert(name, nullptr, &bitmap, message), VLCNV_ERROR);
    EXPECT_STREQ(message, "Paramètres de conversion manquants");
}

} // namespace
