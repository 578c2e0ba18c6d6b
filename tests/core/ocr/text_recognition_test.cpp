/*
 * Runs real recognition on rendered French pages and checks text, progress, cancelling, failures
 * and the search for language data. RunOcr gives a page's text with CR LF line ends,
 * RecognizeWords gives words with boxes, and both report through callbacks that can follow the
 * run. The data tests redirect TESSDATA_PREFIX or place links in the program's own folders, so
 * they first take a ProgramFolderTurn, which keeps parallel test processes from seeing each
 * other's files.
 */
#include "core/ocr/text_recognition.h"

#include "core/common/progress_gauge.h"
#include "support/french_page.h"
#include "support/scoped_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

using testenv::ScopedEnv;

TDibGraphic frenchPage()
{
    // 2480 pixels at 300 dpi are the width of an A4 page; 1400 pixels are about 119 mm of its
    // height, which shortens the recognition.
    return TDibGraphic::fromImage(testenv::renderFrenchPage(2480, 1400, 300));
}

// The tests that put language data beside the program, or need none to be found there, take
// turns: the test command runs each test as a process of its own, several at once.
class ProgramFolderTurn
{
public:
    ProgramFolderTurn()
        : m_lock(QCoreApplication::applicationDirPath() + QStringLiteral("/ocr-data-tests.lock"))
    {
        m_lock.setStaleLockTime(0); // a lock is stale only when its process is gone
        // Waits up to five minutes for the other processes. The lock is released when the object
        // is destroyed, so a test must keep it as a named local until its end.
        EXPECT_TRUE(m_lock.tryLock(300'000));
    }

private:
    QLockFile m_lock;
};

} // namespace

TEST(TextRecognitionTest, ProgressMapsOntoTheGaugeRange)
{
    struct Case {
        int progress, start, end, expected;
    };
    // The percentage is scaled into the range and rounded to the nearest: 37 on 20..60 is 20 + 37
    // x 40 / 100 = 34.8, hence 35. Progress 1 on 0..50 gives 0.5 and must become 1, where
    // truncation would give 0.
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
    // The first number is the percentage and the second the word count; with no callback set, the
    // gauge must show the mapped 35.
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
    // 50 on 20..60 is 20 + 50 x 40 / 100 = 40.
    EXPECT_EQ(seen, 40);
    // Still the 35 of the earlier call, which proves that the callback replaces the gauge update.
    EXPECT_EQ(gauge.value(), 35);
}

TEST(TextRecognitionTest, RecognisesAFrenchPageWithItsAccents)
{
    QList<int> progress;
    const Result<OcrText> result = RunOcr(
        QStringLiteral("page"), frenchPage(), kOcrEngineTesseract, QStringLiteral("FRA"),
        [&](bool &, int value, int) { progress << value; }, clBlue, 0, 100);
    ASSERT_TRUE(result) << result.detail().toStdString();
    const QString &text = result->text;
    EXPECT_TRUE(result->words.isEmpty()); // not asked for
    // The list covers é, è, ê, â, û, ô and à, along with a hyphen and an apostrophe inside words,
    // so data for a language without these accents would show up here.
    for (const char *word :
        { "comité", "première", "édition", "élèves", "présenté", "février", "numérisation", "château", "forêt",
            "rivière", "êtes-vous", "été", "musée", "goûté", "crème", "brûlée", "jusqu'à", "côte" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word << " missing from:\n" << text.toStdString();
    // Lines end with CR LF, never with a lone LF.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n")));
    // The pattern finds an LF that follows any character other than CR.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    ASSERT_FALSE(progress.isEmpty());
    // Equal neighbours are allowed, since several reports can map to the same value, but the gauge
    // must not move backwards.
    for (int i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1], progress[i]);
    EXPECT_LE(progress.last(), 100);
}

TEST(TextRecognitionTest, GreyAndBlackAndWhitePagesAreRecognisedToo)
{
    const QImage rgb = testenv::renderFrenchPage(2480, 700, 300);
    // The same picture is converted to 8-bit grey and to 1-bit pixels, so the pixel layouts
    // besides colour go through RunOcr too.
    for (const QImage::Format format : { QImage::Format_Grayscale8, QImage::Format_Mono }) {
        const Result<OcrText> result = RunOcr(
            QString(), TDibGraphic::fromImage(rgb.convertToFormat(format)), kOcrEngineTesseract, QStringLiteral("FRA"),
            [](bool &, int, int) {}, clBlue, -1, -1);
        ASSERT_TRUE(result) << result.detail().toStdString();
        EXPECT_TRUE(result->text.contains(QStringLiteral("comité"))) << result->text.toStdString();
    }
}

TEST(TextRecognitionTest, BlankPageGivesNoText)
{
    TDibGraphic blank(1200, 800, ifGray256, 300, 300);
    blank.mutableImage().fill(255);
    // The last argument asks for the words, so the empty list below means that none were found and
    // not that none were requested.
    const Result<OcrText> result
        = RunOcr(QString(), blank, kOcrEngineTesseract, QStringLiteral("FRA"), {}, clBlue, 0, 100, true);
    ASSERT_TRUE(result) << result.detail().toStdString();
    EXPECT_TRUE(result->text.trimmed().isEmpty()) << result->text.toStdString();
    EXPECT_TRUE(result->words.isEmpty());
}

TEST(TextRecognitionTest, StoppingFromTheCallbackEndsTheRun)
{
    int calls = 0;
    const Result<OcrText> result = RunOcr(
        QString(), frenchPage(), kOcrEngineTesseract, QStringLiteral("FRA"),
        [&](bool &cancel, int, int) {
            ++calls;
            // Cancelling goes through this reference; the callback has no return value.
            cancel = true;
        },
        clBlue, 0, 100);
    // A stopped run has a state of its own, so callers can tell it from a page without text.
    EXPECT_TRUE(result.cancelled());
    // The engine stopped at the next word instead of reading the page to its end.
    EXPECT_LE(calls, 3);
}

TEST(TextRecognitionTest, UnsupportedEngineAndMissingLanguageDataFail)
{
    // This test needs the program folder to hold no language data. Without the turn, a link placed
    // there by another test would let the search succeed.
    const ProgramFolderTurn turn;
    // Any engine number other than the supported one is refused with a fixed message; 2 is tried
    // here and 0 for the engine information below.
    const Result<OcrText> otherEngine = RunOcr(QString(), frenchPage(), 2, QStringLiteral("FRA"), {}, clBlue, 0, 100);
    ASSERT_FALSE(otherEngine);
    EXPECT_EQ(otherEngine.kind(), FailureKind::Unsupported);
    EXPECT_EQ(otherEngine.detail(), QStringLiteral("Moteur OCR non supporté"));
    const Result<QString> otherInfo = GetOcrEngineInfo(0, QStringLiteral("FRA"));
    ASSERT_FALSE(otherInfo);
    EXPECT_EQ(otherInfo.detail(), QStringLiteral("Moteur OCR non supporté"));

    QTemporaryDir empty;
    // Locals are destroyed in reverse order, so the override ends before the folder it points to
    // is deleted.
    ScopedEnv prefix("TESSDATA_PREFIX", QFile::encodeName(empty.path()));
    const Result<OcrText> missing
        = RunOcr(QString(), frenchPage(), kOcrEngineTesseract, QStringLiteral("FRA"), {}, clBlue, 0, 100);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.kind(), FailureKind::NotFound);
    // The message must name both the missing file and the folder that was searched, so that a user
    // can put the data in the right place.
    EXPECT_TRUE(missing.detail().contains(QStringLiteral("fra.traineddata"))) << missing.detail().toStdString();
    EXPECT_TRUE(missing.detail().contains(QDir::toNativeSeparators(empty.path()))) << missing.detail().toStdString();
    const Result<QString> missingInfo = GetOcrEngineInfo(kOcrEngineTesseract, QStringLiteral("FRA"));
    ASSERT_FALSE(missingInfo);
    EXPECT_TRUE(missingInfo.detail().contains(QStringLiteral("fra.traineddata")));

    // Data that are there but unreadable: the engine's refusal is reported.
    QFile broken(empty.filePath(QStringLiteral("fra.traineddata")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a traineddata file");
    // Closing flushes the bytes, so the engine meets the bad content and not an empty file.
    broken.close();
    const Result<OcrText> refused
        = RunOcr(QString(), frenchPage(), kOcrEngineTesseract, QStringLiteral("FRA"), {}, clBlue, 0, 100);
    ASSERT_FALSE(refused);
    // The file now exists, so the search succeeds and the failure moves to the engine's start:
    // Unavailable instead of the NotFound seen above.
    EXPECT_EQ(refused.kind(), FailureKind::Unavailable);
    EXPECT_TRUE(refused.detail().contains(QStringLiteral("n'a pas pu démarrer"))) << refused.detail().toStdString();
}

TEST(TextRecognitionTest, EngineInfoGivesTheReportedVersions)
{
    const Result<QString> info = GetOcrEngineInfo(kOcrEngineTesseract, QStringLiteral("FRA"));
    ASSERT_TRUE(info) << info.detail().toStdString();
    const QString &description = *info;
    const QStringList lines = description.split(QLatin1Char('\n'));
    // Stops before lines[0] is read from a list that is too short.
    ASSERT_GE(lines.size(), 3) << description.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Google Tesseract OCR ("))) << description.toStdString();
    // The versions of the engine and of leptonica are fixed in these checks, so upgrading either
    // library means updating them.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" version 5.3.0"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("libpng"))) << description.toStdString();
    EXPECT_TRUE(description.endsWith(QStringLiteral("leptonica-1.82.0)"))) << description.toStdString();
}

TEST(TextRecognitionTest, LanguageDataInTheProgramFolderComeFirst)
{
    const ProgramFolderTurn turn;
    const Result<OcrLanguageData> system = FindOcrLanguageData(QStringLiteral("FRA"));
    ASSERT_TRUE(system) << system.detail().toStdString();
    EXPECT_EQ(system->engineLanguage, QStringLiteral("fra"));
    // Makes sure the starting point is data from elsewhere; otherwise the search below would prove
    // nothing about precedence.
    EXPECT_NE(system->folder, QCoreApplication::applicationDirPath() + QLatin1Char('/'));

    // The same data beside the program, under the upper-case name.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/FRA.traineddata");
    // QFile::link does not overwrite an existing name, so a link left by an interrupted run has to
    // go first.
    QFile::remove(beside);
    ASSERT_TRUE(QFile::link(system->folder + QStringLiteral("fra.traineddata"), beside));
    const Result<OcrLanguageData> own = FindOcrLanguageData(QStringLiteral("fra"));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->folder, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    // The search was for "fra" but the file is called FRA.traineddata. Tesseract builds the file
    // name from the language it is given, so the result must carry the spelling found on disk.
    EXPECT_EQ(own->engineLanguage, QStringLiteral("FRA"));
    // A full run shows that the engine can really load the data through the folder and the
    // upper-case name.
    const Result<OcrText> result = RunOcr(
        QString(), TDibGraphic::fromImage(testenv::renderFrenchPage(2480, 700, 300)), kOcrEngineTesseract,
        QStringLiteral("FRA"), [](bool &, int, int) {}, clBlue, 0, 100);
    // Removed before the result is asserted, because a failing assertion returns at once and would
    // leave the link for the next test.
    QFile::remove(beside);
    ASSERT_TRUE(result) << result.detail().toStdString();
    EXPECT_TRUE(result->text.contains(QStringLiteral("comité")));
}

TEST(TextRecognitionTest, LanguageDataOfTheInstalledTreeComeBeforeTheSystems)
{
    const ProgramFolderTurn turn;
    const QStringList own = ProgramOcrDataFolders();
    ASSERT_EQ(own.size(), 2);
    EXPECT_EQ(own[0], QCoreApplication::applicationDirPath());
    // bin/../share/vellumio/tessdata in an installed tree.
    EXPECT_TRUE(own[1].endsWith(QStringLiteral("/share/vellumio/tessdata"))) << own[1].toStdString();
    // The path must be normalised, as it is compared as text with the message and the found folder
    // below.
    EXPECT_FALSE(own[1].contains(QStringLiteral(".."))) << own[1].toStdString();

    const Result<OcrLanguageData> installed = FindOcrLanguageData(QStringLiteral("FRA"));
    ASSERT_TRUE(installed) << installed.detail().toStdString();
    // Remembered before the environment changes, since it is the target of the link made later.
    const QString system = installed->folder;
    QTemporaryDir empty;
    ScopedEnv prefix("TESSDATA_PREFIX", QFile::encodeName(empty.path()));
    const Result<OcrLanguageData> missing = FindOcrLanguageData(QStringLiteral("FRA"));
    ASSERT_FALSE(missing);
    // Even a folder that holds no data must be listed among the places searched.
    EXPECT_TRUE(missing.detail().contains(QDir::toNativeSeparators(own[1]))) << missing.detail().toStdString();

    // The data folder of the tree is searched even when the system's data is elsewhere.
    ASSERT_TRUE(QDir().mkpath(own[1]));
    const QString data = own[1] + QStringLiteral("/fra.traineddata");
    QFile::remove(data);
    ASSERT_TRUE(QFile::link(system + QStringLiteral("fra.traineddata"), data));
    const Result<OcrLanguageData> found = FindOcrLanguageData(QStringLiteral("fra"));
    // The link and folders are cleaned up before the assertions, so a failure does not leave data
    // that other tests would find.
    QFile::remove(data);
    // rmpath removes the parent folders only while they are empty, so a tree with other content
    // stays.
    QDir().rmpath(own[1]);
    ASSERT_TRUE(found) << found.detail().toStdString();
    EXPECT_EQ(found->folder, own[1] + QLatin1Char('/'));
    EXPECT_EQ(found->engineLanguage, QStringLiteral("fra"));
}

// Words come with boxes inside the page, in reading order, and are the words of the text run;
// two runs at once (each on its own engine, kept between pages) find the same words.
TEST(TextRecognitionTest, WordsComeWithTheirBoxesAndRunsInParallelAgree)
{
    const TDibGraphic page = TDibGraphic::fromImage(testenv::renderFrenchPage(2480, 700, 300), 300, 300);
    TOcrEngineKeeper keeper;
    QList<int> progress;
    const Result<TRecognizedWords> found = RecognizeWords(page, QStringLiteral("FRA"), [&](int p) { progress << p; });
    ASSERT_TRUE(found) << found.detail().toStdString();
    const TRecognizedWords &words = *found;
    // More than 20 words also makes the later access to words[0] and words[1] valid.
    ASSERT_GT(words.size(), 20);
    EXPECT_FALSE(progress.isEmpty());
    QStringList texts;
    for (const TRecognizedWord &w : words) {
        texts << w.text;
        EXPECT_FALSE(w.text.contains(QLatin1Char(' ')));
        // The right edge may equal the page width, and bottom likewise the height, so both are
        // exclusive bounds; left must stay below right, which rules out empty boxes.
        EXPECT_TRUE(0 <= w.left && w.left < w.right && w.right <= page.Width()) << w.text.toStdString();
        EXPECT_TRUE(0 <= w.top && w.top < w.bottom && w.bottom <= page.Height()) << w.text.toStdString();
        // 12-point type at 300 dpi: words are 20 to 80 pixels high.
        EXPECT_TRUE(w.bottom - w.top > 15 && w.bottom - w.top < 90) << w.text.toStdString();
    }
    // Joining the words with single blanks must rebuild the sentence, which proves that their
    // order is right and no word of it is lost.
    const QString joined = texts.join(QLatin1Char(' '));
    EXPECT_TRUE(joined.contains(QStringLiteral("Le comité de lecture a examiné la première édition")))
        << joined.toStdString();
    // The first words lie on one line, left to right.
    EXPECT_LT(words[0].right, words[1].left);
    // The boxes need not end at exactly the same height, so the bottoms may differ by less than 15
    // pixels.
    EXPECT_LT(std::abs(words[0].bottom - words[1].bottom), 15);

    // Starts as a failure, so the assertion on second fails if the thread does not store a result.
    Result<TRecognizedWords> second = fail(FailureKind::Internal);
    std::thread other([&] { second = RecognizeWords(page, QStringLiteral("FRA")); });
    const Result<TRecognizedWords> first = RecognizeWords(page, QStringLiteral("FRA"));
    // The join must come before second is read; until then the other thread may still be writing
    // to it.
    other.join();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(*first, words);
    EXPECT_EQ(*second, words);

    // The last callback asks whether to stop and says yes at once, so the run must report itself
    // as cancelled.
    EXPECT_TRUE(RecognizeWords(page, QStringLiteral("FRA"), {}, [] { return true; }).cancelled());
    const Result<TRecognizedWords> unknown = RecognizeWords(page, QStringLiteral("XYZ"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.kind(), FailureKind::NotFound);
    EXPECT_TRUE(unknown.detail().contains(QStringLiteral("introuvables"))) << unknown.detail().toStdString();
}
