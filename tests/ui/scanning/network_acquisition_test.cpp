// Scanning from a network scanner (our eSCL emulator) through the program's acquisition dialog and
// scan commands: what the user sees when the device is busy, slow or goes away in a batch.

#include "ui/scanning/acquisition_user_interface.h"
#include "ui/scanning/scripted_source_dialogs.h"

#include "core/scanning/acquisition_service.h"
#include "core/scanning/sane_twain_component.h"
#include "core/scanning/scanning_test_support.h"
#include "core/settings/app_settings.h"
#include "core/settings/registry.h"
#include "escl/escl_emulator.h"
#include "ui/common/scripted_prompts.h"
#include "ui/scanning/acquisition_dialog.h"
#include "ui/scanning/scan_documents.h"
#include "ui/scanning/scan_preview_area.h"
#include "ui/scanning/scanner_startup.h"
#include "ui/scanning/twain_source_settings_dialog.h"
#include "ui/scanning/twain_waiting_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace scantest;

namespace {
// Runs the program's own scan commands against an emulator started for the test, with scripted
// prompts and settings answers in place of a user. SetUp builds the chain in order: settings file,
// emulator, SANE configuration, service, then application settings. A test sets faults on the
// emulator, scans, and compares the page numbers read back from the images with the prompts that
// were recorded.
class NetworkAcquisition : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the settings and the service are built, so that they work on a new file
        // in the test's own temporary directory and not on the user's settings.
        RegSetBackend(
            xxrkCurrentUser, SettingsRegistryBackend::iniFile(m_dir.filePath(QStringLiteral("registry.ini"))));
        ASSERT_TRUE(emulator.start());
        config = std::make_unique<EsclSaneConfig>(emulator);
        // Plays the user in the settings dialog: the choices go back through the reference, and
        // true accepts them.
        ui.onSettings = [](ScanSettings &s) {
            s.paperSource = ScanPaperSource::Feeder;
            s.resolution = 75;
            s.colorMode = ScanColorMode::Gray;
            return true;
        };
        service = std::make_unique<AcquisitionService>(std::make_unique<SaneTwainComponent>(), dialogs);
        general = std::make_unique<AppSettings>();
        ASSERT_TRUE(InitScanningService(*service, QStringLiteral("1.0.0.1")));
        // The emulator is the only device: it is source 0.
        ASSERT_EQ(service->Component()->sourceCount(), 1);
        general->SetNumScanner(0);
    }
    void TearDown() override
    {
        // The settings and the service go while the file backend is still installed; the directory
        // holding that file is removed only later, with the fixture's members.
        general.reset();
        service.reset();
        RegSetBackend(xxrkCurrentUser, nullptr);
    }
    // The pages of a "Numériser" run opened as documents, by the number they show.
    QList<int> scanToDocuments()
    {
        QList<int> opened;
        ScanTargets targets;
        targets.openBitmapDocument = [&](const QString &, const TDibGraphic &bmp, bool, bool, bool) {
            // The number is read from the picture itself, so a page that is lost, repeated or out
            // of order shows up in the list, which a mere count would not reveal.
            opened << EsclEmulator::pageNumberOf(bmp.image());
            return 0;
        };
        targets.refreshScanner = [] {};
        // The callbacks hold references to locals of this function, so they may be used only
        // during this call; the list is complete when it returns.
        ScanNewDocumentsCommand(*service, targets);
        return opened;
    }
    // The body texts of the prompts shown so far, in the order they were asked.
    QStringList contents() const
    {
        QStringList out;
        for (const TxxTaskRequest &t : prompts.tasks())
            out << t.content;
        return out;
    }

    // Members are destroyed in reverse order, which matters here: the scoped installation goes
    // before the prompts it points to, the dialogs before the scripted UI they are built on, the
    // configuration before its emulator, and the directory last.
    QTemporaryDir m_dir;
    EsclEmulator emulator;
    std::unique_ptr<EsclSaneConfig> config;
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installedPrompts { &prompts };
    ScriptedTwainUi ui;
    ScriptedSourceDialogs dialogs { ui };
    std::unique_ptr<AcquisitionService> service;
    std::unique_ptr<AppSettings> general;
};

// Both ends are included: range(1, 3) gives 1, 2, 3. A start above the end gives an empty list.
QList<int> range(int from, int to)
{
    QList<int> r;
    for (int i = from; i <= to; ++i)
        r << i;
    return r;
}

} // namespace

TEST_F(NetworkAcquisition, FeederBatchOpensTenDocumentsInOrder)
{
    EXPECT_EQ(scanToDocuments(), range(1, 10));
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

TEST_F(NetworkAcquisition, LostConnectionOpensThePagesReceivedAndSaysSo)
{
    EsclEmulator::Faults faults;
    // The feeder delivers ten pages when no fault is set, so this cuts the batch with eight still
    // to come.
    faults.dropAfterPages = 2;
    emulator.setFaults(faults);
    EXPECT_EQ(scanToDocuments(), range(1, 2));
    // An ASSERT, because the lines below index the first prompt and must not run on an empty list.
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Liaison avec le scanner perdue !"));
    EXPECT_EQ(prompts.tasks()[0].content,
        QStringLiteral("La liaison avec le scanner a été perdue après 2 pages ; les 2 pages reçues sont conservées."));
}

TEST_F(NetworkAcquisition, BlockScanWritesThePagesReceivedBeforeTheLoss)
{
    EsclEmulator::Faults faults;
    faults.dropAfterPages = 3;
    emulator.setFaults(faults);
    QList<int> written;
    ScanTargets targets;
    targets.refreshScanner = [] {};
    // Takes the place of the PDF writer: it notes the page numbers, hands back a file name through
    // the reference and returns 0. Each block entry is a pair, with the image in its second part.
    targets.concatenerBloc = [&](BlockPageList &pages, QString &fileName, QString &) {
        for (const auto &page : pages)
            written << EsclEmulator::pageNumberOf(page.second.image());
        fileName = QStringLiteral("lot.pdf");
        return 0;
    };
    ScanBlockToPdfCommand(*service, targets);
    EXPECT_EQ(written, range(1, 3));
    // Just the first prompt is compared, so a later one from the block command would not fail the
    // test.
    EXPECT_EQ(contents().first(),
        QStringLiteral("La liaison avec le scanner a été perdue après 3 pages ; les 3 pages reçues sont conservées."));
}

TEST_F(NetworkAcquisition, BusyScannerIsToldAndTriedAgainOnRequest)
{
    EsclEmulator::Faults faults;
    // A count far above what the test means to use up: the scanner is meant to stay busy until the
    // callback below sets it to 0.
    faults.busyJobs = 1000;
    emulator.setFaults(faults);
    // The user frees the scanner, then says to try again.
    prompts.setOnTask([&](const TxxTaskRequest &task) {
        // The callback sees every prompt, so the title is checked before the scanner is freed.
        if (task.instruction == QStringLiteral("Scanner occupé !")) {
            // Starts from a copy of the current faults, so that only the busy count changes.
            EsclEmulator::Faults free = emulator.faults();
            free.busyJobs = 0;
            emulator.setFaults(free);
        }
    });
    // Queued before the scan, because the command blocks until it has its answer to the retry
    // question.
    prompts.yes();
    EXPECT_EQ(scanToDocuments(), range(1, 10));
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].content,
        QStringLiteral("Le scanner est occupé par une autre tâche (une copie, une impression ou un autre "
                       "ordinateur).\nSouhaitez-vous réessayer ?"));
    EXPECT_EQ(ui.shownSettings.size(), 1); // the retry keeps the settings chosen
}

TEST_F(NetworkAcquisition, BusyScannerLeftAloneEndsWithoutPage)
{
    EsclEmulator::Faults faults;
    faults.busyJobs = 1000;
    emulator.setFaults(faults);
    prompts.no();
    EXPECT_TRUE(scanToDocuments().isEmpty());
    EXPECT_EQ(prompts.tasks().size(), 1);
    // The service must hold no page either, besides none having been opened.
    EXPECT_EQ(service->pageCount(), 0);
}

TEST_F(NetworkAcquisition, SlowPageShowsTheGaugeAndCancelKeepsThePagesReceived)
{
    EsclEmulator::Faults faults;
    // Pages 1 and 2 arrive at normal speed and the third is held back for two minutes, which
    // leaves a wide window in which to cancel.
    faults.slowPage = 3;
    faults.slowPageMs = 120000;
    emulator.setFaults(faults);
    bool clicked = false, gaugeRunning = false;
    // The scan command blocks while its modal dialog is open, so the click has to come from a
    // timer served by that dialog's event loop.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<AcquisitionDialog *>(QApplication::activeModalWidget());
        // Waiting for two received pages puts the cancel inside the slow third one. The timer goes
        // on firing after the click, and the flag keeps it from cancelling twice.
        if (!dialog || clicked || dialog->Pages().size() < 2)
            return;
        // Read before the click, since cancelling may change or close the dialog.
        gaugeRunning = dialog->OBJ_GAUGE->isVisible();
        clicked = true;
        dialog->PB_CANCEL->click();
    });
    poll.start();
    // The answer to the cancel confirmation, queued before the command starts to block.
    prompts.yes();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(scanToDocuments(), range(1, 2));
    EXPECT_LT(clock.elapsed(), 60000); // not the two minutes of the slow page
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(gaugeRunning);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Annuler l'acquisition ?"));
}

// Goes through the real settings dialog instead of the scripted one, so the test does its own
// setup and cleanup. A timer plays the user in two stages: it asks for a preview, then draws an
// area on it and scans. The page received is then compared in size and content with the same part
// of the emulator's glass.
TEST(ScanPreview, AreaDrawnOnThePreviewIsWhatIsScanned)
{
    QTemporaryDir dir;
    RegSetBackend(xxrkCurrentUser, SettingsRegistryBackend::iniFile(dir.filePath(QStringLiteral("registry.ini"))));
    EsclEmulator emulator;
    ASSERT_TRUE(emulator.start());
    EsclSaneConfig config(emulator);
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installedPrompts { &prompts };
    TwainQtUserInterface dialogs;
    auto service = std::make_unique<AcquisitionService>(std::make_unique<SaneTwainComponent>(), dialogs);
    auto general = std::make_unique<AppSettings>();
    ASSERT_TRUE(InitScanningService(*service, QStringLiteral("1.0.0.1")));

    const QRectF wanted(20, 25, 80, 60); // mm: across the red card's corner
    QRectF drawn;
    bool feederHint = false, previewShown = false, clicked = false;
    QImage preview;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *d = qobject_cast<TwainSourceSettingsDialog *>(QApplication::activeModalWidget());
        if (!d || clicked)
            return;
        // First stage, run once. The flag means the preview has been asked for; later ticks wait
        // below until the picture is there.
        if (!previewShown) {
            // The feeder has no glass: no preview, and a hint says why.
            d->CB_SOURCE->setCurrentIndex(d->CB_SOURCE->findData(int(ScanPaperSource::Feeder)));
            feederHint = !d->PB_PREVIEW->isEnabled() && d->TE_PREVIEW_HINT->text().contains(QStringLiteral("chargeur"));
            d->CB_SOURCE->setCurrentIndex(d->CB_SOURCE->findData(int(ScanPaperSource::Flatbed)));
            d->CB_MODE->setCurrentIndex(d->CB_MODE->findData(int(ScanColorMode::Color)));
            d->CB_RESOLUTION->setCurrentIndex(d->CB_RESOLUTION->findData(150.0));
            previewShown = true;
            d->PB_PREVIEW->click();
            return;
        }
        if (!d->OBJ_PREVIEW->hasPreview())
            return;
        // Copied out now, because the checks run after the dialog has closed.
        preview = d->OBJ_PREVIEW->preview();
        ScanPreviewArea *area = d->OBJ_PREVIEW;
        // Millimetres become whole widget pixels here. This rounding is why the area read back is
        // compared with a tolerance of 1.5 mm.
        const QPoint from = area->toWidget(wanted.topLeft()).toPoint();
        const QPoint to = area->toWidget(wanted.bottomRight()).toPoint();
        QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(area, (from + to) / 2);
        QTest::mouseMove(area, to);
        QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, to);
        // What the dialog made of the drag, read before the scan button ends it.
        drawn = d->settings().areaMm;
        clicked = true;
        d->PB_SCAN->click();
    });
    poll.start();
    // Blocks until the dialog and the scan are over; the timer above does its work during this
    // call.
    const AcquisitionRun run = service->acquire({ 0, QString() }, ttmMemory, false);
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(feederHint);
    // The preview is the whole glass at 75 dpi.
    EXPECT_NEAR(preview.width(), EsclEmulator::MaxWidth / 4.0, 2);
    // One job for the preview and one for the scan itself.
    EXPECT_EQ(emulator.requests().filter(QStringLiteral("POST /eSCL/ScanJobs")).size(), 2);
    // The area drawn is the one aimed at, within the preview's coarseness.
    EXPECT_NEAR(drawn.left(), wanted.left(), 1.5);
    EXPECT_NEAR(drawn.width(), wanted.width(), 1.5);
    ASSERT_TRUE(run.firstPage.ok());
    const QImage page = run.firstPage->page.image();
    // Millimetres to pixels at 150 dpi: a width of 80 mm gives 80 / 25.4 * 150, about 472. The
    // area drawn is used and not the one aimed at, so the drag's rounding is not counted a second
    // time.
    EXPECT_NEAR(page.width(), drawn.width() / 25.4 * 150, 1.0);
    EXPECT_NEAR(page.height(), drawn.height() / 25.4 * 150, 1.0);
    // Its content is that part of the glass.
    const QImage glass = EsclEmulator::flatbedPicture(150)
                             .copy(QRect(qRound(drawn.left() / 25.4 * 150), qRound(drawn.top() / 25.4 * 150),
                                 page.width(), page.height()))
                             .convertToFormat(QImage::Format_RGB32);
    const QImage got = page.convertToFormat(QImage::Format_RGB32);
    qint64 diff = 0, samples = 0;
    // Every third pixel in both directions is enough: a page of about 472 by 354 pixels still
    // gives some 18,600 samples.
    for (int y = 0; y < got.height(); y += 3)
        for (int x = 0; x < got.width(); x += 3, ++samples)
            diff += std::abs(qGray(got.pixel(x, y)) - qGray(glass.pixel(x, y)));
    const double mean = double(diff) / double(samples);
    // On a grey scale of 0 to 255 this leaves room for small differences in the picture, but not
    // for a clearly different part of the glass.
    EXPECT_LT(mean, 12.0);
    general.reset();
    service.reset();
    RegSetBackend(xxrkCurrentUser, nullptr);
}
