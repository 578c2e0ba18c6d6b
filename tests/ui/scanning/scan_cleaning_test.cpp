// The cleaning options of a scan: each acquired page is cleaned before it opens or goes into the
// block, blank ones are left out (kept for the recovery, told in the status bar).

#include "core/cleanup/border_trim.h"
#include "core/cleanup/skew_detection.h"
#include "core/scanning/acquisition_service.h"
#include "core/scanning/fake_twain_component.h"
#include "core/scanning/sane_twain_component.h"
#include "core/scanning/scanning_test_support.h"
#include "core/settings/app_settings.h"
#include "core/settings/registry.h"
#include "ui/common/scripted_prompts.h"
#include "ui/scanning/acquisition_user_interface.h"
#include "ui/scanning/scan_documents.h"
#include "ui/scanning/scanner_startup.h"
#include "ui/scanning/scripted_source_dialogs.h"

#include "cleanup_test_pages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace scantest;
using cleanuptest::Content;
using cleanuptest::PageSpec;

namespace {

// SetUp writes NumScanner under this key, so that the scans use source 0.
const QString TwainKey = QStringLiteral("Software\\KYP\\kydwtwain");
// A sheet as a scanner gives it: 100 dpi A4 with its resolution in the image.
QImage scannedSheet(const PageSpec &spec)
{
    QImage image = cleanuptest::makePage(spec).image();
    // Qt stores resolution in dots per metre: 100 dpi is 100 / 0.0254, rounded to 3937.
    image.setDotsPerMeterX(qRound(spec.dpi / 0.0254));
    image.setDotsPerMeterY(qRound(spec.dpi / 0.0254));
    return image;
}

// A text page turned by the given angle, with a border of 30, 24, 26 and 28 pixels at left, top,
// right and bottom. Different seeds keep the sheets of one batch from being the same page.
PageSpec crookedBorderedText(double angle, unsigned seed)
{
    PageSpec spec;
    spec.content = Content::Text;
    spec.dpi = 100;
    spec.angle = angle;
    spec.border = QMargins(30, 24, 26, 28);
    spec.grain = true;
    spec.seed = seed;
    return spec;
}

// Scans sheets through the service and records what ScanDocuments passes to its targets: pages
// opened, blank pages kept, and status texts. A test calls start() or startFake() with the three
// cleaning options, scans, then compares these lists. Scripted sheets come from the fake
// component; the last test uses the SANE test device instead.
class ScanCleaning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegSetBackend(
            xxrkCurrentUser, SettingsRegistryBackend::iniFile(m_dir.filePath(QStringLiteral("registry.ini"))));
        // Written straight to the registry, before start() creates the AppSettings object.
        ASSERT_TRUE(RegWriteInteger(TwainKey, QStringLiteral("NumScanner"), 0).ok());
        ui.onSettings = [](ScanSettings &s) {
            // This counts for the SANE test device, whose pages are checked against an A4 height
            // at 50 dpi. The fake delivers its scripted 100 dpi images whatever is chosen here.
            s.resolution = 50;
            s.colorMode = ScanColorMode::Gray;
            s.paperSource = ScanPaperSource::Feeder;
            return true;
        };
        // Title and page are added together, so the same index in both lists means the same
        // document.
        targets.openBitmapDocument = [this](const QString &title, const TDibGraphic &page, bool, bool, bool) {
            titles << title;
            opened << page;
            return 0;
        };
        targets.keepRemovedPage = [this](const TDibGraphic &page, const QString &title) {
            kept << page;
            keptTitles << title;
        };
        targets.showStatus = [this](const QString &text) { statusTexts << text; };
        targets.refreshScanner = [] {};
    }
    void TearDown() override
    {
        // Both are released before the backend they were built on is taken away. Resetting an
        // empty pointer does nothing, so a test may already have done it.
        general.reset();
        service.reset();
        RegSetBackend(xxrkCurrentUser, nullptr);
    }
    // Takes over the component and sets the cleaning options before the service is initialised. It
    // can be called again within one test, as the last test does after releasing the first pair.
    void start(std::unique_ptr<TwainComponent> component, bool straighten, bool trim, bool blank)
    {
        service = std::make_unique<AcquisitionService>(std::move(component), dialogs);
        general = std::make_unique<AppSettings>();
        general->SetScanStraighten(straighten);
        general->SetScanTrimBorders(trim);
        general->SetScanRemoveBlankPages(blank);
        ASSERT_TRUE(InitScanningService(*service, QStringLiteral("1.0.0.1")));
    }
    FakeTwainComponent *startFake(const QList<QImage> &sheets, bool straighten, bool trim, bool blank)
    {
        auto fake = std::make_unique<FakeTwainComponent>();
        // Taken before the move below. The service owns the fake from then on, so the returned
        // pointer is valid only until the service is reset.
        FakeTwainComponent *raw = fake.get();
        raw->sources = { FakeTwainComponent::identity(QStringLiteral("Acme"), QStringLiteral("Feeder 100")) };
        for (const QImage &sheet : sheets)
            raw->script << FakeTwainComponent::Event(FakeTwainComponent::Event::Image, sheet);
        // Ends the script after the last sheet.
        raw->script << FakeTwainComponent::Event(FakeTwainComponent::Event::Disable);
        start(std::move(fake), straighten, trim, blank);
        return raw;
    }

    QTemporaryDir m_dir;
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installedPrompts { &prompts };
    ScriptedTwainUi ui;
    ScriptedSourceDialogs dialogs { ui };
    std::unique_ptr<AcquisitionService> service;
    std::unique_ptr<AppSettings> general;
    ScanTargets targets;
    QStringList titles;
    QList<TDibGraphic> opened;
    QList<TDibGraphic> kept;
    QStringList keptTitles;
    QStringList statusTexts;
};

// Runs the program's own skew and border detection again on the cleaned page. It returns void
// because the ASSERT macros need that; a failed one leaves this helper but not the calling test.
void expectStraightAndTrimmed(const TDibGraphic &page)
{
    const Result<TSkewEstimate> skew = FindSkew(page);
    ASSERT_TRUE(skew.ok());
    EXPECT_LT(std::abs(skew->degrees), 0.3) << "still crooked";
    const Result<QRect> sheet = FindSheetArea(page);
    ASSERT_TRUE(sheet.ok());
    // What is left of the border along the edges, in pixels of a 100 dpi page.
    EXPECT_LE(sheet->left(), 3);
    EXPECT_LE(sheet->top(), 3);
    // QRect's right() is left + width - 1, so a sheet filling the page ends at Width() - 1.
    // Width() - 4 therefore allows the same 3 pixels of leftover as on the left.
    EXPECT_GE(sheet->right(), page.Width() - 4);
    EXPECT_GE(sheet->bottom(), page.Height() - 4);
}

} // namespace

TEST_F(ScanCleaning, AFeederBatchOpensStraightTrimmedPagesWithoutItsBlankOnes)
{
    // A blank sheet with border, grain and dust is not plain white, so it is left out only if the
    // detection sees past all three.
    PageSpec blank;
    blank.content = Content::Blank;
    blank.dpi = 100;
    blank.border = QMargins(30, 24, 26, 28);
    blank.grain = true;
    blank.dust = true;
    const QList<QImage> sheets = { scannedSheet(crookedBorderedText(2.5, 1)), scannedSheet(blank),
        scannedSheet(crookedBorderedText(-1.8, 2)), scannedSheet(blank) };
    startFake(sheets, true, true, true);

    EXPECT_EQ(ScanDocuments(*service, targets, vlscanNewDocuments), 0);
    ASSERT_EQ(opened.size(), 2);
    // The pages left go on counting from 1, in feeder order.
    EXPECT_EQ(titles, QStringList({ "(Document non enregistré n° 1)", "(Document non enregistré n° 2)" }));
    for (int i = 0; i < opened.size(); ++i) {
        SCOPED_TRACE(titles[i].toStdString());
        expectStraightAndTrimmed(opened[i]);
        // The side borders measure 30 + 26 = 56 pixels together. Asking for a loss of more than 40
        // leaves some room for what straightening does to the width.
        EXPECT_LT(opened[i].Width(), sheets[0].width() - 40) << "the border was not trimmed";
    }
    // The blank sheets are kept as scanned, for the recovery.
    ASSERT_EQ(kept.size(), 2);
    // The kept page equals the sheet as it was fed, so neither straightening nor trimming may have
    // touched it.
    EXPECT_TRUE(kept[0].image() == TDibGraphic::fromImage(sheets[1], 100, 100).image());
    // Removed pages have a count of their own, apart from the numbers of the opened documents.
    EXPECT_EQ(keptTitles, QStringList({ "(Page blanche retirée n° 1)", "(Page blanche retirée n° 2)" }));
    // One message for the whole batch, not one for each page.
    EXPECT_EQ(statusTexts, QStringList({ "2 pages blanches retirées" }));
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

TEST_F(ScanCleaning, TheBlockScanWritesTheCleanedPagesNamedInOrder)
{
    PageSpec blank;
    blank.content = Content::Blank;
    blank.dpi = 100;
    // The third sheet is already straight, so it tests trimming with next to nothing to turn.
    const QList<QImage> sheets
        = { scannedSheet(crookedBorderedText(3, 3)), scannedSheet(blank), scannedSheet(crookedBorderedText(0, 4)) };
    startFake(sheets, true, true, true);
    BlockPageList pages;
    // In block mode the pages are collected in the list passed here instead of being opened one by
    // one.
    EXPECT_EQ(ScanDocuments(*service, targets, vlscanBlock, &pages), 0);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].first, QStringLiteral("Page 1"));
    // The third sheet becomes Page 2: the blank between the two does not use up a number.
    EXPECT_EQ(pages[1].first, QStringLiteral("Page 2"));
    for (const auto &page : pages)
        expectStraightAndTrimmed(page.second);
    // The singular wording, where two blanks in the feeder test give the plural.
    EXPECT_EQ(statusTexts, QStringList({ "1 page blanche retirée" }));
}

TEST_F(ScanCleaning, WithTheOptionsOffThePagesOpenAsScanned)
{
    PageSpec blank;
    blank.content = Content::Blank;
    blank.dpi = 100;
    const QList<QImage> sheets = { scannedSheet(crookedBorderedText(2.5, 5)), scannedSheet(blank) };
    startFake(sheets, false, false, false);
    EXPECT_EQ(ScanDocuments(*service, targets, vlscanNewDocuments), 0);
    // The blank sheet opens too, since nothing is removed when the option is off.
    ASSERT_EQ(opened.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(opened[i].image() == TDibGraphic::fromImage(sheets[i], 100, 100).image());
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_TRUE(statusTexts.isEmpty());
}

// The test device's feeder: ten white sheets are all left out and kept; ten grid pages, already
// straight and without a border, open unchanged.
TEST_F(ScanCleaning, TheTestDevicesFeederWithTheOptionsOn)
{
    {
        // Lives in an inner block so that this configuration is gone before the one for the grid
        // picture is made.
        SaneTestConfig config({ QStringLiteral("test-picture \"Solid white\"") });
        start(std::make_unique<SaneTwainComponent>(), true, true, true);
        EXPECT_EQ(ScanDocuments(*service, targets, vlscanNewDocuments), 0);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(kept.size(), 10);
        EXPECT_EQ(statusTexts, QStringList({ "10 pages blanches retirées" }));
        // The service is released by hand because the configuration it scans with ends at the
        // closing brace, well before TearDown.
        general.reset();
        service.reset();
    }
    // The lists belong to the fixture and would carry the first run's entries into the checks
    // below. The list of opened pages was just found empty.
    statusTexts.clear();
    kept.clear();
    SaneTestConfig config({ QStringLiteral("test-picture \"Grid\"") });
    start(std::make_unique<SaneTwainComponent>(), true, true, true);
    EXPECT_EQ(ScanDocuments(*service, targets, vlscanNewDocuments), 0);
    ASSERT_EQ(opened.size(), 10);
    // A full A4 height at 50 dpi shows that trimming did not take the grid's outer lines for a
    // border.
    for (const TDibGraphic &page : opened)
        EXPECT_EQ(page.Height(), a4Height(50));
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_TRUE(statusTexts.isEmpty());
}
