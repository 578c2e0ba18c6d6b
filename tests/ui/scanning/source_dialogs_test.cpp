/*
 * Runs the scanning dialogs as real widgets and compares their French texts, entries and returned
 * choices with expected values. The settings dialog and the source list are first built directly
 * from hand-made options and identities. Later tests open the list through
 * SaneTwainComponent::selectSource(), which blocks in a modal dialog, so a timer plays the user
 * from inside that dialog's event loop. A SANE library that can hold its answer back lets them
 * look at the list before and after the sources arrive. The last test prepares the acquisition
 * dialog on a fake component and tries to close it.
 */
#include "ui/scanning/acquisition_dialog.h"
#include "ui/scanning/acquisition_user_interface.h"
#include "ui/scanning/twain_source_select_dialog.h"
#include "ui/scanning/twain_source_settings_dialog.h"
#include "ui/scanning/twain_waiting_bar.h"

#include "core/scanning/fake_twain_component.h"
#include "core/scanning/sane_twain_component.h"
#include "core/scanning/scanning_test_support.h"
#include "support/result_assert.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// Saves a picture of `w` when VL_SCREENSHOT_DIR is set (for looking at the dialogs).
void snapshot(QWidget &w, const QString &name)
{
    // An unset variable reads as an empty string, so an ordinary run writes no pictures. The
    // folder has to exist already, because saving a pixmap does not create it.
    const QString dir = qEnvironmentVariable("VL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Reads the entries in display order, so that one comparison with a list checks the texts, their
// order and their number together.
QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Describes a device with a list of resolutions, three paper sources and both adjustments.
// Brightness and contrast have different ranges so that a mix-up shows: the test expects -50 as
// the lowest contrast, where the brightness range would give -100.
ScanDeviceOptions flatbedAndFeeder()
{
    ScanDeviceOptions o;
    o.colorModes = { ScanColorMode::Color, ScanColorMode::Gray, ScanColorMode::BlackWhite };
    o.resolutions = { 75, 150, 300, 600 };
    o.paperSources = { ScanPaperSource::Flatbed, ScanPaperSource::Feeder, ScanPaperSource::Duplex };
    // The glass is just wide enough for US Letter (215.9 mm) and just long enough for A4 (297 mm),
    // so both sizes stay on offer.
    o.maxAreaMm = QRectF(0, 0, 216, 297);
    o.hasBrightness = true;
    o.brightnessMin = -100;
    o.brightnessMax = 100;
    o.hasContrast = true;
    o.contrastMin = -50;
    o.contrastMax = 50;
    return o;
}

} // namespace

// The last settings must come up preselected, and every field changed afterwards must reach
// settings(). Brightness is left alone on purpose: its 10 has to come back unchanged next to the
// new contrast of 20.
TEST(TwainSourceSettingsDialog, OffersWhatTheDeviceHasAndGivesBackTheChoice)
{
    ScanSettings last;
    last.colorMode = ScanColorMode::Gray;
    last.resolution = 150;
    last.paperSource = ScanPaperSource::Feeder;
    last.areaMm = QRectF(0, 0, 148, 210);
    last.brightness = 10;
    TwainSourceSettingsDialog dialog(
        FakeTwainComponent::identity(QStringLiteral("Acme"), QStringLiteral("Perfection 4490")), flatbedAndFeeder(),
        last);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Paramètres de numérisation"));
    EXPECT_EQ(dialog.TE_SOURCE->text(), QStringLiteral("Acme Perfection 4490"));
    EXPECT_EQ(items(dialog.CB_MODE), QStringList({ "Couleur", "Niveaux de gris", "Noir et blanc" }));
    EXPECT_EQ(dialog.CB_MODE->currentText(), QStringLiteral("Niveaux de gris"));
    EXPECT_EQ(items(dialog.CB_RESOLUTION), QStringList({ "75 ppp", "150 ppp", "300 ppp", "600 ppp" }));
    EXPECT_EQ(dialog.CB_RESOLUTION->currentText(), QStringLiteral("150 ppp"));
    // The dialog leaves this pointer null for a device without a choice of paper source, as the
    // next test shows, so the test must stop here rather than read through it.
    ASSERT_NE(dialog.CB_SOURCE, nullptr);
    EXPECT_EQ(items(dialog.CB_SOURCE), QStringList({ "Vitre", "Chargeur", "Chargeur recto verso" }));
    EXPECT_EQ(dialog.CB_SOURCE->currentText(), QStringLiteral("Chargeur"));
    // Legal paper does not fit a 297 mm glass.
    EXPECT_EQ(items(dialog.CB_AREA),
        QStringList({ "Surface entière", "A4 (210 × 297 mm)", "A5 (148 × 210 mm)", "Lettre US (215.9 × 279.4 mm)" }));
    // The last area, 148 × 210 mm, is recognised as A5, which is entry 2 after the whole surface
    // and A4.
    EXPECT_EQ(dialog.CB_AREA->currentIndex(), 2);
    ASSERT_NE(dialog.EF_BRIGHTNESS, nullptr);
    EXPECT_EQ(dialog.EF_BRIGHTNESS->value(), 10);
    ASSERT_NE(dialog.EF_CONTRAST, nullptr);
    EXPECT_EQ(dialog.EF_CONTRAST->minimum(), -50);
    EXPECT_EQ(dialog.PB_SCAN->text(), QStringLiteral("Numériser"));
    EXPECT_EQ(dialog.PB_CANCEL->text(), QStringLiteral("Annuler"));
    snapshot(dialog, QStringLiteral("source-settings"));

    // The indexes follow the lists checked above: mode 0 is colour, resolution 2 is 300, source 0
    // is the flatbed and area 1 is A4.
    dialog.CB_MODE->setCurrentIndex(0);
    dialog.CB_RESOLUTION->setCurrentIndex(2);
    dialog.CB_SOURCE->setCurrentIndex(0);
    dialog.CB_AREA->setCurrentIndex(1);
    dialog.EF_CONTRAST->setValue(20);
    // The spy counts only signals sent after it is made, so it has to exist before the click.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QTest::mouseClick(dialog.PB_SCAN, Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    const ScanSettings s = dialog.settings();
    EXPECT_EQ(s.colorMode, ScanColorMode::Color);
    EXPECT_EQ(s.resolution, 300);
    EXPECT_EQ(s.paperSource, ScanPaperSource::Flatbed);
    EXPECT_EQ(s.areaMm, QRectF(0, 0, 210, 297));
    EXPECT_EQ(s.brightness, 10);
    EXPECT_EQ(s.contrast, 20);
}

// A device may give a range of resolutions instead of a list. The dialog then offers usual steps
// inside 50 to 250 and puts the last used 120 in its place between 100 and 150. A single colour
// mode keeps its box, disabled, while a missing paper source or brightness has no widget at all.
TEST(TwainSourceSettingsDialog, SimpleDeviceAndRangeOfResolutions)
{
    ScanDeviceOptions o;
    o.colorModes = { ScanColorMode::Color };
    o.resolutionMin = 50;
    o.resolutionMax = 250;
    ScanSettings last;
    last.resolution = 120;
    last.areaMm = QRectF(5, 5, 100, 50);
    TwainSourceSettingsDialog dialog(FakeTwainComponent::identity(QStringLiteral("X"), QStringLiteral("Y")), o, last);
    EXPECT_FALSE(dialog.CB_MODE->isEnabled());
    EXPECT_EQ(items(dialog.CB_RESOLUTION), QStringList({ "75 ppp", "100 ppp", "120 ppp", "150 ppp", "200 ppp" }));
    EXPECT_EQ(dialog.CB_RESOLUTION->currentText(), QStringLiteral("120 ppp"));
    EXPECT_EQ(dialog.CB_SOURCE, nullptr);
    EXPECT_EQ(dialog.EF_BRIGHTNESS, nullptr);
    // The label gives only the size, 100 × 50, so the check on settings() is what shows that the 5
    // mm offset from the corner is kept as well.
    EXPECT_EQ(dialog.CB_AREA->currentText(), QStringLiteral("Personnalisée (100 × 50 mm)"));
    EXPECT_EQ(dialog.settings().areaMm, QRectF(5, 5, 100, 50));
}

TEST(TwainSourceSelectDialog, ListsTheSourcesAndGivesTheChosenOne)
{
    const QList<TwainIdentity> sources
        = { FakeTwainComponent::identity(QStringLiteral("Acme"), QStringLiteral("Perfection 4490")),
              FakeTwainComponent::identity(QStringLiteral("HP"), QStringLiteral("ScanJet 4850")) };
    // The second argument is the row selected at the start, here the HP; the test then moves to
    // row 0 to see that the result follows the list.
    TwainSourceSelectDialog dialog(sources, 1);
    dialog.show();
    ASSERT_EQ(dialog.LB_SOURCES->count(), 2);
    EXPECT_EQ(dialog.LB_SOURCES->item(0)->text(), QStringLiteral("Acme Perfection 4490"));
    EXPECT_EQ(dialog.selectedIndex(), 1);
    snapshot(dialog, QStringLiteral("source-select"));
    dialog.LB_SOURCES->setCurrentRow(0);
    QTest::mouseClick(dialog.PB_OK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedIndex(), 0);

    // Without sources there is nothing to accept: OK is disabled and the label above the list
    // explains what to check.
    TwainSourceSelectDialog empty({}, -1);
    EXPECT_FALSE(empty.PB_OK->isEnabled());
    EXPECT_EQ(empty.TE_SOURCES->text(),
        QStringLiteral("Aucun scanneur n'a été trouvé. Vérifiez qu'il est branché et allumé."));
}

// Two devices of one make and model (SANE's test backend lists test:0 and test:1, both
// "Noname frontend-tester") are told apart by their device names; a name of its own stays bare.
TEST(TwainSourceSelectDialog, SourcesOfTheSameModelShowTheirDeviceNames)
{
    // Made before the component loads the library and, being declared first, destroyed after it.
    scantest::SaneTestConfig config;
    SaneTwainComponent component;
    ASSERT_TRUE(succeeded(component.loadLibrary()));
    ASSERT_TRUE(succeeded(component.loadSourceManager()));
    ASSERT_EQ(component.sourceCount(), 2);
    QList<TwainIdentity> sources = { component.source(0), component.source(1) };
    // A model that occurs only once, to show that the device name is added just where two entries
    // would otherwise read the same.
    sources << FakeTwainComponent::identity(QStringLiteral("HP"), QStringLiteral("ScanJet 4850"));

    TwainSourceSelectDialog dialog(sources, 1);
    dialog.show();
    ASSERT_EQ(dialog.LB_SOURCES->count(), 3);
    EXPECT_EQ(dialog.LB_SOURCES->item(0)->text(), QStringLiteral("Noname frontend-tester (test:0)"));
    EXPECT_EQ(dialog.LB_SOURCES->item(1)->text(), QStringLiteral("Noname frontend-tester (test:1)"));
    EXPECT_EQ(dialog.LB_SOURCES->item(2)->text(), QStringLiteral("HP ScanJet 4850"));
    snapshot(dialog, QStringLiteral("source-select-same-model"));
    // The name a source is known by elsewhere (its stored settings) is unchanged.
    EXPECT_EQ(sources[0].displayName(), QStringLiteral("Noname frontend-tester"));
}

namespace {

// A SANE component over the library that holds its device list back on demand, with the
// program's dialogs for its questions.
struct SlowListing {
    // Googletest's ASSERT macros cannot be used in a constructor, so the outcome is kept in
    // `loaded`, which each test has to check first.
    SlowListing()
    {
        component.setUserInterface(&ui);
        loaded = slow.isLoaded() && component.loadSourceManager().ok();
    }
    // Members are built in the order of their declaration: the configuration and the slow library
    // are there before the component that is given the library's path, and they outlive it.
    scantest::SaneTestConfig config;
    scantest::SlowSane slow;
    SaneTwainComponent component { scantest::SlowSane::path() };
    TwainQtUserInterface ui;
    bool loaded = false;
};

// Opens the component's source list and calls `step` on the dialog each time the event loop
// turns while it is shown; the chosen index.
int selectWithDialog(TwainComponent &component, const std::function<void(TwainSourceSelectDialog &)> &step)
{
    // The timer has to be started before selectSource(), which returns only once the dialog is
    // closed. Being local, it stops polling when this function returns.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A tick that finds no visible source list is skipped. Otherwise `step` is called again on
        // every tick, so it must cope with seeing the same dialog several times.
        if (auto *dialog = qobject_cast<TwainSourceSelectDialog *>(QApplication::activeModalWidget()))
            if (dialog->isVisible())
                step(*dialog);
    });
    poll.start();
    return component.selectSource(-1);
}

// std::clock() measures the processor time used by the process, not the time on the wall, so other
// programs keeping the machine busy do not push a test over its limit. Time spent asleep is not
// counted either.
double processorSeconds(std::clock_t since)
{
    return double(std::clock() - since) / CLOCKS_PER_SEC;
}

} // namespace

// The sources of a slow SANE come while the list is already open: it says it searches, then
// fills in, and the choice made there is the component's.
TEST(TwainSourceSelectDialog, OpensAtOnceWhileSaneSearchesThenFillsIn)
{
    SlowListing s;
    ASSERT_TRUE(s.loaded);
    // Goes with listingsOnMarkedThread() at the end, which must be 0: a listing made on the
    // dialog's own thread would freeze its window during the search.
    s.slow.markThread();
    // Held before the list opens, so that the search cannot end before the first tick has seen the
    // dialog searching.
    s.slow.hold(true);
    const std::clock_t start = std::clock();
    // This and the flags below start with values that fail the final checks, so a step that never
    // ran is noticed.
    double openedAfter = -1;
    bool sawSearching = false;
    bool released = false;
    const int chosen = selectWithDialog(s.component, [&](TwainSourceSelectDialog &dialog) {
        // The first tick checks the searching state and then lets SANE answer. `released` makes
        // sure this happens once; later ticks go on to the filled list.
        if (!released) {
            openedAfter = processorSeconds(start);
            sawSearching = dialog.isSearching();
            EXPECT_EQ(dialog.TE_SOURCES->text(), QStringLiteral("Recherche des scanneurs…"));
            EXPECT_TRUE(dialog.PG_SEARCH->isVisible());
            EXPECT_EQ(dialog.LB_SOURCES->count(), 0);
            EXPECT_FALSE(dialog.PB_OK->isEnabled());
            snapshot(dialog, QStringLiteral("source-select-searching"));
            released = true;
            s.slow.hold(false);
            return;
        }
        // The answer comes some time after the release, so ticks are skipped until the dialog has
        // left its search.
        if (dialog.isSearching())
            return;
        EXPECT_EQ(dialog.TE_SOURCES->text(), QStringLiteral("Sources disponibles :"));
        EXPECT_FALSE(dialog.PG_SEARCH->isVisible());
        ASSERT_EQ(dialog.LB_SOURCES->count(), 2);
        EXPECT_EQ(dialog.LB_SOURCES->item(1)->text(), QStringLiteral("Noname frontend-tester (test:1)"));
        dialog.LB_SOURCES->setCurrentRow(1);
        QTest::mouseClick(dialog.PB_OK, Qt::LeftButton);
    });
    EXPECT_TRUE(sawSearching);
    EXPECT_GE(openedAfter, 0);
    EXPECT_LT(openedAfter, 2.0) << "processor seconds before the list showed";
    EXPECT_EQ(chosen, 1);
    // The chosen index must mean the same device in the component as it did in the dialog, where
    // row 1 was test:1.
    EXPECT_EQ(s.component.source(1).deviceName, QStringLiteral("test:1"));
    EXPECT_EQ(s.slow.listingsOnMarkedThread(), 0);
    EXPECT_EQ(s.slow.overlaps(), 0);
}

// Closed while SANE still searches, the list goes at once; the late answer breaks nothing,
// and the list opened again shows the sources straight away.
TEST(TwainSourceSelectDialog, ClosedDuringTheSearchWithoutWaitingForSane)
{
    // Both ways out, the button and the closing of the window, must cancel in the same way.
    for (const bool closeButton : { false, true }) {
        SCOPED_TRACE(closeButton ? "window closed" : "Annuler");
        SlowListing s;
        ASSERT_TRUE(s.loaded);
        // Taken after the source manager is loaded, so that the last check counts only what the
        // two openings of the list add.
        const int listingsBefore = s.slow.listings();
        s.slow.hold(true);
        const int cancelled = selectWithDialog(s.component, [&](TwainSourceSelectDialog &dialog) {
            ASSERT_TRUE(dialog.isSearching());
            if (closeButton)
                dialog.close();
            else
                QTest::mouseClick(dialog.PB_CANCEL, Qt::LeftButton);
        });
        EXPECT_EQ(cancelled, -1);
        // The search outlives the cancelled dialog. startListing() gives back the one under way
        // instead of beginning another, which the final count of one new listing confirms.
        const std::shared_ptr<SourceListing> listing = s.component.startListing();
        EXPECT_FALSE(listing->isFinished()) << "the list closed only once SANE answered";

        s.slow.hold(false);
        // The loop waits until startListing() no longer gives back the held listing. Events are
        // processed meanwhile because calls queued to this thread are delivered only then, and the
        // limit of 30 seconds keeps a lost answer from hanging the test.
        const QDeadlineTimer deadline(30000);
        while (s.component.startListing() == listing && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(listing->isFinished());

        bool filledAtOnce = false;
        const int chosen = selectWithDialog(s.component, [&](TwainSourceSelectDialog &dialog) {
            filledAtOnce = !dialog.isSearching() && dialog.LB_SOURCES->count() == 2;
            QTest::mouseClick(dialog.PB_OK, Qt::LeftButton);
        });
        EXPECT_TRUE(filledAtOnce);
        // The script picks no row here, so OK takes the one the dialog selected by itself, the
        // first.
        EXPECT_EQ(chosen, 0);
        // One listing serves both openings: the second dialog uses what the search left behind by
        // the first one found.
        EXPECT_EQ(s.slow.listings(), listingsBefore + 1);
        EXPECT_EQ(s.slow.overlaps(), 0);
    }
}

// Looks at the dialog as Prepare() leaves it. No event loop runs in this test, so the interval of
// the acquisition timer is read but no tick is ever delivered.
TEST(AcquisitionDialog, PreparedDialogShowsTheSourceAndRefusesToClose)
{
    FakeTwainComponent fake;
    // Index 0 given to Prepare() refers to this list, so the source is set and the manager loaded
    // beforehand.
    fake.sources = { FakeTwainComponent::identity(QStringLiteral("HP"), QStringLiteral("ScanJet 4850")) };
    ASSERT_TRUE(succeeded(fake.loadSourceManager()));
    AcquisitionDialog dialog;
    dialog.Prepare(&fake, 0, false, clNone, ttmMemory, QString());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Acquérir un document"));
    EXPECT_EQ(dialog.size(), QSize(346, 110));
    EXPECT_EQ(dialog.TE_INFO->text(), QStringLiteral("Acquisition en cours... Patience..."));
    EXPECT_EQ(dialog.TE_SOURCE->text(), QStringLiteral("Numérisation depuis HP ScanJet 4850..."));
    EXPECT_EQ(dialog.PB_CANCEL->text(), QStringLiteral("Annuler"));
    EXPECT_EQ(dialog.PB_CANCEL->toolTip(), QStringLiteral("Annuler l'acquisition"));
    EXPECT_TRUE(dialog.OBJ_GAUGE->isRunning());
    // Prepare() was given clNone, so this blue is a colour the program supplies itself.
    EXPECT_EQ(dialog.OBJ_GAUGE->endColor(), QColor(0x00, 0x66, 0xCC));
    EXPECT_EQ(dialog.TIMER_Acquire->interval(), 500);
    snapshot(dialog, QStringLiteral("acquisition"));
    dialog.close();
    EXPECT_TRUE(dialog.isVisible()); // closing is refused while the source runs
    // Escape in a QDialog arrives through reject(), so it has to be refused as well as close().
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
}
