// The "ocr" command of vellumio-cli, run as a user runs it.

#include "core/ocr/text_recognition.h"
#include "core/pdf/pdf_parser.h"
#include "core/pdf/pdf_test_util.h"
#include "core/pdf/pdf_text_layer.h"
#include "support/french_page.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The code stays -1 unless the tool ends normally, so a crash or a timeout matches none of the
// codes expected below.
struct OcrRun {
    int code = -1;
    QString out, err;
};

OcrRun runCli(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VL_CLI_PATH), args);
    OcrRun r;
    // Recognition is slow, so the tool gets two minutes. This wait also fails when the program
    // could not be started, which gives the same default result.
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

OcrRun runOcr(const QStringList &args, const QProcessEnvironment &env)
{
    return runCli(QStringList { QStringLiteral("ocr") } + args, env);
}

} // namespace

// Started without the thread limit, the tool sets it before the engine's runtime loads: the runtime then
// reports the limit of 1 (OMP_DISPLAY_ENV makes it print its settings as it loads).
TEST(CliOcrTest, PrintsTheTextAndRunsTheEngineWithOneThread)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("page.png"));
    ASSERT_TRUE(testenv::renderFrenchPage(2480, 700, 300).save(image));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A limit inherited from the caller's environment would make the check below pass without the
    // tool setting anything.
    env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    env.insert(QStringLiteral("OMP_DISPLAY_ENV"), QStringLiteral("true"));
    const OcrRun r = runOcr({ image }, env);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Le comité de lecture a examiné la première édition")))
        << r.out.toStdString();
    // Lines must end with LF alone.
    EXPECT_FALSE(r.out.contains(QLatin1Char('\r')));
    // The last report is the one examined, should the settings be printed more than once; -1 means
    // none was printed.
    const qsizetype last = r.err.lastIndexOf(QStringLiteral("OMP_THREAD_LIMIT = '"));
    ASSERT_GE(last, 0) << r.err.toStdString();
    // The 22 characters take in the closing quote, so a limit such as '16' does not pass as '1'.
    EXPECT_EQ(r.err.mid(last, 22), QStringLiteral("OMP_THREAD_LIMIT = '1'")) << r.err.toStdString();
}

TEST(CliOcrTest, RefusesBadArgumentsAndReportsUnreadableImages)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No image at all is a usage error, code 1; an image that cannot be read gives code 2.
    EXPECT_EQ(runOcr({}, env).code, 1);
    QTemporaryDir dir;
    const OcrRun r = runOcr({ dir.filePath(QStringLiteral("absent.png")) }, env);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("vellumio-cli : "))) << r.err.toStdString();
}

// topdf --ocr: the words poppler reads back are the French text, qpdf finds nothing wrong, and
// each word of the text layer lies on the box the engine gives for it (within a tenth of a point).
TEST(CliOcrTest, TopdfWithOcrWritesASearchableDocument)
{
    QTemporaryDir dir;
    const QImage rendered = testenv::renderFrenchPage(2480, 700, 300);
    const QString first = dir.filePath(QStringLiteral("page1.png"));
    const QString second = dir.filePath(QStringLiteral("page2.jpg"));
    ASSERT_TRUE(rendered.save(first));
    // The second page is a JPEG, so both image formats go through the conversion.
    ASSERT_TRUE(rendered.save(second, "JPEG", 92));
    const QString pdf = dir.filePath(QStringLiteral("searchable.pdf"));
    const OcrRun r
        = runCli({ QStringLiteral("topdf"), QStringLiteral("--ocr"), first, second, QStringLiteral("-o"), pdf },
            QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    QString out;
    ASSERT_EQ(pdftest::runTool(QStringLiteral("qpdf"), { QStringLiteral("--check"), pdf }, &out), 0)
        << out.toStdString();
    ASSERT_EQ(pdftest::runTool(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") }, &out), 0);
    // pdftotext ends each page with a form feed, so two pages split into three pieces, the last
    // one empty; only the first two are searched.
    const QStringList pages = out.split(QLatin1Char('\f'));
    ASSERT_GE(pages.size(), 2) << out.toStdString();
    for (const QString &text : pages.mid(0, 2)) {
        // Line breaks and runs of spaces become single spaces, so a sentence wrapped over two
        // lines is still found.
        const QString flat = text.simplified();
        for (const char *sentence : { "Le comité de lecture a examiné la première édition", "élèves", "février" })
            EXPECT_TRUE(flat.contains(QString::fromUtf8(sentence))) << sentence << " missing from:\n"
                                                                    << flat.toStdString();
    }

    // The engine's own boxes for the page, against the positions written on page 1.
    const TDibGraphic image = TDibGraphic::fromImage(QImage(first), 300, 300); // as the tool reads it
    const Result<TRecognizedWords> found = RecognizeWords(image, QStringLiteral("FRA"));
    ASSERT_TRUE(found) << found.detail().toStdString();
    const TRecognizedWords &words = *found;
    const QByteArray doc = pdftest::readFile(pdf);
    TPDFParser parser(doc);
    parser.parse();
    ASSERT_EQ(parser.pages().size(), 2);
    // The stream is fetched by its object number, 5, so this check depends on the order in which
    // the writer numbers its objects.
    const QList<pdftest::PlacedTextWord> placed
        = pdftest::placedTextWords(pdftest::inflate(parser.streamData(5).toByteArray()));
    // The loop pairs words by index, so both lists must have the same length and the same order.
    ASSERT_EQ(placed.size(), words.size());
    const TPDFPage &box = parser.pages()[0];
    // Points per pixel on each axis. A page box 595.2 points wide over 2480 pixels gives 0.24,
    // which makes the 0.1 point tolerance less than half a pixel.
    const double sx = (box.x2 - box.x1) / image.Width(), sy = (box.y2 - box.y1) / image.Height();
    for (qsizetype i = 0; i < words.size(); ++i) {
        const TRecognizedWord &w = words[i];
        const QByteArray hex = pdftext::hexCodes(w.text);
        // The first and last characters of the hexCodes() result are delimiters; only the digits
        // between them are decoded.
        EXPECT_EQ(placed[i].codes, QByteArray::fromHex(hex.mid(1, hex.size() - 2))) << w.text.toStdString();
        EXPECT_NEAR(placed[i].x0, w.left * sx, 0.1) << w.text.toStdString();
        EXPECT_NEAR(placed[i].x1, w.right * sx, 0.1) << w.text.toStdString();
        // Image rows count down from the top while PDF heights count up from the bottom, so y is
        // flipped and the word's bottom gives the lower value. In an image 700 pixels high at 0.24
        // point each, a bottom at row 100 lies at (700 - 100) * 0.24 = 144 points.
        EXPECT_NEAR(placed[i].y0, (image.Height() - w.bottom) * sy, 0.1) << w.text.toStdString();
        EXPECT_NEAR(placed[i].y1, (image.Height() - w.top) * sy, 0.1) << w.text.toStdString();
    }
}
