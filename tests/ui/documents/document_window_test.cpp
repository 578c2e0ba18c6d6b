/*
 * Drives real document windows through their buttons, menu items, keys and accessible objects,
 * then checks the page shown, the status texts and the message boxes asked for. Most tests share
 * one fixture, which holds a visible main window with a tabbed area, a workspace that opens the
 * windows, and scripted prompts that answer questions and record them. Edits run in the background
 * and end with a signal or a callback, so a test starts one, lets the event loop run until the
 * result arrives, and then looks at the page. Settings, where a test needs them, must be made
 * before the window is opened. Further helpers hold a rotation half-way, snapshot a page for undo
 * checks and answer modal dialogs.
 */
#include "ui/documents/document_window.h"

#include "core/settings/app_settings.h"
#include "core/settings/registry.h"
#include "support/run_past.h"
#include "ui/common/scripted_prompts.h"
#include "ui/dialogs/balloon_hint.h"
#include "ui/documents/document_edits.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/export_document.h"
#include "ui/documents/image_formats.h"
#include "ui/documents/image_view.h"

#include "core/imaging/image_writer_registry.h"
#include "ui/common/accessibility.h"
#include "ui/documents/edit_transforms.h"
#include "ui/documents/free_rotation_dialog.h"

#include "cleanup_test_pages.h"
#include "core/cleanup/free_rotation.h"
#include "core/cleanup/skew_detection.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace {

// Returns false when the time runs out before the condition holds, so callers wrap it in an
// expectation.
bool waitUntil(const std::function<bool()> &done, int ms = 30000)
{
    // qWaitFor keeps processing events between its checks. A plain sleep would block the timers
    // and deferred deletions that these conditions depend on.
    return QTest::qWaitFor(done, ms);
}

// A page whose every pixel is different, so that any misplaced pixel shows.
TDibGraphic pattern(int width, int height)
{
    // The sample values wrap at 256. As 7 and 5 are odd, x * 7 and y * 5 each take 256 different
    // values before they repeat, so red gives the column and green the row within a 256 x 256
    // block.
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // Each row is fetched through scanLine because QImage pads its rows to a multiple of four
        // bytes. A 10 pixel wide page uses 30 bytes of a 32 byte row, so running on from one row
        // to the next would drift.
        uchar *row = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uchar(x * 7);
            row[3 * x + 1] = uchar(y * 5);
            row[3 * x + 2] = uchar((x + y) * 3);
        }
    }
    // Both resolutions are 300. A test that must tell the horizontal from the vertical one sets
    // them apart itself.
    return TDibGraphic::fromImage(img, 300, 300);
}

// Main window stand-in: a tabbed document area; settings made from the registry values given.
struct Documents : ::testing::Test {
    TxxScriptedPrompts prompts;
    // Declared after the prompts it points to, so it is destroyed before them and never refers to
    // a dead object.
    TxxScopedPrompts installed { &prompts };
    DocumentWorkspace workspace;
    QMainWindow main;
    // Created without a parent. The main window takes ownership in setCentralWidget, so the
    // fixture must not delete it.
    QMdiArea *area = new QMdiArea;
    std::unique_ptr<AppSettings> settings;

    Documents()
    {
        area->setViewMode(QMdiArea::TabbedView);
        main.setCentralWidget(area);
        main.resize(1000, 800);
        // The window has to be shown, because isVisible() on a button or panel is true only when
        // its ancestors are visible too, and several tests check exactly that.
        main.show();
        workspace.setArea(area);
    }
    ~Documents() override
    {
        for (DocumentWindow *w : workspace.OpenDocuments()) {
            // Marks the close as confirmed first, so that a modified page left open by a test does
            // not ask its question during the clean-up.
            w->setCloseConfirmed(true);
            w->close();
        }
        settings.reset();
    }
    // Writes the three values, then builds the settings object from them. The defaults give no
    // automatic resize, the modern skin and PDF as save format. Call it before opening a window:
    // the tests expect a window to follow the settings in force when it was opened.
    void makeSettings(int autoResize = 0, bool modeXP = false, const QString &saveFormat = QStringLiteral(".PDF"))
    {
        // The previous object goes before the values are rewritten, so two settings objects never
        // exist side by side when a test calls this twice.
        settings.reset();
        // The registry path contains the base name of the running test program, so the values are
        // kept apart from those of a program with another name.
        const QString root = QStringLiteral("Software\\KYP\\%1\\")
                                 .arg(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
        EXPECT_TRUE(
            RegWriteInteger(root + QStringLiteral("Default"), QStringLiteral("AutoResizeDocument"), autoResize).ok());
        EXPECT_TRUE(RegWriteBool(root + QStringLiteral("Default"), QStringLiteral("ForceModeXP"), modeXP).ok());
        EXPECT_TRUE(RegWriteString(root + QStringLiteral("Scanner"), QStringLiteral("SaveFormat"), saveFormat).ok());
        settings = std::make_unique<AppSettings>();
    }
    // Opens a page the way a scan arrives, without asking for the save balloon. A failure is
    // recorded but does not stop the test, and the result is then whatever the workspace stored,
    // so a test that cannot go on should check for null.
    DocumentWindow *open(
        const TDibGraphic &page, const QString &title = QStringLiteral("(Document non enregistré n° 1)"))
    {
        DocumentWindow *w = nullptr;
        EXPECT_EQ(workspace.OpenBitmapDocument(title, page, false, false, true, &w), xxresOK);
        return w;
    }
    // Finds a toolbar button by object name. The result is null when the name is unknown, and the
    // callers here dereference it at once.
    static QToolButton *button(DocumentWindow *w, const char *name)
    {
        return w->findChild<QToolButton *>(QString::fromLatin1(name));
    }
    static QAction *item(DocumentWindow *w, const char *name)
    {
        return w->findChild<QAction *>(QString::fromLatin1(name));
    }
    // Panel 3 of the status bar holds the page size, for example "120 x 90". Panel 2 holds the
    // zoom and panel 0 the messages.
    static QString sizeText(DocumentWindow *w) { return w->statusPanel(3)->text(); }
    // Runs an edit command of the window and waits for its end; its final result.
    static TxxResult edit(DocumentWindow *w, const std::function<void()> &command)
    {
        std::optional<TxxResult> result;
        // Connected before the command runs, because a refused command can emit its result before
        // it returns. A later connection would miss that signal and wait for the whole time limit.
        const auto c = QObject::connect(w, &DocumentWindow::editFinished, [&](TxxResult r) { result = r; });
        command();
        const bool ended = QTest::qWaitFor([&] { return result.has_value(); }, 20000);
        // The lambda refers to a local variable, so the connection must end here. Otherwise the
        // next edit of the same window would write into a variable that is gone.
        QObject::disconnect(c);
        EXPECT_TRUE(ended) << "the edit never ended";
        // A timeout is returned as xxresERROR, which differs from the xxresKO of a refused or
        // cancelled command.
        return result.value_or(xxresERROR);
    }
    // Clicks the named button and returns the final result of the edit, not merely that it
    // started. Use it for commands that emit editFinished; others would run into the time limit.
    static TxxResult click(DocumentWindow *w, const char *name)
    {
        return edit(w, [&] { button(w, name)->click(); });
    }
    // The same for a menu action, which is found by name and triggered without opening the menu.
    static TxxResult trigger(DocumentWindow *w, const char *name)
    {
        return edit(w, [&] { item(w, name)->trigger(); });
    }
    static QString zoomText(DocumentWindow *w) { return w->statusPanel(2)->text(); }
};

} // namespace

// Each row holds a zoom, the next one up and the next one down. A value between two steps goes to
// its neighbours, so 7 gives 10 and 5, while the ends stay put: 1000 goes up to 1000 and 5 goes
// down to 5.
TEST(ZoomSteps, UpAndDownFromTheListedValues)
{
    const int cases[][3]
        = { { 100, 200, 50 }, { 1000, 1000, 500 }, { 5, 10, 5 }, { 7, 10, 5 }, { 15, 20, 10 }, { 500, 1000, 200 } };
    for (const auto &c : cases) {
        EXPECT_EQ(NextZoomUp(c[0]), c[1]) << c[0];
        EXPECT_EQ(NextZoomDown(c[0]), c[2]) << c[0];
    }
}

// The smaller of the two ratios wins. A 100 x 80 page in a 600 x 400 view could grow to 600 % by
// width but to 500 % by height, so the result is 500, or 100 with the cap. A 2480 x 3508 page
// gives 24 % and 11.4 %, hence 11. Results are held within 5 to 1000: the 10 x 10 page would allow
// 4000 % and the 20000 pixel one 0.5 %.
TEST(ZoomFit, CappedAndUncapped)
{
    EXPECT_EQ(FitZoomPercent(QSize(600, 400), QSize(100, 80), true), 100);
    EXPECT_EQ(FitZoomPercent(QSize(600, 400), QSize(100, 80), false), 500);
    EXPECT_EQ(FitZoomPercent(QSize(600, 400), QSize(10, 10), false), 1000);
    EXPECT_EQ(FitZoomPercent(QSize(600, 400), QSize(2480, 3508), true), 11);
    EXPECT_EQ(FitZoomPercent(QSize(100, 100), QSize(20000, 20000), true), 5);
}

TEST_F(Documents, OpeningShowsTheTitleSizeAndACappedFit)
{
    DocumentWindow *w = open(pattern(120, 90), QStringLiteral("(Document non enregistré n° 4)"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->document()->tabText(), QStringLiteral("(Document non enregistré n° 4)"));
    EXPECT_EQ(w->document()->caption(), QStringLiteral("(Document non enregistré n° 4)"));
    EXPECT_EQ(sizeText(w), QStringLiteral("120 x 90"));
    EXPECT_EQ(w->zoomLevel(), 100) << "a small page is not enlarged on opening";
    EXPECT_EQ(zoomText(w), QStringLiteral("100 %"));
    EXPECT_TRUE(w->document()->isBitmap());
    EXPECT_EQ(w->IMG_DOCUMENT()->mouseMode(), ImageView::MouseMode::RubberBand);
    EXPECT_EQ(workspace.OpenDocuments(), QList<DocumentWindow *> { w });

    // The uncapped fit enlarges it to the view.
    button(w, "PB_AUTOADJUST")->click();
    EXPECT_GT(w->zoomLevel(), 100);
    // The expected value is computed from the size of the whole view widget, not of its viewport.
    // The next check makes sure that the view really uses the zoom the window reports.
    EXPECT_EQ(w->zoomLevel(), FitZoomPercent(w->IMG_DOCUMENT()->size(), QSize(120, 90), false));
    EXPECT_EQ(w->IMG_DOCUMENT()->zoomPercent(), w->zoomLevel());
}

TEST_F(Documents, AnEmptyBitmapGivesTheAccessErrorAndNoWindow)
{
    // Starts from a pointer that is not null, so the null check below proves that the failing call
    // wrote to its output parameter.
    DocumentWindow *w = reinterpret_cast<DocumentWindow *>(1);
    EXPECT_EQ(workspace.OpenBitmapDocument(QStringLiteral("x"), TDibGraphic(), false, false, true, &w), xxresERROR);
    EXPECT_EQ(w, nullptr);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Impossible d'accéder au fichier !"));
    EXPECT_EQ(
        prompts.tasks()[0].content, QStringLiteral("Une erreur inattendue est survenue durant l'accès au fichier."));
    EXPECT_TRUE(workspace.OpenDocuments().isEmpty());
}

TEST_F(Documents, ZoomButtonsWheelAndPanelDoubleClick)
{
    // A 60 x 40 page opens at 100 % because of the capped fit, and the steps below start from
    // there: up to 200, then two steps down through 100 to 50.
    DocumentWindow *w = open(pattern(60, 40));
    button(w, "PB_ZOOMMORE")->click();
    EXPECT_EQ(w->zoomLevel(), 200);
    EXPECT_EQ(zoomText(w), QStringLiteral("200 %"));
    button(w, "PB_ZOOMLESS")->click();
    button(w, "PB_ZOOMLESS")->click();
    EXPECT_EQ(w->zoomLevel(), 50);
    // Four clicks take the zoom from 50 through 100, 200 and 500 to 1000. The other four check
    // that it stays at the upper limit.
    for (int i = 0; i < 8; ++i)
        button(w, "PB_ZOOMMORE")->click();
    EXPECT_EQ(w->zoomLevel(), 1000);
    EXPECT_EQ(w->IMG_DOCUMENT()->zoomPercent(), 1000);

    // A vertical angle delta of -120 is one wheel notch towards the user, which must zoom out by
    // one step, from 1000 to 500.
    QWheelEvent back(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    // Sent to the viewport, since that is the widget of a scroll area that receives the wheel
    // events.
    QApplication::sendEvent(w->IMG_DOCUMENT()->viewport(), &back);
    EXPECT_EQ(w->zoomLevel(), 500);

    QTest::mouseDClick(w->statusPanel(2), Qt::LeftButton);
    EXPECT_EQ(w->zoomLevel(), 100);
    EXPECT_EQ(zoomText(w), QStringLiteral("100 %"));

    // Outside 5..1000 the view refuses silently.
    EXPECT_EQ(SetDocumentZoom(w->IMG_DOCUMENT(), 4), xxresKO);
    EXPECT_EQ(SetDocumentZoom(w->IMG_DOCUMENT(), 1001), xxresKO);
    EXPECT_EQ(w->IMG_DOCUMENT()->zoomPercent(), 100);
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

TEST_F(Documents, TwoClockwiseTurnsEqualTwoCounterClockwiseAndTheSizeSwaps)
{
    const TDibGraphic page = pattern(30, 20);
    DocumentWindow *a = open(page);
    EXPECT_EQ(click(a, "PB_FLIPRIGHT"), xxresOK);
    EXPECT_EQ(sizeText(a), QStringLiteral("20 x 30"));
    EXPECT_EQ(a->document()->width(), 20);
    EXPECT_EQ(a->document()->height(), 30);
    // Clockwise: the bottom-left pixel of the source becomes the top-left one.
    EXPECT_EQ(a->IMG_DOCUMENT()->graphic().image().pixel(0, 0), page.image().pixel(0, 19));
    click(a, "PB_FLIPRIGHT");

    DocumentWindow *b = open(page);
    trigger(b, "PMNU_ROTATELEFT");
    trigger(b, "PMNU_ROTATELEFT");
    EXPECT_EQ(sizeText(b), QStringLiteral("30 x 20"));
    EXPECT_EQ(a->IMG_DOCUMENT()->graphic().image(), b->IMG_DOCUMENT()->graphic().image());
    // Two half-turns that both did nothing would also be equal, so the result is compared with the
    // source as well.
    EXPECT_NE(a->IMG_DOCUMENT()->graphic().image(), page.image());
    // The page shown is 30 wide again after its second turn. The work image still has the 20 x 30
    // page from between the two turns, hence a width of 20.
    EXPECT_EQ(a->document()->editBuffer().Width(), 20)
        << "the work image holds the page as it was before the last edit";
}

namespace {

// The first accessible object under `iface` with that role and name, or null.
QAccessibleInterface *accessibleUnder(QAccessibleInterface *iface, QAccessible::Role role, const QString &name)
{
    // Covers a child interface that is null as well as a null start, so the recursion needs no
    // check of its own.
    if (!iface)
        return nullptr;
    // The object itself is tested before its children, so the search goes depth first and returns
    // the outermost match of a branch.
    if (iface->role() == role && iface->text(QAccessible::Name) == name)
        return iface;
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface *found = accessibleUnder(iface->child(i), role, name))
            return found;
    return nullptr;
}

} // namespace

// The context menu opens through the view's accessible "show menu" action, is found from the
// application's accessible object, and its items, sub-menus' too, run their commands.
TEST_F(Documents, TheContextMenuIsReachedAndPressedThroughAccessibility)
{
    // Called before the first interface is queried, so that the objects looked up below are the
    // ones it provides.
    InstallApplicationAccessibility();
    DocumentWindow *w = open(pattern(30, 20));
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(w->IMG_DOCUMENT());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->text(QAccessible::Name), QStringLiteral("Image du document"));
    ASSERT_NE(view->actionInterface(), nullptr);
    ASSERT_TRUE(view->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(qApp);
    // A closed menu must not be found from the application. This is checked here, and again after
    // the command has closed the menu.
    EXPECT_EQ(accessibleUnder(root, QAccessible::MenuItem, QStringLiteral("Massicoter")), nullptr);

    view->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    // The action can return before the menu is on screen, so the test waits for it rather than
    // checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->imageMenu()->isVisible(); }, 5000));
    // Over the view.
    EXPECT_TRUE(w->IMG_DOCUMENT()->rect().contains(w->IMG_DOCUMENT()->mapFromGlobal(w->imageMenu()->pos())));
    QAccessibleInterface *menu = root->child(root->indexOfChild(QAccessible::queryAccessibleInterface(w->imageMenu())));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
    QAccessibleInterface *undo = accessibleUnder(menu, QAccessible::MenuItem, QStringLiteral("Annuler"));
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->state().disabled);
    QAccessibleInterface *rotation = accessibleUnder(menu, QAccessible::MenuItem, QStringLiteral("Rotation"));
    ASSERT_NE(rotation, nullptr);
    QAccessibleInterface *right = accessibleUnder(rotation, QAccessible::MenuItem, QStringLiteral("90° droite"));
    ASSERT_NE(right, nullptr);
    // The press runs inside edit(), so the turn has ended when the menu and the size are checked.
    EXPECT_EQ(edit(w, [&] { right->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); }), xxresOK);
    EXPECT_FALSE(w->imageMenu()->isVisible());
    EXPECT_EQ(sizeText(w), QStringLiteral("20 x 30"));
    EXPECT_EQ(accessibleUnder(root, QAccessible::MenuItem, QStringLiteral("Massicoter")), nullptr);

    // Open again: "Annuler" now undoes the turn.
    view->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->imageMenu()->isVisible(); }, 5000));
    // Looked up again instead of keeping the pointer from the first opening, this time from the
    // application object, which shows that the reopened menu is back in the tree.
    undo = accessibleUnder(root, QAccessible::MenuItem, QStringLiteral("Annuler"));
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->state().disabled);
    undo->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press returns before the undo has finished, so the size label going back to "30 x 20" is
    // used as the sign of completion.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sizeText(w) == QStringLiteral("30 x 20"); }, 20000));
    EXPECT_FALSE(w->imageMenu()->isVisible());
}

TEST_F(Documents, MirrorButtonsAndMenuItemsAreCrossed)
{
    const TDibGraphic page = pattern(10, 6);
    DocumentWindow *w = open(page);
    const QImage &shown = w->IMG_DOCUMENT()->graphic().image();
    click(w, "PB_MIRORLEFT"); // "Miroir horizontal": top and bottom exchange
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().image().pixel(0, 0), page.image().pixel(0, 5));
    // A second mirror restores the page, so the menu command below can be compared directly with
    // the source. Pixel (9, 0) is the right end of the first row of a 10 pixel wide page.
    click(w, "PB_MIRORLEFT");
    trigger(w, "PMNU_MIRORH"); // menu "Horizontal": left and right exchange
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().image().pixel(0, 0), page.image().pixel(9, 0));
    EXPECT_EQ(sizeText(w), QStringLiteral("10 x 6"));
    Q_UNUSED(shown);
}

TEST_F(Documents, CropWithoutSelectionAnsweredNoAndYes)
{
    const TDibGraphic page = pattern(40, 30);
    DocumentWindow *w = open(page);
    // Clicked directly, without waiting for a result: the message box has already been recorded
    // when the click returns.
    button(w, "PB_CROP")->click();
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Massicotage impossible !"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Aucune zone du document n'est sélectionnée."));

    prompts.clear();
    const QRect sel(5, 4, 20, 10);
    w->IMG_DOCUMENT()->setSelection(sel);
    // Answers are queued before the command, because the question is asked and answered while the
    // click is still being handled.
    prompts.no();
    button(w, "PB_CROP")->click();
    // The question and the notice that the crop was cancelled are both recorded, in that order.
    ASSERT_EQ(prompts.tasks().size(), 2);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Massicoter le document ?"));
    EXPECT_EQ(prompts.tasks()[0].content,
        QStringLiteral("Si vous choisissez Oui, ce document va être découpé selon votre "
                       "sélection.\nVoulez-vous continuer ?"));
    EXPECT_EQ(prompts.tasks()[0].defaultButton, TxxButton::No);
    EXPECT_EQ(prompts.tasks()[1].instruction, QStringLiteral("Massicotage annulé !"));
    EXPECT_EQ(prompts.tasks()[1].content, QStringLiteral("Le document n'a pas été modifié."));
    EXPECT_EQ(w->IMG_DOCUMENT()->selection(), sel);
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().image(), page.image());
    EXPECT_FALSE(workspace.busy());

    prompts.clear();
    prompts.yes();
    // The result is checked straight after the trigger, with no wait in between. This test
    // therefore relies on a crop being complete when its command returns. The 20 x 10 result is
    // the size of the selection, and the work image keeps the full 40 pixel width.
    item(w, "PMNU_MASSICOTER")->trigger();
    EXPECT_EQ(sizeText(w), QStringLiteral("20 x 10"));
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().image(), page.image().copy(sel));
    EXPECT_FALSE(w->IMG_DOCUMENT()->hasSelection());
    EXPECT_EQ(w->document()->editBuffer().Width(), 40);
    EXPECT_FALSE(workspace.busy());
}

TEST_F(Documents, ASecondEditWhileOneRunsIsRefusedAndTheWindowStaysOpen)
{
    const TDibGraphic page = pattern(50, 40);
    DocumentWindow *w = open(page);
    DocumentWindow *other = open(pattern(20, 20), QStringLiteral("Autre"));
    // These flags are shared between the test and the thread that runs the transform, hence
    // atomic. The transform refers to them, so they must outlive it; the final wait for the result
    // sees to that.
    std::atomic<bool> release { false };
    std::atomic<bool> started { false };
    TEditTransform slow = [&](const TDibGraphic &src, TDibGraphic &dst, const TImageProgress &progress) -> Outcome {
        progress(0);
        started = true;
        // Blocks while the value is still false. The worker stays here, with no polling, until the
        // test stores true and notifies.
        release.wait(false);
        progress(50);
        dst = src;
        return {};
    };
    std::optional<TxxResult> result;
    // The command returns at once, the work running in the background.
    EXPECT_EQ(ApplyImageTransform(w, slow, [&](TxxResult r) { result = r; }), xxresOK);
    EXPECT_TRUE(workspace.busy());
    // The window still answers, refuses a second edit and a close.
    EXPECT_TRUE(QTest::qWaitFor([&] { return started.load() && w->progressShown(); }, 30000))
        << "the progress shows in the window that runs the edit";
    EXPECT_FALSE(other->progressShown());
    EXPECT_TRUE(w->cancelButton()->isVisible());
    EXPECT_FALSE(other->cancelButton()->isVisible());
    // The refusal concerns the workspace as a whole, not the busy window alone: the edit is asked
    // of the other window. It ends in xxresKO and shows the one message box checked below.
    EXPECT_EQ(click(other, "PB_MIRORLEFT"), xxresKO);
    // Both ways of closing are refused. Since a single box is recorded in the whole test, these
    // refusals ask and show nothing.
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(DocumentWorkspace::CloseDocumentWindow(w));
    release = true;
    // Needed after the store: a thread blocked in wait() is woken by a notification, not by the
    // new value alone.
    release.notify_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
    EXPECT_EQ(*result, xxresOK);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Traitement en cours !"));
    EXPECT_EQ(prompts.tasks()[0].content,
        QStringLiteral("Un traitement est déjà en cours. Veuillez patienter avant d'en lancer un nouveau."));
    EXPECT_EQ(other->IMG_DOCUMENT()->graphic().image(), pattern(20, 20).image()) << "the refused edit changed nothing";
    EXPECT_TRUE(workspace.OpenDocuments().contains(w)) << "closing was refused while the edit ran";
    EXPECT_FALSE(workspace.busy());
    EXPECT_FALSE(w->progressShown());
    EXPECT_FALSE(w->cancelButton()->isVisible());
}

// An error outcome and an exception thrown in the transform must look the same to the user: one
// box whose detail is the message, an unchanged page, and a workspace that accepts edits again.
TEST_F(Documents, AFailingTransformShowsTheErrorBoxAndLeavesThePage)
{
    const TDibGraphic page = pattern(8, 8);
    DocumentWindow *w = open(page);
    const struct {
        const char *name;
        TEditTransform transform;
        const char *detail;
    } cases[] = {
        { "error",
            [](const TDibGraphic &, TDibGraphic &, const TImageProgress &) -> Outcome {
                return fail(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante"));
            },
            "mémoire insuffisante" },
        { "exception",
            [](const TDibGraphic &, TDibGraphic &, const TImageProgress &) -> Outcome {
                throw std::runtime_error("allocation refusée");
            },
            "allocation refusée" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        // ApplyImageTransform reports to its callback, while edit() waits for the window's signal.
        // The callback emits that signal by hand to join the two.
        EXPECT_EQ(
            edit(w, [&] { ApplyImageTransform(w, c.transform, [w](TxxResult r) { Q_EMIT w->editFinished(r); }); }),
            xxresERROR);
        ASSERT_EQ(prompts.tasks().size(), 1);
        EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Erreur durant le traitement !"));
        EXPECT_EQ(prompts.tasks()[0].detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(w->IMG_DOCUMENT()->graphic().image(), page.image());
        EXPECT_FALSE(workspace.busy());
    }

    // Not done, without an error: no box, the page as it was.
    prompts.clear();
    const TEditTransform refused = [](const TDibGraphic &, TDibGraphic &, const TImageProgress &) -> Outcome {
        // The failure kind decides the outcome. Refused gives xxresKO without a box, where the
        // cases above give xxresERROR with one.
        return fail(FailureKind::Refused, QStringLiteral("rien à faire"));
    };
    EXPECT_EQ(
        edit(w, [&] { ApplyImageTransform(w, refused, [w](TxxResult r) { Q_EMIT w->editFinished(r); }); }), xxresKO);
    EXPECT_TRUE(prompts.tasks().isEmpty());
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().image(), page.image());
    EXPECT_FALSE(workspace.busy());
}

// A real rotation held at its first progress point past 0 % until a stop is asked, so that the
// stop always lands half-way through the work.
struct HeldRotation {
    // Set by the working thread and read by the test, so it is atomic. It also records that the
    // hold was used, so a second rotation needs a new object.
    std::atomic<bool> reached { false };
    TEditTransform transform()
    {
        // Captures this, so the object must outlive the edit. The rotation itself is the real one
        // for 90 degrees; only its progress callback is wrapped.
        return [this](const TDibGraphic &src, TDibGraphic &dst, const TImageProgress &progress) {
            const TImageProgress held = [this, &progress](int percent) {
                // exchange(true) returns the old value, so the first point strictly between 0 and
                // 100 is held and the later ones pass straight through. A page whose rotation
                // reported no such point would never set the flag, which is why the tests use a
                // 1200 x 700 page.
                if (percent > 0 && percent < 100 && !reached.exchange(true)) {
                    QElapsedTimer t;
                    t.start();
                    // The progress callback returns false once a stop is asked. Calling it again
                    // and again notices the stop, and the 20 second limit keeps a missing stop
                    // from hanging the run.
                    while (progress(percent) && t.elapsed() < 20000)
                        QThread::msleep(1);
                }
                // Asks once more after the hold, so the rotation receives the false itself and
                // ends through its own cancel path.
                return progress(percent);
            };
            return RotateTransform(90)(src, dst, held);
        };
    }
};

TEST_F(Documents, ALongEditCancelledLeavesThePageUnchanged)
{
    const TDibGraphic page = pattern(1200, 700);
    const struct {
        const char *how;
        std::function<void(DocumentWindow *)> cancel;
    } ways[] = {
        { "Annuler", [](DocumentWindow *w) { QTest::mouseClick(w->cancelButton(), Qt::LeftButton); } },
        { "Escape", [](DocumentWindow *w) { QTest::keyClick(w->IMG_DOCUMENT(), Qt::Key_Escape); } },
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        DocumentWindow *w = open(page);
        // The window of the previous pass is still open, so the new one is activated and its view
        // focused. The Escape key must reach the window that runs the edit.
        area->setActiveSubWindow(w);
        w->IMG_DOCUMENT()->setFocus();
        ASSERT_EQ(sizeText(w), QStringLiteral("1200 x 700"));
        HeldRotation rotation;
        std::optional<TxxResult> result;
        ApplyImageTransform(w, rotation.transform(), [&](TxxResult r) { result = r; });
        // Cancelling before this point could stop the edit before any work was done, and the test
        // would no longer show that a half-finished result is thrown away.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rotation.reached.load(); }, 5000));
        EXPECT_TRUE(w->cancelButton()->isVisible());
        EXPECT_EQ(w->cancelButton()->text(), QStringLiteral("Annuler"));
        way.cancel(w);
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        // A cancelled edit ends in xxresKO, like a refused one. The status message is what tells
        // the user the difference.
        EXPECT_EQ(*result, xxresKO);
        EXPECT_EQ(w->IMG_DOCUMENT()->graphic().image(), page.image());
        EXPECT_EQ(sizeText(w), QStringLiteral("1200 x 700"));
        EXPECT_EQ(w->document()->width(), 1200);
        EXPECT_EQ(w->statusPanel(0)->text(), QStringLiteral("Traitement annulé."));
        EXPECT_TRUE(prompts.tasks().isEmpty()) << "a cancel is no error";
        EXPECT_FALSE(workspace.busy());
        EXPECT_FALSE(w->progressShown());
        EXPECT_FALSE(w->cancelButton()->isVisible());
        EXPECT_FALSE(w->editRunning());
    }
}

TEST_F(Documents, ClosingTheProgramStopsTheRunningEditThenClosesNormally)
{
    const TDibGraphic page = pattern(1200, 700);
    DocumentWindow *w = open(page);
    // Marked as saved, so the unsaved-page question cannot be the reason for a refused close, and
    // the final close goes through without an answer.
    DocumentWorkspace::MarkDocumentSaved(w->document());
    HeldRotation rotation;
    QList<TxxResult> results;
    ApplyImageTransform(w, rotation.transform(), [&](TxxResult r) { results << r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return rotation.reached.load(); }, 5000));
    EXPECT_FALSE(w->close());

    // What the main window does for each document when the program closes.
    w->cancelWorkAndWait();
    // Checked with no wait in between. The call must deliver the result itself before it returns,
    // because a program that is closing may not run the event loop again.
    EXPECT_EQ(results, QList<TxxResult> { xxresKO }) << "the edit has ended when the call returns";
    EXPECT_FALSE(w->editRunning());
    EXPECT_FALSE(workspace.busy());
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().image(), page.image());
    // The window is deleted some time after close() returns. The guarded pointer becomes null at
    // that moment, which a plain pointer could not show.
    QPointer<DocumentWindow> guard = w;
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    QCoreApplication::processEvents();
    // Still one result after the pending events have run, so the end of the edit is not reported
    // twice.
    EXPECT_EQ(results.size(), 1);
    EXPECT_TRUE(prompts.tasks().isEmpty());

    // A window destroyed outright with its edit running stops it and drops its result.
    DocumentWindow *gone = open(page);
    HeldRotation second;
    results.clear();
    ApplyImageTransform(gone, second.transform(), [&](TxxResult r) { results << r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.reached.load(); }, 5000));
    // The transform uses the local rotation object, so the destructor has to stop the work before
    // it returns. The callback must stay silent too: the events run next would show a late result.
    delete gone;
    QCoreApplication::processEvents();
    EXPECT_TRUE(results.isEmpty());
    EXPECT_FALSE(workspace.busy());
}

TEST_F(Documents, AutomaticResizeRoundsUpAndIsHiddenWhenOff)
{
    // With the setting at 2 the page is halved. 801 / 2 is 400.5 and 601 / 2 is 300.5, so the
    // expected 401 x 301 shows that both sides round up; odd sizes are needed to see it.
    makeSettings(2);
    DocumentWindow *w = open(pattern(801, 601));
    QToolButton *pb = button(w, "PB_PERSORESIZE");
    ASSERT_TRUE(pb->isVisible());
    EXPECT_EQ(click(w, "PB_PERSORESIZE"), xxresOK);
    EXPECT_EQ(w->document()->width(), 401);
    EXPECT_EQ(w->document()->height(), 301);
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().Width(), 401);
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().Height(), 301);
    EXPECT_EQ(sizeText(w), QStringLiteral("401 x 301"));

    makeSettings(0);
    DocumentWindow *off = open(pattern(10, 10));
    EXPECT_FALSE(button(off, "PB_PERSORESIZE")->isVisible());
}

TEST_F(Documents, ResizeThroughTheDialog)
{
    DocumentWindow *w = open(pattern(200, 100));
    prompts.yes();
    // Queued before the click, because the dialog runs its own event loop and the click does not
    // return until it closes. The timer fires inside that loop, where the dialog is the active
    // modal widget.
    QTimer::singleShot(0, [] {
        QWidget *d = QApplication::activeModalWidget();
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->objectName(), QStringLiteral("XXXXDRSZ"));
        // Only the width is set. The height follows the ratio of the page: 200 x 100 with a width
        // of 50 gives 25.
        d->findChild<QDoubleSpinBox *>(QStringLiteral("EF_WIDTH"))->setValue(50);
        d->findChild<QPushButton *>(QStringLiteral("PB_VALIDER"))->click();
    });
    EXPECT_EQ(click(w, "PB_RESIZE"), xxresOK);
    EXPECT_EQ(sizeText(w), QStringLiteral("50 x 25"));
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().Width(), 50);
    EXPECT_GT(w->zoomLevel(), 100) << "the modern skin fits without cap after a resize";
}

TEST_F(Documents, CloseQuestionForANeverExportedScan)
{
    // A page opened as a scan counts as unsaved from the start, so the question comes without any
    // edit. No is the default button and leaves the window open.
    DocumentWindow *w = open(pattern(10, 10));
    prompts.no();
    EXPECT_FALSE(DocumentWorkspace::CloseDocumentWindow(w));
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Abandonner le document ?"));
    EXPECT_EQ(prompts.tasks()[0].content,
        QStringLiteral("Ce document n'a pas été enregistré.\nSi vous choisissez Oui, la fiche sera fermée et le "
                       "document sera perdu.\nVoulez-vous continuer ?"));
    EXPECT_EQ(prompts.tasks()[0].defaultButton, TxxButton::No);
    EXPECT_TRUE(workspace.OpenDocuments().contains(w));

    prompts.yes();
    QPointer<DocumentWindow> guard = w;
    EXPECT_TRUE(w->close());
    // Waits for the deletion, so that the closed window plays no part in the checks that follow.
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }));

    // An exported scan and an imported file close without a question.
    prompts.clear();
    DocumentWindow *saved = open(pattern(10, 10));
    DocumentWorkspace::MarkDocumentSaved(saved->document());
    EXPECT_TRUE(DocumentWorkspace::CloseDocumentWindow(saved));
    // The pixels are passed in along with the path, and the test creates no file there. The tab
    // shows the short name and the caption the full path.
    DocumentWindow *file = workspace.CreateDocumentWindow(pattern(10, 10), QStringLiteral("/tmp/a.png"),
        QStringLiteral("a.png"), QStringLiteral("/tmp/a.png"), false, false, false, true);
    EXPECT_EQ(file->document()->tabText(), QStringLiteral("a.png"));
    EXPECT_EQ(file->document()->caption(), QStringLiteral("/tmp/a.png"));
    EXPECT_TRUE(file->close());
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

TEST_F(Documents, EnumerationPutsTheLastActivatedFirst)
{
    DocumentWindow *a = open(pattern(10, 10), QStringLiteral("A"));
    DocumentWindow *b = open(pattern(10, 10), QStringLiteral("B"));
    area->setActiveSubWindow(a);
    // This matches the order of opening too. The reversed list after the second activation is what
    // proves that activation decides the order.
    EXPECT_EQ(workspace.OpenDocuments(), (QList<DocumentWindow *> { a, b }));
    a->IMG_DOCUMENT()->setSelection(QRect(1, 1, 5, 5));
    area->setActiveSubWindow(b);
    EXPECT_EQ(workspace.OpenDocuments(), (QList<DocumentWindow *> { b, a }));
    // The last activated window is also the one that progress is aimed at.
    EXPECT_EQ(workspace.progressTarget(), b);
    EXPECT_FALSE(a->IMG_DOCUMENT()->hasSelection()) << "a window left behind drops its selection";
    // A window left behind stops taking mouse selections, and gets the rubber band back when it is
    // activated again.
    EXPECT_EQ(a->IMG_DOCUMENT()->mouseMode(), ImageView::MouseMode::None);
    area->setActiveSubWindow(a);
    EXPECT_EQ(a->IMG_DOCUMENT()->mouseMode(), ImageView::MouseMode::RubberBand);
}

TEST_F(Documents, SkinsToolbarCaptionsAndExportMenu)
{
    // The skin, the default export format and the balloon delay are all read off windows opened
    // after the settings change. The two windows therefore differ although they share one
    // workspace.
    makeSettings(0, true, QStringLiteral(".JPG"));
    DocumentWindow *xp = open(pattern(10, 10));
    EXPECT_NE(qobject_cast<ClassicDocumentWindow *>(xp), nullptr);
    EXPECT_NE(xp->findChild<QWidget *>(QStringLiteral("TB_IMGMAIN")), nullptr);
    EXPECT_EQ(xp->balloonHint()->delay(), 5000);
    QAction *jpg = item(xp, "PMNU_EXPORT_JPG");
    EXPECT_EQ(jpg->text(), QStringLiteral("Images JPEG (*.JPG)"));
    EXPECT_EQ(xp->exportMenu()->defaultAction(), jpg);
    EXPECT_EQ(item(xp, "PMNU_EXPORT_TIF")->text(), QStringLiteral("Images TIF (*.TIF)"));

    makeSettings(0, false, QString());
    DocumentWindow *w8 = open(pattern(10, 10));
    EXPECT_NE(qobject_cast<ModernDocumentWindow *>(w8), nullptr);
    EXPECT_NE(w8->findChild<QWidget *>(QStringLiteral("OBJ_TBPAGER")), nullptr);
    EXPECT_EQ(w8->balloonHint()->delay(), 7500);
    EXPECT_EQ(w8->exportMenu()->defaultAction(), nullptr) << "no default item without a default format";

    // Toolbar order and separators.
    QStringList order;
    // Turns the toolbar into one string, with a bar for each separator and the _ACTION suffix
    // removed. A moved, missing or added item then shows up in a single comparison.
    for (QAction *a : w8->toolBar()->actions())
        order << (a->isSeparator() ? QStringLiteral("|") : a->objectName().remove(QStringLiteral("_ACTION")));
    EXPECT_EQ(order.join(QLatin1Char(' ')),
        QStringLiteral(
            "PB_SAVE | PB_SENDMAIL PB_PRINT | PB_ZOOMLESS PB_ZOOMMORE PB_AUTOADJUST | PB_FLIPRIGHT "
            "PB_FLIPLEFT PB_MIRORLEFT PB_MIRORDOWN | PB_UNDO PB_REDO | PB_CROP PB_STRAIGHTEN PB_FREEROTATION "
            "PB_TRIMBORDERS | PB_OCR | PB_RESIZE PB_PERSORESIZE"));
    EXPECT_TRUE(button(w8, "PB_UNDO")->toolTip().startsWith(QStringLiteral("<b>Annuler</b>")));
    EXPECT_TRUE(button(w8, "PB_REDO")->toolTip().startsWith(QStringLiteral("<b>Rétablir</b>")));
    EXPECT_EQ(button(w8, "PB_CROP")->text(), QStringLiteral("Massicoter le document"));
    EXPECT_TRUE(button(w8, "PB_RESIZE")->toolTip().contains(QStringLiteral("<b>Redimensionner le document</b>")));
}

TEST_F(Documents, MenuItemsFollowTheDocument)
{
    int opened = 0;
    // The commands are filled in before the windows open. With them present, an item that is
    // disabled below is disabled because of the document and not for want of a command.
    workspace.commands().saveDefault = [](DocumentWindow *) {};
    workspace.commands().open = [&](DocumentWindow *) { ++opened; };
    workspace.commands().print = [](DocumentWindow *) {};
    DocumentWindow *scan = open(pattern(10, 10));
    scan->updateMenuState();
    EXPECT_TRUE(item(scan, "PMNU_SAVE")->isEnabled());
    EXPECT_FALSE(item(scan, "PMNU_OPEN")->isEnabled());
    // The scan has no file behind it, so it can be saved but neither opened nor printed from the
    // menu. The window created with a path shows the opposite.
    EXPECT_FALSE(item(scan, "PMNU_PRINT")->isEnabled());

    DocumentWindow *file = workspace.CreateDocumentWindow(pattern(10, 10), QStringLiteral("/tmp/b.jpg"),
        QStringLiteral("b.jpg"), QStringLiteral("/tmp/b.jpg"), false, false, false, true);
    file->updateMenuState();
    EXPECT_FALSE(item(file, "PMNU_SAVE")->isEnabled());
    EXPECT_TRUE(item(file, "PMNU_OPEN")->isEnabled());
    EXPECT_TRUE(item(file, "PMNU_PRINT")->isEnabled());
    item(file, "PMNU_OPEN")->trigger();
    EXPECT_EQ(opened, 1);
}

TEST_F(Documents, PrintModeHidesTheToolbarAndClosesAfterPrinting)
{
    bool toolbarHidden = false;
    bool tabHidden = false;
    QString status;
    // The state is sampled inside the callback, while the window is printing. It closes itself
    // afterwards, so there would be nothing left to look at.
    workspace.commands().printDocument = [&](DocumentWindow *w) {
        toolbarHidden = !w->toolBar()->isVisible();
        tabHidden = !w->propertiesTab()->isVisible();
        status = w->statusPanel(0)->text();
        return xxresKO; // the printer set-up was cancelled
    };
    // The result of the print command is passed on unchanged, and the window closes even though
    // the printing was cancelled.
    EXPECT_EQ(workspace.PrintBitmapDocument(pattern(10, 10)), xxresKO);
    EXPECT_TRUE(toolbarHidden);
    EXPECT_TRUE(tabHidden);
    EXPECT_EQ(status, QStringLiteral("Ce document sera fermé dès l'impression terminée"));
    EXPECT_TRUE(waitUntil([this] { return workspace.OpenDocuments().isEmpty(); }));
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

TEST_F(Documents, SaveHintBalloonOfTheModernSkin)
{
    makeSettings();
    DocumentWindow *w = nullptr;
    // The flag after the page is true here, unlike in open(), and the balloon appears. With the
    // last flag false, as for the later page below, it does not.
    ASSERT_EQ(workspace.OpenBitmapDocument(QStringLiteral("A"), pattern(10, 10), true, false, true, &w), xxresOK);
    // The spy can be attached after the opening because the balloon comes with a delay, once the
    // event loop runs.
    QSignalSpy shown(w->balloonHint(), &BalloonHint::balloonShown);
    ASSERT_TRUE(shown.wait(30000));
    BalloonWidget *b = w->balloonHint()->visibleBalloon();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->title(), QStringLiteral("Cliquez pour sauvegarder !"));
    EXPECT_EQ(b->text(), QStringLiteral("Cliquez pour sauvegarder votre document... Vellumio va vous guider !"));
    EXPECT_EQ(w->balloonHint()->balloonControl(), button(w, "PB_SAVE"));
    button(w, "PB_ZOOMMORE")->click();
    EXPECT_EQ(w->balloonHint()->visibleBalloon(), nullptr) << "commands hide the balloon";

    // Later pages of one acquisition show no balloon.
    DocumentWindow *later = nullptr;
    ASSERT_EQ(workspace.OpenBitmapDocument(QStringLiteral("B"), pattern(10, 10), true, false, false, &later), xxresOK);
    QSignalSpy none(later->balloonHint(), &BalloonHint::balloonShown);
    // The timer stopping is not yet proof that nothing is shown, because it could start a delayed
    // show. Hence the further wait before the count is read.
    EXPECT_TRUE(waitUntil([&] { return !later->saveHintTimer()->isActive(); }));
    testenv::runPast(300); // past the delayed show it would have started
    EXPECT_EQ(none.count(), 0);
}

// A feeder batch: the first page asks for the save balloon, the later pages open over it. The
// first page's button is out of sight behind them: no balloon points into the page shown.
TEST_F(Documents, SaveHintOfAPageBehindLaterPagesIsNotShown)
{
    makeSettings();
    DocumentWindow *first = nullptr;
    ASSERT_EQ(workspace.OpenBitmapDocument(QStringLiteral("A"), pattern(10, 10), true, false, true, &first), xxresOK);
    QSignalSpy shown(first->balloonHint(), &BalloonHint::balloonShown);
    for (const char *title : { "B", "C" }) {
        DocumentWindow *later = nullptr;
        ASSERT_EQ(workspace.OpenBitmapDocument(QString::fromLatin1(title), pattern(10, 10), true, false, false, &later),
            xxresOK);
    }
    // The situation under test: another page must be in front of the first one, otherwise the
    // missing balloon would prove nothing.
    ASSERT_NE(area->activeSubWindow(), first);
    EXPECT_TRUE(waitUntil([&] { return !first->saveHintTimer()->isActive(); }));
    testenv::runPast(300); // past the delayed show it would have started
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(first->balloonHint()->visibleBalloon(), nullptr);
}

TEST(ImageFormats, RegisterKeepsWritersAlreadyThereAndAddsTheOthers)
{
    int calls = 0;
    // The registry is shared by the whole program. This writer refers to a local counter, so it
    // must be removed again before the test returns.
    ImageWriterRegistry::registerWriter(
        QStringLiteral("PNG"), [&](const TDibGraphic &, QIODevice &, const TImageProgress &) -> Outcome {
            ++calls;
            return Done {};
        });
    // Removing BMP first makes sure that the registration below has something to add, even when an
    // earlier test has already registered the formats.
    ImageWriterRegistry::unregisterWriter(QStringLiteral("BMP"));
    RegisterImageFormats();
    for (const char *ext : { "BMP", "JPG", "JPEG", "PNG", "PDF", "TIF" })
        EXPECT_TRUE(ImageWriterRegistry::isRegistered(QString::fromLatin1(ext))) << ext;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    (void)ImageWriterRegistry::writerFor(QStringLiteral("PNG"))(TDibGraphic(2, 2, ifTrueColor), buffer, {});
    EXPECT_EQ(calls, 1) << "an extension already registered keeps its writer";
    // Drops the counting writer and registers again, so that later tests in the same run find a
    // PNG writer that does not use the dead counter.
    ImageWriterRegistry::unregisterWriter(QStringLiteral("PNG"));
    RegisterImageFormats();
}

namespace {

// The texts of the properties panel, row by row.
QStringList propertyTexts(DocumentWindow *w)
{
    QStringList texts;
    // Relies on findChildren giving the labels in the same order each time, as the lists are
    // compared item by item.
    for (QLabel *l : w->propertiesPanel()->findChildren<QLabel *>())
        texts << l->text();
    return texts;
}

// What undo must give back exactly: pixels, format, resolution, the size fields and texts.
struct PageState {
    // A QImage shares its data and copies it on write, so the snapshot costs little and keeps its
    // pixels when the page is later replaced.
    QImage pixels;
    TImageFormat format;
    quint16 xdpi;
    quint16 ydpi;
    int width;
    int height;
    QString size;
    QStringList properties;

    explicit PageState(DocumentWindow *w)
        : pixels(w->IMG_DOCUMENT()->graphic().image())
        , format(w->IMG_DOCUMENT()->graphic().ImageFormat())
        , xdpi(w->IMG_DOCUMENT()->graphic().XDotsPerInch())
        , ydpi(w->IMG_DOCUMENT()->graphic().YDotsPerInch())
        , width(w->document()->width())
        , height(w->document()->height())
        , size(w->statusPanel(3)->text())
        , properties(propertyTexts(w))
    {
    }
    void expectShownBy(DocumentWindow *w, const char *what) const
    {
        // Takes a second snapshot from the window and compares field by field, so a failure names
        // the part that was not restored. The text passed in tells which step was being checked.
        const PageState now(w);
        EXPECT_TRUE(now.pixels == pixels) << what << ": pixels differ";
        EXPECT_EQ(now.format, format) << what;
        EXPECT_EQ(now.xdpi, xdpi) << what;
        EXPECT_EQ(now.ydpi, ydpi) << what;
        EXPECT_EQ(now.width, width) << what;
        EXPECT_EQ(now.height, height) << what;
        EXPECT_EQ(now.size, size) << what;
        EXPECT_EQ(now.properties, properties) << what;
    }
};

} // namespace

TEST_F(Documents, EveryEditIsUndoneToTheSamePageAndRedoneToTheEditedOne)
{
    // The automatic resize button is hidden when its setting is 0, and the table below uses that
    // button.
    makeSettings(2);
    // Above the size kept uncompressed, so that the compressed history is the one checked.
    TDibGraphic page = pattern(700, 520);
    // The two resolutions differ, so a quarter turn whose undo mixed up the horizontal and
    // vertical values would be caught.
    page.setDotsPerInch(300, 150);
    const struct {
        const char *command;
        bool button;
    } cases[] = {
        { "PB_FLIPRIGHT", true },
        { "PB_FLIPLEFT", true },
        { "PB_MIRORLEFT", true },
        { "PB_MIRORDOWN", true },
        { "PMNU_BRIGHTNESS_LESS", false },
        { "PMNU_BRIGHTNESS_MORE", false },
        { "PMNU_CONTRAST_LESS", false },
        { "PMNU_CONTRAST_MORE", false },
        { "PMNU_DESPECKLE", false },
        { "PMNU_EMBOSS_DARK", false },
        { "PMNU_EMBOSS_LIGHT", false },
        { "PMNU_SHARPEN_LESS", false },
        { "PMNU_SHARPEN_MORE", false },
        { "PMNU_SMOOTH", false },
        { "PMNU_NEGATIVE", false },
        { "PMNU_GREY", false },
        { "PB_PERSORESIZE", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        DocumentWindow *w = open(page);
        // Slides the properties out before the first snapshot, so that the panel texts are
        // compared in the same state each time.
        w->slidePropertiesOut(true);
        const PageState original(w);
        EXPECT_FALSE(button(w, "PB_UNDO")->isEnabled());
        EXPECT_FALSE(item(w, "PMNU_UNDO")->isEnabled());
        QSignalSpy changed(w->document(), &Document::pageChanged);

        ASSERT_EQ(c.button ? click(w, c.command) : trigger(w, c.command), xxresOK);
        const PageState edited(w);
        // One signal for each step that changes the page: the edit makes it 1, the undo 2 and the
        // redo 3. A higher count would mean that a step reports its change twice.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(button(w, "PB_UNDO")->isEnabled());
        EXPECT_TRUE(item(w, "PMNU_UNDO")->isEnabled());
        EXPECT_FALSE(button(w, "PB_REDO")->isEnabled());

        ASSERT_EQ(click(w, "PB_UNDO"), xxresOK);
        original.expectShownBy(w, "undo");
        EXPECT_EQ(changed.count(), 2);
        EXPECT_FALSE(button(w, "PB_UNDO")->isEnabled());
        EXPECT_TRUE(button(w, "PB_REDO")->isEnabled());
        EXPECT_TRUE(item(w, "PMNU_REDO")->isEnabled());

        ASSERT_EQ(trigger(w, "PMNU_REDO"), xxresOK);
        edited.expectShownBy(w, "redo");
        EXPECT_EQ(changed.count(), 3);
        EXPECT_FALSE(button(w, "PB_REDO")->isEnabled());

        // Undone again, then a new edit: the redo list is gone.
        ASSERT_EQ(trigger(w, "PMNU_UNDO"), xxresOK);
        original.expectShownBy(w, "second undo");
        ASSERT_EQ(click(w, "PB_MIRORLEFT"), xxresOK);
        EXPECT_FALSE(button(w, "PB_REDO")->isEnabled());
        // The mirror replaces the undone edit, so the history has one step and not two.
        EXPECT_EQ(w->document()->history().undoCount(), 1);
        EXPECT_TRUE(prompts.tasks().isEmpty());
        // The page is modified at this point, so closing it would otherwise ask a question that
        // has no queued answer.
        w->setCloseConfirmed(true);
        w->close();
    }
}

TEST_F(Documents, ACropUndoneGivesBackTheFullPage)
{
    const TDibGraphic page = pattern(1300, 900);
    DocumentWindow *w = open(page);
    const PageState original(w);
    w->IMG_DOCUMENT()->setSelection(QRect(100, 50, 300, 200));
    prompts.yes();
    ASSERT_EQ(trigger(w, "PMNU_MASSICOTER"), xxresOK);
    const PageState cropped(w);
    EXPECT_EQ(sizeText(w), QStringLiteral("300 x 200"));

    ASSERT_EQ(click(w, "PB_UNDO"), xxresOK);
    original.expectShownBy(w, "undo");
    // The selection was given in coordinates of the full page. It is gone after the crop and the
    // undo does not bring it back.
    EXPECT_FALSE(w->IMG_DOCUMENT()->hasSelection());
    ASSERT_EQ(click(w, "PB_REDO"), xxresOK);
    cropped.expectShownBy(w, "redo");
}

TEST_F(Documents, TheKeysUndoAndRedo)
{
    const TDibGraphic page = pattern(60, 40);
    DocumentWindow *w = open(page);
    area->setActiveSubWindow(w);
    // The keys are sent to the view, which needs the focus in the active window for the shortcuts
    // of its actions to apply.
    w->IMG_DOCUMENT()->setFocus();
    ASSERT_EQ(click(w, "PB_FLIPRIGHT"), xxresOK);
    const QImage rotated = w->IMG_DOCUMENT()->graphic().image();
    EXPECT_EQ(item(w, "PMNU_UNDO")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(item(w, "PMNU_REDO")->shortcuts().size(), 2);

    // Runs the key press through edit(), so each call returns the final result of the undo or redo
    // it started.
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m) {
        return edit(w, [&] { QTest::keyClick(w->IMG_DOCUMENT(), k, m); });
    };
    ASSERT_EQ(key(Qt::Key_Z, Qt::ControlModifier), xxresOK);
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().image(), page.image());
    ASSERT_EQ(key(Qt::Key_Y, Qt::ControlModifier), xxresOK);
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().image(), rotated);
    ASSERT_EQ(key(Qt::Key_Z, Qt::ControlModifier), xxresOK);
    // The second shortcut for redo. The undo just before it puts a step back on the redo list, so
    // both shortcuts are tried on the same step.
    ASSERT_EQ(key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier), xxresOK);
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().image(), rotated);
    // A redo with an empty list still reports an end, as xxresKO. Without that signal the helper
    // would time out and return xxresERROR.
    EXPECT_EQ(key(Qt::Key_Y, Qt::ControlModifier), xxresKO) << "nothing left to redo";
}

TEST_F(Documents, TheHistoryKeepsTheLastTenSteps)
{
    DocumentWindow *w = open(pattern(80, 60));
    // Eleven edits are made in all, this one and ten more. The history keeps ten, so ten undos
    // lead back to the page after the first edit and not to the page as opened.
    ASSERT_EQ(trigger(w, "PMNU_BRIGHTNESS_MORE"), xxresOK);
    const QImage afterFirst = w->IMG_DOCUMENT()->graphic().image();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(trigger(w, "PMNU_BRIGHTNESS_MORE"), xxresOK);
    EXPECT_EQ(w->document()->history().undoCount(), 10);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(click(w, "PB_UNDO"), xxresOK);
    EXPECT_FALSE(button(w, "PB_UNDO")->isEnabled());
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().image(), afterFirst) << "the first step was dropped";
}

TEST_F(Documents, ACancelledEditLeavesTheHistoryAndUndoWaitsForTheEdit)
{
    const TDibGraphic page = pattern(1200, 700);
    DocumentWindow *w = open(page);
    ASSERT_EQ(click(w, "PB_MIRORLEFT"), xxresOK);
    const QImage mirrored = w->IMG_DOCUMENT()->graphic().image();
    // Attached after the mirror, so a count of 0 later means that neither the refused undo nor the
    // cancelled rotation changed the page.
    QSignalSpy changed(w->document(), &Document::pageChanged);

    HeldRotation rotation;
    std::optional<TxxResult> result;
    ApplyImageTransform(w, rotation.transform(), [&](TxxResult r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return rotation.reached.load(); }, 5000));
    EXPECT_FALSE(button(w, "PB_UNDO")->isEnabled()) << "no undo while an edit runs";
    EXPECT_FALSE(w->canUndo());
    std::optional<TxxResult> undone;
    const auto c = QObject::connect(w, &DocumentWindow::editFinished, [&](TxxResult r) { undone = r; });
    // The refusal is emitted during the call itself, so the connection can be removed straight
    // after. It must be, or the end of a later edit would overwrite the value.
    w->undo();
    QObject::disconnect(c);
    EXPECT_EQ(undone, xxresKO);
    // Only asks for the stop and does not wait for it, unlike cancelWorkAndWait(). The result is
    // awaited next.
    w->cancelWork();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_EQ(*result, xxresKO);
    EXPECT_EQ(w->document()->history().undoCount(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(button(w, "PB_UNDO")->isEnabled());
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().image(), mirrored);
    // The step made before the cancelled edit must still work, which shows that the history was
    // left usable and not merely of the right length.
    ASSERT_EQ(click(w, "PB_UNDO"), xxresOK);
    EXPECT_EQ(w->IMG_DOCUMENT()->graphic().image(), page.image());
}

TEST_F(Documents, ClosingAfterAnEditAsksWhateverTheOrigin)
{
    QTemporaryDir dir;
    // An imported file, a scan exported once, a scan never exported.
    DocumentWindow *file = workspace.CreateDocumentWindow(pattern(40, 30), QStringLiteral("/tmp/a.png"),
        QStringLiteral("a.png"), QStringLiteral("/tmp/a.png"), false, false, false, true);
    DocumentWindow *exported = open(pattern(40, 30), QStringLiteral("Exporté"));
    DocumentWindow *scanned = open(pattern(40, 30), QStringLiteral("Numérisé"));
    EXPECT_FALSE(file->document()->isModified());
    EXPECT_TRUE(scanned->document()->isModified()) << "a page never written";
    EXPECT_TRUE(exported->document()->isModified());
    RegisterImageFormats();
    AddExportCommands(workspace.commands());
    QSignalSpy modified(exported->document(), &Document::modifiedChanged);
    // Queues the answer to the file dialog: a path in the temporary folder, which is removed when
    // the test ends.
    prompts.saveAs(dir.filePath(QStringLiteral("page.BMP")));
    std::optional<TxxResult> written;
    // Connected before the export starts, so that its end cannot be missed.
    QObject::connect(exported, &DocumentWindow::exportFinished, [&](TxxResult r) { written = r; });
    ExportDocumentAs(exported, OutputKind::Bmp);
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 10000));
    ASSERT_EQ(*written, xxresOK);
    EXPECT_FALSE(exported->document()->isModified());
    EXPECT_EQ(modified.count(), 1);
    EXPECT_FALSE(exported->isWindowModified());
    prompts.clear();

    for (DocumentWindow *w : { file, exported, scanned }) {
        SCOPED_TRACE(w->document()->tabText().toStdString());
        ASSERT_EQ(click(w, "PB_FLIPRIGHT"), xxresOK);
        EXPECT_TRUE(w->document()->isModified());
        EXPECT_TRUE(w->isWindowModified());
        // The tabs are taken to follow the order of subWindowList(), so the index in that list
        // also finds the tab.
        const int tab = area->subWindowList().indexOf(w);
        const auto *tabs = area->findChild<QTabBar *>();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->tabText(tab), w->document()->tabText() + QLatin1Char('*'));
        // Checked where the window has this label; a window without it passes on the tab text
        // alone.
        if (auto *caption = w->findChild<QLabel *>(QStringLiteral("OBJ_TBPAGER_CAPTION"))) {
            EXPECT_EQ(caption->text(), w->document()->caption() + QLatin1Char('*'));
        }

        prompts.no();
        EXPECT_FALSE(DocumentWorkspace::CloseDocumentWindow(w));
        ASSERT_EQ(prompts.tasks().size(), 1);
        EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Abandonner le document ?"));
        EXPECT_EQ(prompts.tasks()[0].content,
            QStringLiteral("Ce document n'a pas été enregistré.\nSi vous choisissez Oui, la fiche sera fermée et le "
                           "document sera perdu.\nVoulez-vous continuer ?"));
        prompts.clear();

        // Undone back to the state written or opened: no longer modified, except a page never
        // written.
        ASSERT_EQ(click(w, "PB_UNDO"), xxresOK);
        // The undo returns to the state the page had when written or opened, so the file and the
        // exported scan are clean again. The third page was never written, so no state of it
        // counts as saved.
        EXPECT_EQ(w->document()->isModified(), w == scanned);
        EXPECT_EQ(
            tabs->tabText(tab), w == scanned ? w->document()->tabText() + QLatin1Char('*') : w->document()->tabText());
    }
    // The spy watches the exported page alone: 1 from the export, 2 from the turn and 3 from the
    // undo.
    EXPECT_EQ(modified.count(), 3) << "modified by the edit, unmodified by the undo";

    prompts.no();
    EXPECT_FALSE(DocumentWorkspace::CloseDocumentWindow(scanned));
    EXPECT_EQ(prompts.tasks().size(), 1);
    prompts.clear();
    EXPECT_TRUE(DocumentWorkspace::CloseDocumentWindow(file));
    EXPECT_TRUE(DocumentWorkspace::CloseDocumentWindow(exported));
    EXPECT_TRUE(prompts.tasks().isEmpty());

    // The block save marks the state written as well.
    ASSERT_EQ(click(scanned, "PB_MIRORDOWN"), xxresOK);
    DocumentWorkspace::MarkDocumentSaved(scanned->document());
    EXPECT_FALSE(scanned->document()->isModified());
    EXPECT_TRUE(DocumentWorkspace::CloseDocumentWindow(scanned));
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

namespace {

// A crooked text page with the scanner's border round it, small enough to be quick.
TDibGraphic crookedScan()
{
    cleanuptest::PageSpec spec;
    spec.dpi = 75;
    spec.angle = 2.5;
    // Left and right borders add up to 38 pixels, and so do top and bottom. The trimming test
    // below depends on these sums.
    spec.border = QMargins(20, 16, 18, 22);
    spec.format = ifGray256;
    return cleanuptest::makePage(spec);
}

// Answers the free-rotation dialog with an angle in degrees, by OK or Cancel, once it shows.
void answerFreeRotation(double degrees, bool ok, QImage *firstPreview = nullptr, QImage *lastPreview = nullptr)
{
    // The timer fires after this function has returned, inside the event loop of the dialog, so
    // the arguments are captured by value. The images pointed to must still exist then; the
    // callers keep them as locals until the command has ended. Call this before the command that
    // opens the dialog.
    QTimer::singleShot(0, [=] {
        auto *d = qobject_cast<FreeRotationDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->objectName(), QStringLiteral("DLG_FREEROTATION"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Rotation libre"));
        // The first preview is taken before the angle is set and the last one after it, so the
        // caller can compare the two.
        if (firstPreview)
            *firstPreview = d->previewImage();
        d->findChild<QDoubleSpinBox *>(QStringLiteral("EF_ANGLE"))->setValue(degrees);
        if (lastPreview)
            *lastPreview = d->previewImage();
        d->findChild<QPushButton *>(ok ? QStringLiteral("PB_VALIDER") : QStringLiteral("PB_ANNULER"))->click();
    });
}

} // namespace

TEST_F(Documents, TheCleaningCommandsChangeThePageAndAreUndoneToTheSamePage)
{
    const TDibGraphic page = crookedScan();
    for (const char *command : { "PB_STRAIGHTEN", "PMNU_STRAIGHTEN", "PB_TRIMBORDERS", "PMNU_TRIMBORDERS" }) {
        SCOPED_TRACE(command);
        DocumentWindow *w = open(page);
        const PageState original(w);
        // The name prefix decides how the command is run: PB_ names are toolbar buttons, the
        // others are menu actions.
        const bool isButton = QByteArray(command).startsWith("PB_");
        ASSERT_EQ(isButton ? click(w, command) : trigger(w, command), xxresOK);
        const PageState edited(w);
        // Without this check, a command that did nothing would pass the undo and redo comparisons.
        EXPECT_FALSE(edited.pixels == original.pixels) << "the page did not change";
        EXPECT_EQ(w->document()->history().undoCount(), 1);
        ASSERT_EQ(click(w, "PB_UNDO"), xxresOK);
        original.expectShownBy(w, "undo");
        ASSERT_EQ(click(w, "PB_REDO"), xxresOK);
        edited.expectShownBy(w, "redo");
        EXPECT_TRUE(prompts.tasks().isEmpty());
        w->setCloseConfirmed(true);
        w->close();
    }
}

TEST_F(Documents, TheTrimmedPageLosesItsBorderAndTheStraightenedOneKeepsItsSize)
{
    const TDibGraphic page = crookedScan();
    DocumentWindow *w = open(page);
    ASSERT_EQ(click(w, "PB_TRIMBORDERS"), xxresOK);
    const QSize trimmed = w->document()->size();
    // The border takes 38 pixels from each dimension, so a loss of more than 30 is required, which
    // leaves a few pixels of tolerance at the edges.
    EXPECT_LT(trimmed.width(), page.Width() - 30);
    EXPECT_LT(trimmed.height(), page.Height() - 30);
    ASSERT_EQ(click(w, "PB_STRAIGHTEN"), xxresOK);
    EXPECT_EQ(w->document()->size(), trimmed);
    // Measures the remaining skew of the finished page with the detector itself. The page was
    // drawn 2.5 degrees off and must end up within 0.3.
    const Result<TSkewEstimate> skew = FindSkew(w->document()->page());
    ASSERT_TRUE(skew.ok());
    EXPECT_LT(std::abs(skew->degrees), 0.3);
    EXPECT_EQ(w->document()->history().undoCount(), 2);
}

TEST_F(Documents, FreeRotationAppliesItsAngleAndCancelLeavesThePage)
{
    const TDibGraphic page = pattern(300, 200);
    DocumentWindow *w = open(page);
    const PageState original(w);
    QSignalSpy changed(w->document(), &Document::pageChanged);

    // Cancel, through the button and through the menu item: no change, no step.
    answerFreeRotation(12.5, false);
    // A cancelled dialog still ends the command with a signal, as xxresKO, so the helper returns
    // at once.
    EXPECT_EQ(click(w, "PB_FREEROTATION"), xxresKO);
    answerFreeRotation(-4.0, false);
    EXPECT_EQ(trigger(w, "PMNU_FREEROTATION"), xxresKO);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(w->document()->canUndo());
    original.expectShownBy(w, "cancel");

    // OK with no angle: nothing to do either.
    answerFreeRotation(0, true);
    EXPECT_EQ(click(w, "PB_FREEROTATION"), xxresKO);
    EXPECT_EQ(changed.count(), 0);

    // OK with an angle: the page turned by it, whole, as the rotation itself gives it.
    QImage before, after;
    answerFreeRotation(-7.3, true, &before, &after);
    ASSERT_EQ(click(w, "PB_FREEROTATION"), xxresOK);
    EXPECT_FALSE(before == after) << "the preview did not follow the angle";
    TDibGraphic expected;
    // The same rotation is run directly on the source to get the expected pixels. With the whole
    // page kept, the frame must grow: a 300 x 200 page turned by 7.3 degrees spans about 323 x
    // 237.
    ASSERT_TRUE(RotatePage(page, expected, -7.3, TRotationFrame::FitWhole).ok());
    EXPECT_EQ(w->document()->size(), rotatedFrameSize(300, 200, -7.3, TRotationFrame::FitWhole));
    EXPECT_TRUE(w->document()->page().image() == expected.image());
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(click(w, "PB_UNDO"), xxresOK);
    original.expectShownBy(w, "undo");
}

TEST(FreeRotationDialog, TheBoxAndTheSliderGiveTenthsAndThePreviewFollows)
{
    QImage img(120, 80, QImage::Format_RGB888);
    img.fill(Qt::white);
    // A black line across a white page gives the turn something visible to move.
    for (int x = 0; x < 120; ++x)
        img.setPixelColor(x, 40, Qt::black);
    FreeRotationDialog dialog(TDibGraphic::fromImage(img, 300, 300));
    EXPECT_EQ(dialog.tenths(), 0);
    const QImage flat = dialog.previewImage();
    ASSERT_FALSE(flat.isNull());
    EXPECT_LE(std::max(flat.width(), flat.height()), 260);

    // Box, slider and dialog share one angle, kept in whole tenths of a degree: -7.3 in the box is
    // -73 on the slider, and 25 on the slider is 2.5 in the box.
    dialog.angleEdit()->setValue(-7.3);
    EXPECT_EQ(dialog.tenths(), -73);
    EXPECT_EQ(dialog.slider()->value(), -73);
    const QImage turned = dialog.previewImage();
    EXPECT_FALSE(turned == flat);

    dialog.slider()->setValue(25);
    EXPECT_EQ(dialog.tenths(), 25);
    EXPECT_DOUBLE_EQ(dialog.angleEdit()->value(), 2.5);
    // Past the slider's travel, the box still takes the angle.
    dialog.angleEdit()->setValue(90);
    EXPECT_EQ(dialog.tenths(), 900);
    // A quarter turn swaps the sides of the page, so the preview must have the width and height of
    // the flat one exchanged.
    EXPECT_EQ(dialog.previewImage().size(), flat.size().transposed());
    // An angle beyond the range is brought back to the limit, not refused.
    dialog.setTenths(5000);
    EXPECT_EQ(dialog.tenths(), FreeRotationDialog::MaxTenths);
}
