/*
 * Exercises the job behind the exports: it collects pages from documents or takes them ready made,
 * writes them to one file or a file per page, and reports the end. Writing goes on in the
 * background, so the tests turn the event loop until a callback hands over the outcome, and only
 * then read results or call recordEnd, which updates the gauge, the log and the error box. Page
 * numbers count from one and follow the original selection, even when a document has disappeared.
 */
#include "ui/output/output_job.h"

#include "core/imaging/image_writer_registry.h"
#include "output_test_support.h"

#include <atomic>
#include <optional>

using namespace outputtest;

namespace {

const QRgb kRed = qRgb(210, 30, 30), kGreen = qRgb(30, 200, 40), kBlue = qRgb(30, 40, 210);

struct OutputJobTest : OutputFixture {
    // Runs the event loop until the job's write has ended; its outcome.
    static std::optional<Outcome> ended(const std::optional<Outcome> &outcome)
    {
        // The parameter is a reference, so the loop sees the value as soon as the callback stores
        // it. After a timeout the result is still empty, and the caller's ASSERT_TRUE stops the
        // test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000)) << "the write never ended";
        return outcome;
    }
};

TEST_F(OutputJobTest, GatheringKeepsThePositionsOfDocumentsGoneAndTheWordsOnlyForText)
{
    // Held by pointer so that one document can be destroyed between being picked and being
    // gathered.
    auto red = std::make_unique<Document>();
    auto green = std::make_unique<Document>();
    auto blue = std::make_unique<Document>();
    red->load(colourPage(kRed));
    green->load(colourPage(kGreen));
    blue->load(colourPage(kBlue));
    const TRecognizedWords words { { QStringLiteral("Bleu"), 1, 1, 20, 10 } };
    blue->setRecognizedWords(blue->page(), words);
    const QList<OutputSource> sources { { QStringLiteral("Rouge"), red.get() }, { QStringLiteral("Vert"), green.get() },
        { QStringLiteral("Bleu"), blue.get() } };
    // The source list still names Vert after this, so gather has to notice that the document is
    // gone without touching it.
    green.reset(); // closed after it was picked

    for (OutputKind kind : { OutputKind::Pdf, OutputKind::SearchablePdf }) {
        SCOPED_TRACE(outputCaption(kind).toStdString());
        OutputJob job;
        job.gather(sources, kind);
        EXPECT_EQ(job.kind(), kind);
        // The selection still counts three although only two pages can be gathered; the difference
        // is the closed document.
        EXPECT_EQ(job.selected(), 3);
        ASSERT_EQ(job.pages().size(), 2);
        EXPECT_EQ(job.pages()[0].number, 1);
        EXPECT_EQ(job.pages()[0].caption, QStringLiteral("Rouge"));
        // Bleu keeps number 3, its place in the selection, though it is second in the page list.
        // missing() takes the same numbers, so 2 is the one reported gone.
        EXPECT_EQ(job.pages()[1].number, 3);
        EXPECT_TRUE(job.pages()[1].image.sharesPixelsWith(blue->page())) << "the page as it is, not a copy";
        EXPECT_FALSE(job.missing(1));
        EXPECT_TRUE(job.missing(2));
        EXPECT_FALSE(job.missing(3));
        EXPECT_FALSE(job.pages()[0].words.has_value());
        // The same words are present in both rounds, but only the searchable kind carries them; a
        // plain PDF gets none.
        EXPECT_EQ(job.pages()[1].words, outputNeedsOcr(kind) ? std::optional(words) : std::nullopt);
    }
}

TEST_F(OutputJobTest, OneFileGetsEveryPageAndReportsTheIndexOfEach)
{
    OutputJob job;
    job.setPages({ { QStringLiteral("a"), colourPage(kRed, 150) }, { QStringLiteral("b"), colourPage(kGreen, 160) },
                     { QStringLiteral("c"), colourPage(kBlue, 170) } },
        OutputKind::Pdf);
    EXPECT_EQ(job.pages()[2].number, 3);
    QList<int> reported;
    std::optional<Outcome> outcome;
    // Both callbacks write to locals of this test, so the test must not leave before the write has
    // ended.
    job.writeOneFile(
        path(QStringLiteral("tout.PDF")), [&](int page) { reported << page; }, [&](const Outcome &o) { outcome = o; });
    // Still running straight after the call: the method starts the write and returns without
    // waiting.
    EXPECT_TRUE(job.running());
    ASSERT_TRUE(ended(outcome));
    EXPECT_FALSE(job.running());
    EXPECT_TRUE(outcome->ok());
    EXPECT_EQ(OutputJob::resultOf(*outcome), xxresOK);
    // The numbers start at one and all have arrived, in order, by the time the outcome is
    // delivered.
    EXPECT_EQ(reported, (QList<int> { 1, 2, 3 }));
    const auto pages = pdfPages(path(QStringLiteral("tout.PDF")));
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(nearColour(pages[2].second, kBlue));

    // The end of a run that succeeded: nothing more than the gauge at its end.
    job.showGauge(QStringLiteral("Titre"), QStringLiteral("Opération"));
    // The gauge was shown only after the write, so the final 100 checked below comes from
    // recordEnd and not from page progress.
    job.recordEnd(*outcome, QStringLiteral("Erreur !"));
    EXPECT_TRUE(job.logLines().isEmpty());
    EXPECT_TRUE(prompts.tasks().isEmpty());
    EXPECT_EQ(gaugeRecord().values.last(), 100);
    job.closeGauge();
    EXPECT_EQ(gaugeRecord().shows, 1);
    EXPECT_EQ(gaugeRecord().closes, 1);
}

TEST_F(OutputJobTest, AFailedWriteIsShownUnderItsTitleAndLogged)
{
    OutputJob job;
    job.setPages(
        { { QStringLiteral("a"), colourPage(kRed) }, { QStringLiteral("b"), colourPage(kGreen) } }, OutputKind::Pdf);
    std::optional<Outcome> outcome;
    // The page callback may be left empty; only the end matters here.
    job.writeOneFile(path(QStringLiteral("absent/tout.PDF")), {}, [&](const Outcome &o) { outcome = o; });
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(OutputJob::resultOf(*outcome), xxresERROR);
    // Needed before the startsWith check below, which an empty text would satisfy whatever the box
    // said.
    ASSERT_FALSE(outcome->detail().isEmpty());
    job.recordEnd(*outcome, QStringLiteral("Erreur durant l'assemblage !"));
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Erreur durant l'assemblage !"));
    // (the message box ends the sentence with its full stop)
    EXPECT_TRUE(prompts.tasks()[0].content.startsWith(outcome->detail())) << prompts.tasks()[0].content.toStdString();
    EXPECT_EQ(job.logLines(), QStringList { outcome->detail() });
}

// A file per page, stopped while the first file is being written: that file is complete, no other
// is started, and the stop is logged as the user's.
TEST_F(OutputJobTest, AFilePerPageStoppedHalfWayKeepsTheFilesWritten)
{
    // Together these two flags fix the timing: the writer raises the first once it has begun, then
    // stays blocked until the second is set.
    std::atomic<bool> writing { false };
    std::atomic<bool> released { false };
    // The made-up extension routes the job's files to this writer. It refers to locals of the
    // test, so it is unregistered before they go out of scope.
    ImageWriterRegistry::registerWriter(
        QStringLiteral("HLD"), [&](const TDibGraphic &, QIODevice &device, const TImageProgress &) -> Outcome {
            writing = true;
            writing.notify_all();
            // Blocks only while the flag is false. Once it has been set, a later call would pass
            // straight through.
            released.wait(false);
            device.write("page");
            return Done {};
        });
    // Whatever the test reaches, a held writer is let go before the job waits for it.
    struct LetGo {
        std::atomic<bool> &released;
        ~LetGo()
        {
            released = true;
            released.notify_all();
        }
    } letGo { released };
    // A typed null pointer gives the job no gauge at all, so showGauge further down has nothing to
    // show.
    ProgressGauge *none = nullptr;
    OutputJob job(none);
    job.setPages({ { QStringLiteral("a"), colourPage(kRed) }, { QStringLiteral("b"), colourPage(kGreen) },
                     { QStringLiteral("c"), colourPage(kBlue) } },
        OutputKind::Bmp);
    QList<int> reported;
    std::optional<Outcome> outcome;
    // The ".HLD" ending of the path selects the held writer here, even though the job's kind is
    // Bmp.
    job.writeFilePerPage(
        [this](const OutputJob::Page &page) { return path(QStringLiteral("%1.HLD").arg(page.number)); },
        [&](int number) { reported << number; }, [&](const Outcome &o) { outcome = o; });
    // All three names are known as soon as the write starts, so this list says nothing about which
    // files exist; filesWritten does.
    EXPECT_EQ(job.fileNames(), (QStringList { path("1.HLD"), path("2.HLD"), path("3.HLD") }));
    // Blocks this thread without running its event loop, which works only because the writer runs
    // on another thread.
    writing.wait(false);
    // The stop comes before the release, so it is in force when the first file completes and the
    // second cannot slip through.
    job.cancel();
    released = true;
    released.notify_all();
    // The block scan's wait: the loop runs until the write has ended.
    job.waitForEnd();
    ASSERT_TRUE(outcome.has_value()) << "the write has ended when the wait returns";
    ImageWriterRegistry::unregisterWriter(QStringLiteral("HLD"));

    EXPECT_TRUE(outcome->cancelled());
    EXPECT_EQ(OutputJob::resultOf(*outcome), xxresKO);
    EXPECT_EQ(job.filesWritten(), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { QStringLiteral("1.HLD") });
    // value(0) gives 0 for an empty list, so a missing report fails the check without an
    // out-of-range access.
    EXPECT_EQ(reported.value(0), 1);
    job.showGauge(QStringLiteral("Titre"), QStringLiteral("Opération")); // none: nothing happens
    // For a stop, recordEnd adds the line about the user to the log but opens no box, whereas a
    // failed write does both.
    job.recordEnd(*outcome, QStringLiteral("Erreur !"));
    EXPECT_EQ(job.logLines(), QStringList { QStringLiteral("Traitement interrompu par l'utilisateur") });
    EXPECT_TRUE(prompts.tasks().isEmpty()) << "a stop is no error";
    EXPECT_EQ(gaugeRecord().shows, 0) << "a job without a gauge shows none";
}

} // namespace
