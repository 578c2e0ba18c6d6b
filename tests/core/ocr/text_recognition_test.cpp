#include "core/ocr/text_recognition.h"

#include "core/common/progress_gauge.h"
#include "support/french_page.h"
#include "support/scoped_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

using testenv::ScopedEnv;

TDibGraphic frenchPage()
{
    return TDibGraphic::fromImage(testenv::renderFrenchPage(2480, 1400, 300));
}

} // namespace

TEST(TextRecognitionTest, ProgressMapsOntoTheGaugeRange)
{
    struct Case {
        int progress, start, end, expected;
    };
    const Case cases[]
        = { { 37, 0, 100, 37 }, { 37, 20, 60, 35 }, { 0, 20, 60, 20 }, { 100, 20, 60, 60 }, { 1, 0, 50, 1 } };
    for (const Case &c : cases)
        EXPECT_EQ(TxxocrRefreshProgress::MapProgress(c.progress, c.start, c.end), c.expected)
            << c.progress << " on " << c.start << ".." << c.end;

    // Without a callback the handler moves the gauge with its text.
    HeadlessGauge gauge;
    gauge.Show(QStringLiteral("op"), true);
    TxxocrRefreshProgress mapper;
    mapper.Gauge = &gauge;
    mapper.StartValue = 20;
    mapper.EndValue = 60;
    mapper.Progress(37, 4);
    EXPECT_EQ(gauge.value(), 35);
    EXPECT_EQ(gauge.text1(), QStringLiteral("Traitement en cours... Patience."));

    // With one, the callback gets the mapped value and the gauge is left alone.
    int seen = -1;
    mapper.OnProgress = [&](bool &, int value, int words) {
        seen = value;
        EXPECT_EQ(words, 9);
    };
    mapper.Progress(50, 9);
    EXPECT_EQ(seen, 40);
    EXPECT_EQ(gauge.value(), 35);
}

TEST(TextRecognitionTest, RecognisesAFrenchPageWithItsAccents)
{
    QList<int> progress;
    QString text, error;
    const TxxResult result = RunOcr(
        QStringLiteral("page"), frenchPage(), kOcrEngineTesseract, QStringLiteral("FRA"),
        [&](bool &, int value, int) { progress << value; }, clBlue, 0, 100, text, error);
    ASSERT_EQ(result, xxresOK) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    for (const char *word :
        { "comité", "première", "édition", "élèves", "présenté", "février", "numérisation", "château", "forêt",
            "rivière", "êtes-vous", "été", "musée", "goûté", "crème", "brûlée", "jusqu'à", "côte" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word << " missing from:\n" << text.toStdString();
    // Lines end with CR LF, never with a lone LF.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n")));
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    ASSERT_FALSE(progress.isEmpty());
    for (int i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1], progress[i]);
    EXPECT_LE(progress.last(), 100);
}

TEST(TextRecognitionTest, GreyAndBlackAndWhitePagesAreRecognisedToo)
{
    const QImage rgb = testenv::renderFrenchPage(2480, 700, 300);
    for (const QImage::Format format : { QImage::Format_Grayscale8, QImage::Format_Mono }) {
        QString text, error;
        ASSERT_EQ(RunOcr(
                      QString(), TDibGraphic::fromImage(rgb.convertToFormat(format)), kOcrEngineTesseract,
                      QStringLiteral("FRA"), [](bool &, int, int) {}, clBlue, -1, -1, text, error),
            xxresOK)
            << error.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("comité"))) << text.toStdString();
    }
}

TEST(TextRecognitionTest, BlankPageGivesNoText)
{
    TDibGraphic blank(1200, 800, ifGray256, 300, 300);
    blank.mutableImage().fill(255);
    QString text = QStringLiteral("old"), error;
    ASSERT_EQ(
        RunOcr(QString(), blank, kOcrEngineTesseract, QStringLiteral("FRA"), {}, clBlue, 0, 100, text, error), xxresOK);
    EXPECT_TRUE(text.trimmed().isEmpty()) << text.toStdString();
}

TEST(TextRecognitionTest, StoppingFromTheCallbackEndsTheRun)
{
    int calls = 0;
    QString text, error;
    const TxxResult result = RunOcr(
        QString(), frenchPage(), kOcrEngineTesseract, QStringLiteral("FRA"),
        [&](bool &cancel, int, int) {
            ++calls;
            cancel = true;
        },
        clBlue, 0, 100, text, error);
    EXPECT_EQ(result, xxresKO);
    EXPECT_TRUE(text.isEmpty());
    // The engine stopped at the next word instead of reading the page to its end.
    EXPECT_LE(calls, 3);
}

TEST(TextRecognitionTest, UnsupportedEngineAndMissingLanguageDataFail)
{
    QString text, error, description;
    EXPECT_EQ(RunOcr(QString(), frenchPage(), 2, QStringLiteral("FRA"), {}, clBlue, 0, 100, text, error), xxresERROR);
    EXPECT_EQ(error, QStringLiteral("Moteur OCR non supporté"));
    EXPECT_EQ(GetOcrEngineInfo(0, QStringLiteral("FRA"), description, error), xxresERROR);
    EXPECT_EQ(error, QStringLiteral("Moteur OCR non supporté"));

    QTemporaryDir empty;
    ScopedEnv prefix("TESSDATA_PREFIX", QFile::encodeName(empty.path()));
    EXPECT_EQ(
        RunOcr(QString(), frenchPage(), kOcrEngineTesseract, QStringLiteral("FRA"), {}, clBlue, 0, 100, text, error),
        xxresERROR);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("fra.traineddata"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(empty.path()))) << error.toStdString();
    EXPECT_EQ(GetOcrEngineInfo(kOcrEngineTesseract, QStringLiteral("FRA"), description, error), xxresERROR);
    EXPECT_TRUE(error.contains(QStringLiteral("fra.traineddata")));

    // Data that are there but unreadable: the engine's refusal is reported.
    QFile broken(empty.filePath(QStringLiteral("fra.traineddata")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a traineddata file");
    broken.close();
    EXPECT_EQ(
        RunOcr(QString(), frenchPage(), kOcrEngineTesseract, QStringLiteral("FRA"), {}, clBlue, 0, 100, text, error),
        xxresERROR);
    EXPECT_TRUE(error.contains(QStringLiteral("n'a pas pu démarrer"))) << error.toStdString();
}

TEST(TextRecognitionTest, EngineInfoGivesTheReportedVersions)
{
    QString description, error = QStringLiteral("old");
    ASSERT_EQ(GetOcrEngineInfo(kOcrEngineTesseract, QStringLiteral("FRA"), description, error), xxresOK)
        << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    const QStringList lines = description.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3) << description.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Google Tesseract OCR ("))) << description.toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" version 5.3.0"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("libpng"))) << description.toStdString();
    EXPECT_TRUE(description.endsWith(QStringLiteral("leptonica-1.82.0)"))) << description.toStdString();
}

TEST(TextRecognitionTest, LanguageDataInTheProgramFolderComeFirst)
{
    QString folder, name, error;
    ASSERT_TRUE(FindOcrLanguageData(QStringLiteral("FRA"), folder, name, error)) << error.toStdString();
    EXPECT_EQ(name, QStringLiteral("fra"));
    EXPECT_NE(folder, QCoreApplication::applicationDirPath() + QLatin1Char('/'));

    // The same data beside the program, under the upper-case name.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/FRA.traineddata");
    QFile::remove(beside);
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("fra.traineddata"), beside));
    ASSERT_TRUE(FindOcrLanguageData(QStringLiteral("fra"), folder, name, error));
    EXPECT_EQ(folder, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    EXPECT_EQ(name, QStringLiteral("FRA"));
    QString text;
    const TxxResult result = RunOcr(
        QString(), TDibGraphic::fromImage(testenv::renderFrenchPage(2480, 700, 300)), kOcrEngineTesseract,
        QStringLiteral("FRA"), [](bool &, int, int) {}, clBlue, 0, 100, text, error);
    QFile::remove(beside);
    ASSERT_EQ(result, xxresOK) << error.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("comité")));
}

TEST(TextRecognitionTest, LanguageDataOfTheInstalledTreeComeBeforeTheSystems)
{
    const QStringList own = ProgramOcrDataFolders();
    ASSERT_EQ(own.size(), 2);
    EXPECT_EQ(own[0], QCoreApplication::applicationDirPath());
    // bin/../share/vellumio/tessdata in an installed tree.
    EXPECT_TRUE(own[1].endsWith(QStringLiteral("/share/vellumio/tessdata"))) << own[1].toStdString();
    EXPECT_FALSE(own[1].contains(QStringLiteral(".."))) << own[1].toStdString();

    QString folder, name, error;
    ASSERT_TRUE(FindOcrLanguageData(QStringLiteral("FRA"), folder, name, error)) << error.toStdString();
    const QString system = folder;
    QTemporaryDir empty;
    ScopedEnv prefix("TESSDATA_PREFIX", QFile::encodeName(empty.path()));
    ASSERT_FALSE(FindOcrLanguageData(QStringLiteral("FRA"), folder, name, error));
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(own[1]))) << error.toStdString();

    // The data folder of the tree is searched even when the system's data is elsewhere.
    ASSERT_TRUE(QDir().mkpath(own[1]));
    const QString data = own[1] + QStringLiteral("/fra.traineddata");
    QFile::remove(data);
    ASSERT_TRUE(QFile::link(system + QStringLiteral("fra.traineddata"), data));
    const bool found = FindOcrLanguageData(QStringLiteral("fra"), folder, name, error);
    QFile::remove(data);
    QDir().rmpath(own[1]);
    ASSERT_TRUE(found) << error.toStdString();
    EXPECT_EQ(folder, own[1] + QLatin1Char('/'));
    EXPECT_EQ(name, QStringLiteral("fra"));
}

// Words come with boxes inside the page, in reading order, and are the words of the text run;
// two runs at once (each on its own engine, kept between pages) find the same words.
TEST(TextRecognitionTest, WordsComeWithTheirBoxesAndRunsInParallelAgree)
{
    const TDibGraphic page = TDibGraphic::fromImage(testenv::renderFrenchPage(2480, 700, 300), 300, 300);
    TOcrEngineKeeper keeper;
    TRecognizedWords words;
    QString error;
    QList<int> progress;
    ASSERT_EQ(RecognizeWords(page, QStringLiteral("FRA"), words, error, [&](int p) { progress << p; }), xxresOK)
        << error.toStdString();
    ASSERT_GT(words.size(), 20);
    EXPECT_FALSE(progress.isEmpty());
    QStringList texts;
    for (const TRecognizedWord &w : words) {
        texts << w.text;
        EXPECT_FALSE(w.text.contains(QLatin1Char(' ')));
        EXPECT_TRUE(0 <= w.left && w.left < w.right && w.right <= page.Width()) << w.text.toStdString();
        EXPECT_TRUE(0 <= w.top && w.top < w.bottom && w.bottom <= page.Height()) << w.text.toStdString();
        // 12-point type at 300 dpi: words are 20 to 80 pixels high.
        EXPECT_TRUE(w.bottom - w.top > 15 && w.bottom - w.top < 90) << w.text.toStdString();
    }
    const QString joined = texts.join(QLatin1Char(' '));
    EXPECT_TRUE(joined.contains(QStringLiteral("Le comité de lecture a examiné la première édition")))
        << joined.toStdString();
    // The first words lie on one line, left to right.
    EXPECT_LT(words[0].right, words[1].left);
    EXPECT_LT(std::abs(words[0].bottom - words[1].bottom), 15);

    TRecognizedWords first, second;
    QString e1, e2;
    std::thread other([&] { RecognizeWords(page, QStringLiteral("FRA"), second, e2); });
    RecognizeWords(page, QStringLiteral("FRA"), first, e1);
    other.join();
    EXPECT_EQ(first, words);
    EXPECT_EQ(second, words);

    TRecognizedWords stopped;
    EXPECT_EQ(RecognizeWords(page, QStringLiteral("FRA"), stopped, error, {}, [] { return true; }), xxresKO);
    EXPECT_TRUE(stopped.isEmpty());
    EXPECT_EQ(RecognizeWords(page, QStringLiteral("XYZ"), stopped, error), xxresERROR);
    EXPECT_TRUE(error.contains(QStringLiteral("introuvables"))) << error.toStdString();
}
