/*
 * Checks how a form's position and size are saved as text, in the order left, top, height, width,
 * and applied again by restore. Dialog rules are run against an INI file in a temporary folder
 * with fixed work and screen areas, and take each stored field on its own merit. Main window rules
 * are run against a registry value, carry a fifth field for the maximised state, and take a text
 * as a whole or not at all. The last fixture swaps in a registry held in memory so that refused
 * and throwing keys can be told apart by the result code.
 */
#include "ui/dialogs/window_placement_keeper.h"

#include "core/settings/memory_registry.h"
#include "core/settings/registry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The two areas differ only in height, so a test can tell which one was used: the centre of kWork
// is at y 449, that of kScreen at y 499.
const QRect kWork(0, 0, 1200, 900);
const QRect kScreen(0, 0, 1200, 1000);

// A form whose sizes are stored in an INI file of its own.
struct Persist {
    // The folder is created first and destroyed last, so the INI file has a place for the whole
    // life of the form and its keeper. The form likewise precedes the keeper, which is given its
    // address.
    QTemporaryDir dir;
    QWidget form;
    WindowPlacementKeeper keeper { &form, WindowPlacementKeeper::Rules::Dialog, QStringLiteral("Sizes") };
    explicit Persist(bool resizable = true)
    {
        // The object name is the entry's key: with the section Sizes the keeper reads and writes
        // Sizes/XXTEST, the same key that store() uses.
        form.setObjectName(QStringLiteral("XXTEST"));
        form.setGeometry(100, 100, 300, 200);
        if (!resizable)
            form.setFixedSize(300, 200);
        // Must come before any save or restore, so that the sizes go to this test's own file.
        keeper.setIniFile(iniFile());
        // Fixed areas make the bounds in the tests independent of the screen of the machine that
        // runs them.
        keeper.setAreasForTest(kWork, kScreen);
    }
    QString iniFile() const { return dir.filePath(QStringLiteral("sizes.ini")); }
    // Plants a text as if an earlier run had saved it. The local QSettings writes its changes out
    // when it is destroyed at the end of the call, before the keeper looks for them.
    void store(const QString &v)
    {
        QSettings s(iniFile(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Sizes/XXTEST"), v);
    }
};

} // namespace

TEST(WindowPlacementKeeper, SavesLeftTopHeightWidthAndRestoresThem)
{
    Persist p;
    p.form.setGeometry(100, 80, 600, 400);
    EXPECT_EQ(p.keeper.save(), xxresOK);
    // Height comes before width: a form of 600x400 is stored as 400*600.
    EXPECT_EQ(p.keeper.storedValue(), QStringLiteral("100*80*400*600"));
    // Moves the form away first, so that the check after restore cannot pass on the old geometry.
    p.form.setGeometry(10, 10, 200, 150);
    EXPECT_TRUE(p.keeper.restore());
    EXPECT_EQ(p.form.geometry(), QRect(100, 80, 600, 400));
}

TEST(WindowPlacementKeeper, BoundsOfTheStoredFields)
{
    // Each field is judged alone, and a refused or missing one leaves the form's own value. With
    // "-8*60*300*400" the left stays 100 while top 60, height 300 and width 400 are taken, giving
    // 100,60 400x300. With "abc*12" the left reads as -1, which is above the limit of -8 and so is
    // taken, while the size stays 300x200. In the row beyond the work area, 1136 is 1200 - 64 and
    // 836 is 900 - 64, and both are already refused.
    struct Case {
        QString stored;
        QRect expected;
    };
    // Start: 100,100 300x200; work area 1200x900.
    const Case cases[] = {
        { QStringLiteral("50*60*64*64"), QRect(50, 60, 300, 200) }, // 64 is too small for both
        { QStringLiteral("50*60*65*65"), QRect(50, 60, 65, 65) }, // height needs > 64, width >= 65
        { QStringLiteral("-8*60*300*400"), QRect(100, 60, 400, 300) }, // left -8 refused
        { QStringLiteral("-7*60*300*400"), QRect(-7, 60, 400, 300) }, // left -7 taken
        { QStringLiteral("5*0*300*400"), QRect(5, 100, 400, 300) }, // top must be > 0
        { QStringLiteral("1136*836*901*1201"), QRect(100, 100, 300, 200) }, // beyond the work area
        { QStringLiteral("abc*12"), QRect(-1, 12, 300, 200) }, // not a number counts as -1
        { QStringLiteral("40*50*300*400*1"), QRect(40, 50, 400, 300) }, // a dialog takes no state field
    };
    for (const Case &c : cases) {
        // A new form and file for each row, because the expected values rely on the starting
        // geometry wherever a field is refused.
        Persist p;
        p.store(c.stored);
        p.keeper.restore();
        EXPECT_EQ(p.form.geometry(), c.expected) << c.stored.toStdString();
        // Matters for the row with a fifth field of 1, which must not maximise a dialog.
        EXPECT_FALSE(p.form.windowState() & Qt::WindowMaximized) << c.stored.toStdString();
    }
}

TEST(WindowPlacementKeeper, DashMaximisesAResizableForm)
{
    Persist p;
    p.store(QStringLiteral("-"));
    p.keeper.restore();
    EXPECT_TRUE(p.form.windowState() & Qt::WindowMaximized);

    // The other direction: a maximised dialog is stored as a bare dash, so its normal geometry is
    // not kept. Neither form has to be shown, as the state flag can be set on a hidden widget.
    Persist q;
    q.form.setWindowState(Qt::WindowMaximized);
    q.keeper.save();
    EXPECT_EQ(q.keeper.storedValue(), QStringLiteral("-"));
}

TEST(WindowPlacementKeeper, FixedFormTakesOnlyThePositionOrIsCentred)
{
    Persist p(false);
    // Height 500 and width 700 lie within the bounds a resizable form accepts, so it is the fixed
    // size alone that keeps the form at 300x200.
    p.store(QStringLiteral("40*50*500*700"));
    p.keeper.restore();
    EXPECT_EQ(p.form.geometry(), QRect(40, 50, 300, 200));

    // With nothing stored, restore reports false and yet moves the form: it is centred on the
    // whole screen area, not on the work area.
    Persist q(false);
    EXPECT_FALSE(q.keeper.restore());
    EXPECT_EQ(q.form.frameGeometry().center(), kScreen.center());
}

TEST(WindowPlacementKeeper, MinimisedKeepsTheStoredValueAndClearRemovesIt)
{
    Persist p;
    p.store(QStringLiteral("1*2*300*400"));
    p.form.setWindowState(Qt::WindowMinimized);
    // A minimised dialog has no placement worth keeping, so save answers xxresKO and the earlier
    // text survives. The main window rules differ here and do store one.
    EXPECT_EQ(p.keeper.save(), xxresKO);
    EXPECT_EQ(p.keeper.storedValue(), QStringLiteral("1*2*300*400"));
    EXPECT_EQ(p.keeper.clear(), xxresOK);
    EXPECT_EQ(p.keeper.storedValue(), QString());
}

TEST(WindowPlacementKeeper, EmptySectionDoesNothing)
{
    Persist p;
    p.keeper.setSection(QString());
    EXPECT_EQ(p.keeper.save(), xxresKO);
    // Opens the file afresh to show that the refused save left no key at all, not even under an
    // empty section name.
    QSettings s(p.iniFile(), QSettings::IniFormat);
    EXPECT_TRUE(s.allKeys().isEmpty());
}

namespace {

// The main window's placement, under a key of the current user's registry.
struct MainPlacement : ::testing::Test {
    const QString section = QStringLiteral("Software\\KYP\\XXTEST\\SizeAndPos");
    QWidget form;
    WindowPlacementKeeper keeper { &form, WindowPlacementKeeper::Rules::MainWindow, section, QStringLiteral("XXMAIN") };
    QRect area;

    void SetUp() override
    {
        // Removes what an interrupted run may have left behind. The call has to succeed when there
        // is no such value too, as on a first run.
        ASSERT_TRUE(RegDeleteValue(section, QStringLiteral("XXMAIN")).ok());
        ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
        // Positions in these tests are counted from the available area's corner, since a panel or
        // a second screen can put that corner elsewhere than at 0,0.
        area = QGuiApplication::primaryScreen()->availableGeometry();
        form.setGeometry(area.left() + 10, area.top() + 10, 200, 150);
    }
    void TearDown() override { EXPECT_TRUE(RegDeleteValue(section, QStringLiteral("XXMAIN")).ok()); }
    // A failed ASSERT leaves only this helper, not the test that called it; the failure is still
    // recorded.
    void store(const QString &text) { ASSERT_TRUE(RegWriteString(section, QStringLiteral("XXMAIN"), text).ok()); }
};

} // namespace

TEST_F(MainPlacement, StoresTheStateAndAppliesAWholePlacementOnly)
{
    form.move(area.left() + 40, area.top() + 30);
    form.resize(300, 200);
    ASSERT_EQ(keeper.save(), xxresOK);
    // The fifth field is the state, 0 for a normal window. The form of 300x200 gives 200*300*0.
    EXPECT_EQ(keeper.storedValue(), QStringLiteral("%1*%2*200*300*0").arg(area.left() + 40).arg(area.top() + 30));

    form.setGeometry(area.left() + 5, area.top() + 5, 100, 100);
    EXPECT_TRUE(keeper.restore());
    EXPECT_EQ(form.pos(), QPoint(area.left() + 40, area.top() + 30));
    EXPECT_EQ(form.size(), QSize(300, 200));

    // Texts a dialog would take field by field leave the main window as it is.
    for (const char *partial : { "-", "abc*12", "40*30*63*300", "40*30*200*300*x" }) {
        // In turn: a dash without geometry, a text with two fields of which one is no number, a
        // height of 63 that is too small, and a state that is no number. One bad field is enough
        // to refuse the text, so even the good 40*30 in the last two must not move the form.
        store(QString::fromLatin1(partial));
        EXPECT_FALSE(keeper.restore()) << partial;
        EXPECT_EQ(form.pos(), QPoint(area.left() + 40, area.top() + 30)) << partial;
        EXPECT_EQ(form.size(), QSize(300, 200)) << partial;
    }
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
}

TEST_F(MainPlacement, APlacementOffEveryScreenComesBackOntoOne)
{
    store(QStringLiteral("%1*%2*300*400*0").arg(area.right() + 5000).arg(area.bottom() + 5000));
    EXPECT_TRUE(keeper.restore());
    // The size is kept, while the position becomes a point 25 pixels in from the corner of the
    // available area.
    EXPECT_EQ(form.pos(), area.topLeft() + QPoint(25, 25));
    EXPECT_EQ(form.size(), QSize(400, 300));

    // Larger than the screen: cut to it and kept inside.
    store(QStringLiteral("%1*%2*%3*%4*0")
              .arg(area.left())
              .arg(area.top())
              .arg(area.height() + 300)
              .arg(area.width() + 300));
    EXPECT_TRUE(keeper.restore());
    // Both stored sides are 300 too long, and each is cut to exactly the side of the available
    // area.
    EXPECT_EQ(form.size(), area.size());
    EXPECT_TRUE(area.contains(QRect(form.pos(), form.size()))) << form.pos().x() << "," << form.pos().y();
}

TEST_F(MainPlacement, MaximisedAndMinimisedStoreTheNormalPlacement)
{
    form.setGeometry(area.left() + 40, area.top() + 30, 300, 200);
    form.show();
    // The window system maximises and minimises a window in its own time, so the form must be on
    // screen before its state is changed, and each change is waited for.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The window manager may place the form elsewhere than asked, so the expected corner is read
    // back from the form; only the size is taken as given.
    const QRect normal(form.normalGeometry().topLeft(), QSize(300, 200));
    const QString normalText = QStringLiteral("%1*%2*200*300").arg(normal.left()).arg(normal.top());

    form.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }, 10000));
    ASSERT_EQ(keeper.save(), xxresOK);
    // The geometry stored is the one the form returns to, not the maximised one; only the last
    // field tells that it was maximised.
    EXPECT_EQ(keeper.storedValue(), normalText + QStringLiteral("*1"));

    // Sets the state to minimised alone, which drops the maximised flag. That is why the text
    // below ends in 0.
    form.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMinimized(); }, 10000));
    ASSERT_EQ(keeper.save(), xxresOK);
    EXPECT_EQ(keeper.storedValue(), normalText + QStringLiteral("*0"));

    // A second form that was never shown has no geometry of its own to fall back on, so the
    // 300x200 found below can only come from the stored text.
    QWidget other;
    WindowPlacementKeeper again(&other, WindowPlacementKeeper::Rules::MainWindow, section, QStringLiteral("XXMAIN"));
    store(normalText + QStringLiteral("*1"));
    EXPECT_TRUE(again.restore());
    EXPECT_TRUE(other.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(other.normalGeometry().size(), QSize(300, 200));
}

namespace {

// The current user's registry kept in memory, where keys can refuse writes or throw.
struct PlacementInMemory : ::testing::Test {
    const QString section = QStringLiteral("Software\\KYP\\XXTEST\\SizeAndPos");
    // Not owned: the registry holds the object from SetUp to TearDown, and the pointer must not be
    // used after that.
    MemoryRegistry *mem = nullptr;
    QWidget form;
    WindowPlacementKeeper keeper { &form, WindowPlacementKeeper::Rules::MainWindow, section, QStringLiteral("XXMAIN") };

    void SetUp() override
    {
        auto owned = std::make_unique<MemoryRegistry>();
        // Taken before the move, as owned is empty afterwards.
        mem = owned.get();
        RegSetBackend(xxrkCurrentUser, std::move(owned));
        form.setGeometry(40, 30, 300, 200);
    }
    // Takes the memory registry out again, so that later tests in the same process do not meet it.
    void TearDown() override { RegSetBackend(xxrkCurrentUser, nullptr); }
};

} // namespace

TEST_F(PlacementInMemory, ARefusedWriteIsNotDoneAndAFailingRegistryIsAnError)
{
    ASSERT_EQ(keeper.save(), xxresOK);
    const QString saved = keeper.storedValue();
    ASSERT_FALSE(saved.isEmpty());

    // Keys are listed in the form that norm() gives, so a section has to pass through it before it
    // is added.
    mem->unwritable << MemoryRegistry::norm(section);
    // The new position would give another text, so the unchanged stored value below proves that
    // nothing was written.
    form.move(50, 60);
    EXPECT_EQ(keeper.save(), xxresKO);
    EXPECT_EQ(keeper.clear(), xxresKO);
    EXPECT_EQ(keeper.storedValue(), saved);

    mem->throwing << MemoryRegistry::norm(section);
    // A refusal is xxresKO, an exception from the registry xxresERROR. The keeper lets none of the
    // exceptions through, and storedValue answers with an empty string instead.
    EXPECT_EQ(keeper.save(), xxresERROR);
    EXPECT_EQ(keeper.clear(), xxresERROR);
    EXPECT_EQ(keeper.storedValue(), QString());
}
