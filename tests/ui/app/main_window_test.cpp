#include "app_version.h"
#include "ui/app/main_window.h"

#include "core/scanning/acquisition_service.h"
#include "core/scanning/fake_twain_component.h"
#include "core/settings/app_settings.h"
#include "core/settings/registry.h"
#include "support/run_past.h"
#include "ui/app/alert_window.h"
#include "ui/app/app_menu_panel.h"
#include "ui/app/ribbon_bar.h"
#include "ui/common/app_events.h"
#include "ui/common/cancellable_work.h"
#include "ui/common/scripted_prompts.h"
#include "ui/dialogs/balloon_hint.h"
#include "ui/scanning/acquisition_user_interface.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every test starts from empty hooks and no stored placement; the scripted responder answers.
class MainWindowTest : public ::testing::Test
{
protected:
    // The placement is kept in the settings, which outlive a window, so a size saved by one test
    // would be restored in the next. The delete has to report success even when nothing is stored,
    // since the test does not look first.
    void SetUp() override { ASSERT_TRUE(RegDeleteValue(MainWindow::sizeAndPosSection(), MainWindow::formName()).ok()); }

    TxxScriptedPrompts prompts;
    // Declared after `prompts`, so it is made later and destroyed earlier, and the pointer it was
    // given stays valid for its whole life.
    TxxScopedPrompts installed { &prompts };
    // What the windows of a test are made with.
    MainWindow::Services services;
};

// The stored placement as raw text. Empty means that nothing is stored or that the read failed; a
// failed read also fails the test.
QString placement()
{
    const Result<QString> value = RegReadString(MainWindow::sizeAndPosSection(), MainWindow::formName(), QString());
    EXPECT_TRUE(value.ok());
    return value.ok() ? value.value() : QString();
}

// A document that records whether it was asked and may refuse to close.
class StandInDocument : public QWidget
{
public:
    // `asked` is borrowed, not owned. The counter lives in the test because the document may be
    // deleted once it has closed, and the test still has to read the count.
    StandInDocument(bool refuse, int *asked)
        : m_refuse(refuse)
        , m_asked(asked)
    {
    }

protected:
    void closeEvent(QCloseEvent *e) override
    {
        // Counted before the decision, so a refused request shows up as well as an accepted one.
        ++*m_asked;
        // Ignoring the event makes QWidget::close() return false, which is how a refusal reaches
        // the caller.
        if (m_refuse)
            e->ignore();
        else
            e->accept();
    }

private:
    // Fixed at construction: the document gives the same answer each time it is asked.
    bool m_refuse;
    int *m_asked;
};

// A document running background work: it refuses to close until the work was stopped.
class BusyDocument : public QWidget, public CancellableWork
{
public:
    // There is no real work to stop; the count doubles as the flag that closeEvent() reads.
    void cancelWorkAndWait() override { ++cancelled; }
    int cancelled = 0;

protected:
    // Accepts after at least one cancelWorkAndWait(). A window that closed its documents first and
    // stopped their work afterwards would be refused here.
    void closeEvent(QCloseEvent *e) override
    {
        if (cancelled)
            e->accept();
        else
            e->ignore();
    }
};

} // namespace

// Compares captions, hints and menus with the exact French texts. Widgets are looked up by object
// name, so renaming one breaks the lookup even if the screen looks the same.
TEST_F(MainWindowTest, RibbonPagesGroupsButtonsAndHints)
{
    // A command without its service is disabled and carries the "unavailable" hint instead of its
    // own, so the hooks get empty functions before the window is built.
    for (std::function<void()> *command : { &services.ScanDocuments, &services.ScanBlockToPdf, &services.ImportImage,
             &services.ImportPdfPage, &services.Photocopy, &services.Assemble, &services.ShowOptionsDialog })
        *command = [] {};
    // Set apart from the loop because its signature differs: it takes the scanner index by
    // reference and returns an int.
    services.TwainSelect = [](int &) { return 0; };
    MainWindow w(services);
    RibbonBar *ribbon = w.ribbon();
    EXPECT_EQ(ribbon->caption(), QStringLiteral("Vellumio"));
    ASSERT_EQ(ribbon->pageCount(), 2);
    EXPECT_EQ(ribbon->pageCaption(0), QStringLiteral("Images"));
    EXPECT_EQ(ribbon->pageCaption(1), QStringLiteral("Outils"));
    EXPECT_EQ(ribbon->currentPageWidget()->objectName(), QStringLiteral("PAGE_IMAGES"));

    struct Group {
        const char *name;
        const char *caption;
    } groups[] = { { "TB_IMAGES_ACQUERIR", "Acquérir" }, { "TB_IMAGES_TRAITER", "Traiter" },
        { "TB_OUTILS_PARAMETRER", "Paramétrer" } };
    // A group's caption is a separate label named after the group, for example
    // TB_IMAGES_TRAITER_CAPTION for "Traiter".
    for (const Group &g : groups) {
        auto *label = w.findChild<QLabel *>(QString::fromLatin1(g.name) + QStringLiteral("_CAPTION"));
        ASSERT_NE(label, nullptr) << g.name;
        EXPECT_EQ(label->text(), QString::fromUtf8(g.caption));
    }

    struct Button {
        const char *name;
        const char *caption;
        const char *hint;
    } buttons[] = {
        { "PB_QA_NUMERISER", "Numériser...",
            "Lancez la numérisation d'un document depuis une source compatible TWAIN (scanneur, imprimante "
            "multi-fonctions, etc.)." },
        { "PB_IMAGESACQUERIR_NUMERISER", "Numériser...",
            "Lancez la numérisation d'un document depuis une source compatible TWAIN (scanneur, imprimante "
            "multi-fonctions, etc.)." },
        { "PB_IMAGESACQUERIR_IMPORTER", "Importer",
            "Importez un document depuis votre disque dur, un emplacement réseau, le cloud, etc." },
        { "PB_IMAGESTRAITER_PHOTOCOPIER", "Photocopier...",
            "Effectuez une photocopie très simplement. Cliquez puis laissez-vous guider." },
        { "PB_IMAGESTRAITER_ASSEMBLER", "Assembler...",
            "Assemblez des documents ouverts afin de réaliser un document PDF multi-pages." },
        { "PB_OUTILSPARAM_SELECT", "Sélectionner...",
            "Sélectionnez la source d'acquisition de documents (la source doit être compatible TWAIN)." },
        { "PB_OUTILSPARAM_OPTIONS", "Options...",
            "Paramétrez l'application conformément à vos besoins et adaptez les paramètrages à votre utilisation." },
    };
    for (const Button &b : buttons) {
        auto *button = w.findChild<QToolButton *>(QString::fromLatin1(b.name));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption)) << b.name;
        // The hint's title is the caption without its dots: "Numériser..." gives "Numériser",
        // while "Importer" has none to lose and stays as it is.
        EXPECT_EQ(button->property("hintTitle").toString(), QString::fromUtf8(b.caption).remove(QStringLiteral("...")));
        EXPECT_EQ(button->property("hintNotes").toString(), QString::fromUtf8(b.hint)) << b.name;
        EXPECT_FALSE(button->toolTip().isEmpty()) << b.name;
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor) << b.name;
        EXPECT_FALSE(button->icon().isNull()) << b.name;
    }

    auto *scan = w.findChild<QToolButton *>(QStringLiteral("PB_IMAGESACQUERIR_NUMERISER"));
    ASSERT_NE(scan->menu(), nullptr);
    // In this mode the arrow opens the menu, while a click on the button itself still runs the
    // scan.
    EXPECT_EQ(scan->popupMode(), QToolButton::MenuButtonPopup);
    QStringList scanItems;
    for (QAction *a : scan->menu()->actions())
        scanItems << a->text();
    EXPECT_EQ(
        scanItems, (QStringList { QStringLiteral("Numériser 1 page"), QStringLiteral("Numériser en bloc vers PDF") }));
    auto *import = w.findChild<QMenu *>(QStringLiteral("PMNU_IMPORT"));
    ASSERT_NE(import, nullptr);
    // The separator counts as an action, so two entries make three actions and the PDF entry sits
    // at index 2.
    ASSERT_EQ(import->actions().size(), 3);
    EXPECT_EQ(import->actions()[0]->text(), QStringLiteral("Image..."));
    EXPECT_TRUE(import->actions()[1]->isSeparator());
    EXPECT_EQ(import->actions()[2]->text(), QStringLiteral("Page d'un fichier PDF..."));

    // An empty hint text switches the hint off.
    w.SetButtonHint(scan, QString());
    EXPECT_TRUE(scan->toolTip().isEmpty());

    // Document tabs: bottom, closable, movable, scroll buttons.
    QMdiArea *area = w.mdiArea();
    EXPECT_EQ(area->viewMode(), QMdiArea::TabbedView);
    EXPECT_EQ(area->tabPosition(), QTabWidget::South);
    EXPECT_TRUE(area->tabsClosable());
    EXPECT_TRUE(area->tabsMovable());
    QTabBar *tabs = area->findChild<QTabBar *>(QStringLiteral("OBJ_MDITABSET"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(tabs->usesScrollButtons());
}

// Each page tab is drawn whole, the last one ("Outils") selected included.
TEST_F(MainWindowTest, PageTabsAreWholeInTheirRow)
{
    MainWindow w(services);
    w.show();
    auto *tabs = w.ribbon()->findChild<QTabBar *>(QStringLiteral("OBJ_TBPAGER_TABS"));
    ASSERT_NE(tabs, nullptr);
    // The window opens on page 0, so going to 1 first and then back to 0 makes both steps real
    // page changes.
    for (int page : { 1, 0 }) {
        SCOPED_TRACE(page);
        w.ribbon()->setCurrentPage(page);
        // Lets pending layout work run, so the sizes below are those of the page just selected.
        QCoreApplication::processEvents();
        // A bar narrower than its size hint would have to cut or scroll its tabs. The loop below
        // then checks that no single tab sticks out of the bar.
        EXPECT_GE(tabs->width(), tabs->sizeHint().width());
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << i;
    }
}

// The hooks append a word to `calls`, and the table pairs a control with the word it must produce.
// For a row the balloon is shown, the control is used, and then both the word and the vanished
// balloon are checked.
TEST_F(MainWindowTest, CommandsCallTheirHooksAndHideTheBalloon)
{
    QStringList calls;
    // A reference to the fixture's hooks, not a copy: the window below is built from `services`,
    // so assignments through `h` must reach it.
    auto &h = services;
    h.ScanDocuments = [&] { calls << QStringLiteral("scan"); };
    h.ScanBlockToPdf = [&] { calls << QStringLiteral("bloc"); };
    h.Photocopy = [&] { calls << QStringLiteral("photocopie"); };
    h.Assemble = [&] { calls << QStringLiteral("assembler"); };
    h.ShowOptionsDialog = [&] { calls << QStringLiteral("options"); };
    h.ImportImage = [&] { calls << QStringLiteral("image"); };
    h.ImportPdfPage = [&] { calls << QStringLiteral("pdf"); };
    MainWindow w(services);
    w.show();
    BalloonHint *balloon = w.balloonHint();
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->delay(), 7500);

    struct Command {
        const char *control;
        bool isAction;
        const char *call;
    } commands[] = {
        { "PB_QA_NUMERISER", false, "scan" },
        { "PB_IMAGESACQUERIR_NUMERISER", false, "scan" },
        { "PMNU_SCAN_1PAGE", true, "scan" },
        { "PMNU_SCAN_BLOC2PDF", true, "bloc" },
        { "PB_IMAGESTRAITER_PHOTOCOPIER", false, "photocopie" },
        { "PB_IMAGESTRAITER_ASSEMBLER", false, "assembler" },
        { "PB_OUTILSPARAM_OPTIONS", false, "options" },
        { "PMNU_IMPORT_IMAGE", true, "image" },
        { "PMNU_IMPORT_PDFPAGE", true, "pdf" },
    };
    auto *target = w.findChild<QToolButton *>(QStringLiteral("PB_IMAGESACQUERIR_IMPORTER"));
    for (const Command &c : commands) {
        // Emptied for each row, so the comparison below demands exactly one call. A control that
        // fired twice, or also fired another hook, would fail.
        calls.clear();
        balloon->ShowBalloon(target, QStringLiteral("Texte"), QStringLiteral("Titre"), 1);
        // Without a balloon on screen first, the check that it is gone after the command would
        // prove nothing.
        ASSERT_NE(balloon->visibleBalloon(), nullptr) << c.control;
        // Menu entries are QAction objects with no widget of their own to click, so they are
        // triggered; buttons get a simulated press and release.
        if (c.isAction)
            w.findChild<QAction *>(QString::fromLatin1(c.control))->trigger();
        else
            QTest::mouseClick(w.findChild<QToolButton *>(QString::fromLatin1(c.control)), Qt::LeftButton);
        EXPECT_EQ(calls, QStringList { QString::fromLatin1(c.call) }) << c.control;
        EXPECT_EQ(balloon->visibleBalloon(), nullptr) << c.control;
    }

    // "Importer" pops its menu up under the button.
    auto *importer = w.findChild<QToolButton *>(QStringLiteral("PB_IMAGESACQUERIR_IMPORTER"));
    // The click returns while the menu is still open, which is what lets the next lines look at
    // it.
    importer->click();
    auto *menu = w.findChild<QMenu *>(QStringLiteral("PMNU_IMPORT"));
    EXPECT_TRUE(menu->isVisible());
    // The point (0, height) is the button's lower left corner in its own coordinates; a button 60
    // pixels high puts the menu 60 pixels below its top edge on the screen.
    EXPECT_EQ(menu->pos(), importer->mapToGlobal(QPoint(0, importer->height())));
    // Closed by hand, so the open menu does not stay up during the page change that follows.
    menu->hide();

    // Changing the ribbon page hides the balloon too.
    balloon->ShowBalloon(target, QStringLiteral("Texte"), QStringLiteral("Titre"), 1);
    // Page 1 is "Outils"; the balloon's button belongs to the "Images" page that is being left.
    w.ribbon()->setCurrentPage(1);
    EXPECT_EQ(balloon->visibleBalloon(), nullptr);
}

// With no update hook set, the welcome text is there as soon as the window is constructed, without
// a show(). The test follows it to "Prêt" and then tries the status calls by hand.
TEST_F(MainWindowTest, StatusTextsWelcomeThenReady)
{
    MainWindow w(services);
    const QString welcome = QStringLiteral("Bienvenue dans <B><FONT color=\"clHotLight\">Vellumio</FONT></B> !");
    EXPECT_FALSE(w.InitFailed());
    EXPECT_EQ(w.StatusText(), welcome);
    EXPECT_TRUE(w.WelcomeShown());
    EXPECT_TRUE(w.userStatusTimer()->isActive());
    EXPECT_EQ(w.userStatusTimer()->interval(), 7500);
    // The colour name is drawn as a colour.
    EXPECT_TRUE(w.findChild<QLabel *>(QStringLiteral("OBJ_SBPANEL0"))->text().contains(QStringLiteral("#0066cc")));

    // Setting the interval of a running QTimer restarts it with the new value, so the 7500 ms wait
    // becomes 5 ms.
    w.userStatusTimer()->setInterval(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.StatusText() == QStringLiteral("Prêt"); }, 5000));
    EXPECT_FALSE(w.userStatusTimer()->isActive());

    // With false as the second argument the timer stays off, so the text remains until something
    // replaces it.
    w.SetStatusText(QStringLiteral("Numérisation en cours"), false);
    EXPECT_EQ(w.StatusText(), QStringLiteral("Numérisation en cours"));
    EXPECT_FALSE(w.userStatusTimer()->isActive());
    // An empty text falls back to "Prêt". The timer does not start even though the argument is
    // true, as there is no message to time out.
    w.SetStatusText(QString(), true);
    EXPECT_EQ(w.StatusText(), QStringLiteral("Prêt"));
    EXPECT_FALSE(w.userStatusTimer()->isActive());
    // Shown once per run.
    w.ShowWelcomeStatus();
    EXPECT_EQ(w.StatusText(), QStringLiteral("Prêt"));
}

// The status line has to pass through four states in order: "Prêt" while the check is pending, the
// news, the welcome, then "Prêt" again. The test holds the check's callback and so decides when
// the check ends.
TEST_F(MainWindowTest, NewVersionTextComesBeforeTheWelcome)
{
    // The hook has to exist before the window it asks about. This pointer is null until the window
    // is made, so a check run from inside the constructor would record "not visible".
    QPointer<MainWindow> made;
    bool shownWhenAsked = false;
    const QString news = QStringLiteral("La version 2.0.0.0 est disponible en téléchargement sur Internet.");
    std::function<void(bool)> finish;
    services.CheckForUpdates = [&](bool manual, std::function<void(bool)> done) {
        // The check at start-up is the automatic kind, not one the user asked for.
        EXPECT_FALSE(manual);
        shownWhenAsked = made && made->isVisible();
        // Kept instead of called, which imitates a check whose answer arrives later. A non-empty
        // `finish` also tells the test that the check has begun.
        finish = std::move(done);
    };
    MainWindow w(services);
    made = &w;
    // The check waits for the window to be on screen; so does the welcome text.
    EXPECT_FALSE(finish);
    EXPECT_TRUE(w.UpdateCheckPending());
    EXPECT_EQ(w.StatusText(), QStringLiteral("Prêt"));
    EXPECT_FALSE(w.WelcomeShown());
    w.show();
    // The check is started from the event loop after show(), so the test has to wait for it rather
    // than look at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(finish); }, 5000));
    ASSERT_TRUE(shownWhenAsked);
    EXPECT_TRUE(w.isVisible());
    // The check reports through the window, then ends with a newer version found.
    w.SetStatusText(news, true);
    // True means a newer version was found: the news stays in place and the welcome is held back
    // until the status timer fires.
    finish(true);
    EXPECT_EQ(w.StatusText(), news);
    EXPECT_FALSE(w.WelcomeShown());
    w.userStatusTimer()->setInterval(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.WelcomeShown(); }, 5000));
    EXPECT_TRUE(w.StatusText().startsWith(QStringLiteral("Bienvenue dans")));
    EXPECT_TRUE(w.userStatusTimer()->isActive());
    // The limit of 5000 ms is shorter than the normal 7500 ms, so this passes because the 5 ms
    // interval set above still applies to the welcome text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.StatusText() == QStringLiteral("Prêt"); }, 5000));
}

// Here the hook answers before it returns, so the window's callback runs inside its own call to
// the hook. The window must be ready for that as well as for a late answer.
TEST_F(MainWindowTest, WithoutANewerVersionTheWelcomeFollowsTheCheck)
{
    int checks = 0;
    services.CheckForUpdates = [&](bool, const std::function<void(bool)> &done) {
        ++checks;
        // False means no newer version, so no news text has to time out and the welcome can come
        // straight away.
        done(false);
    };
    MainWindow w(services);
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.WelcomeShown(); }, 5000));
    EXPECT_TRUE(w.StatusText().startsWith(QStringLiteral("Bienvenue dans")));
    // Shown again later: no second check.
    w.hide();
    w.show();
    // Runs whatever the second show() may have queued; counting at once could miss a second check
    // that had yet to start.
    testenv::runPast(0);
    EXPECT_EQ(checks, 1);
}

TEST_F(MainWindowTest, StoredScannerMissingAnsweredNoThenYes)
{
    // The window runs the acquisition service's stored-scanner check, as the program wires it,
    // over a component whose sources the test sets, with the program's questions.
    auto &h = services;
    // Declared before the service, like the store and the `fake` pointer, so the service is
    // destroyed first when the test ends.
    TwainQtUserInterface dialogs;
    // A key of the test's own keeps the stored scanner apart from other settings; its two values
    // are deleted at the end.
    const TwainSettingsStore store(QStringLiteral("Software\\KYP\\kydwtwain-main-window-test"));
    // Borrowed from the component that the service owns. It dangles once the service is reset, and
    // startService() points it at the new component.
    FakeTwainComponent *fake = nullptr;
    std::unique_ptr<AcquisitionService> service;
    // Imitates a fresh program start. The old service goes first, then the stored choice is
    // written, so the new service finds source 3, "Scan 3000", which is missing from its list.
    const auto startService = [&] {
        service.reset();
        store.writeChosenSource(3, QStringLiteral("Scan 3000"));
        auto component = std::make_unique<FakeTwainComponent>();
        fake = component.get();
        // Alpha, Beta and Gamma take indexes 0 to 2, so a source added later gets index 3.
        fake->sources = { FakeTwainComponent::identity(QStringLiteral("Acme"), QStringLiteral("Alpha")),
            FakeTwainComponent::identity(QStringLiteral("Acme"), QStringLiteral("Beta")),
            FakeTwainComponent::identity(QStringLiteral("Acme"), QStringLiteral("Gamma")) };
        service = std::make_unique<AcquisitionService>(std::move(component), dialogs, store);
    };
    // Both arguments go in as the stored choice and come out as the result: the source found and a
    // return of 1, or -1, an empty name and a return of 0.
    h.TwainResolve = [&](int &index, QString &name) {
        const Result<ScanSource> found = service->checkStoredScanner(ScanSource { index, name });
        index = found ? found->index : -1;
        name = found ? found->name : QString();
        return found ? 1 : 0;
    };

    // Not found, answered No: no scanner for this run.
    startService();
    // Queued before the window is made, because the question is asked from its constructor.
    prompts.no();
    {
        MainWindow w(services);
        ASSERT_EQ(prompts.tasks().size(), 1);
        const TxxTaskRequest &q = prompts.tasks()[0];
        EXPECT_EQ(q.instruction, QStringLiteral("Scanneur non branché ?"));
        EXPECT_EQ(q.content,
            QStringLiteral("Le scanneur \"Scan 3000\" n'a pas été trouvé.\nSouhaitez-vous le conserver comme "
                           "scanneur par défaut ?\n\nSi vous choisissez Oui, vous devrez le reconnecter avant de "
                           "cliquer sur le bouton Oui.\nSinon, vous devrez sélectionner un autre scanneur avant de "
                           "pouvoir numériser depuis Vellumio."));
        EXPECT_EQ(q.defaultButton, TxxButton::No);
        // No ends the check without listing the sources again; the Yes round below brings this
        // counter to 1.
        EXPECT_EQ(fake->enumerateCalls, 0);
        // The No also reaches the window's settings: the stored index 3 has become -1, and the
        // panel shows "(Aucun)".
        EXPECT_EQ(w.General()->NumScanner(), -1);
        EXPECT_EQ(w.General()->LibScanner(), QString());
        EXPECT_EQ(w.ScannerPanelText(), QStringLiteral("(Aucun)"));
    }

    // Answered Yes once the scanner is plugged in: the sources are listed again, and it is found.
    startService();
    // Drops the request recorded in the first round, so the count of one below belongs to this
    // round.
    prompts.clear();
    // Runs when the question is put, before the answer takes effect, like a user who plugs the
    // scanner in and then clicks Yes. The new source lands at index 3, behind the three already
    // listed.
    prompts.setOnTask([&](const TxxTaskRequest &) {
        fake->sources << FakeTwainComponent::identity(QStringLiteral("Acme"), QStringLiteral("Scan 3000"));
    });
    // The name hook reads this flag at the time of the call, so the scanner can change its name
    // after the window was built.
    bool renamed = false;
    h.TwainSourceName
        = [&](int index) { return renamed ? QStringLiteral("Autre") : QStringLiteral("Scan 3000 #%1").arg(index); };
    h.TwainSourceDetails = [](int) { return QStringLiteral("Pilote SANE"); };
    // The selection is called with -1, not with the current scanner 3. It hands back index 1
    // through the reference and returns 1 to say that a choice was made.
    h.TwainSelect = [](int &index) {
        EXPECT_EQ(index, -1);
        index = 1;
        return 1;
    };
    prompts.yes();
    {
        MainWindow w(services);
        // The plug-in step is over; a later question must not add the scanner a second time.
        prompts.setOnTask(nullptr);
        EXPECT_EQ(prompts.tasks().size(), 1);
        EXPECT_EQ(fake->enumerateCalls, 1);
        EXPECT_EQ(w.General()->NumScanner(), 3);
        EXPECT_EQ(w.General()->LibScanner(), QStringLiteral("Scan 3000"));
        // The panel shows what the name hook returns for index 3, not the stored name "Scan 3000".
        EXPECT_EQ(w.ScannerPanelText(), QStringLiteral("Scan 3000 #3"));
        auto *panel = w.findChild<QLabel *>(QStringLiteral("OBJ_SBPANEL1"));
        EXPECT_EQ(panel->property("hintTitle").toString(), QStringLiteral("Périphérique \"Scan 3000 #3\" !"));
        EXPECT_EQ(panel->property("hintNotes").toString(), QStringLiteral("Pilote SANE"));
        // The panel follows its text: one that measures 100 pixels in the panel's font gives a
        // width of 158.
        EXPECT_EQ(panel->width(), panel->fontMetrics().horizontalAdvance(panel->text()) + 58);

        // A refresh notice posted to the application updates the panel.
        renamed = true;
        // The notice is posted, not handled on the spot. The flag is therefore set first, and the
        // new text is waited for.
        PostRefreshScanner();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.ScannerPanelText() == QStringLiteral("Autre"); }, 5000));

        // Selecting another scanner.
        w.findChild<QToolButton *>(QStringLiteral("PB_OUTILSPARAM_SELECT"))->click();
        EXPECT_EQ(w.General()->NumScanner(), 1);
        EXPECT_EQ(w.General()->LibScanner(), QStringLiteral("Scan 3000"));
    }

    // No scanner stored: no question.
    service.reset();
    // Index -1 with an empty name stands for no stored scanner. It is written before the new
    // service is made, so that service starts from it.
    store.writeChosenSource(-1, QString());
    service = std::make_unique<AcquisitionService>(std::make_unique<FakeTwainComponent>(), dialogs, store);
    prompts.clear();
    {
        MainWindow w(services);
        EXPECT_TRUE(prompts.tasks().isEmpty());
        EXPECT_EQ(w.ScannerPanelText(), QStringLiteral("(Aucun)"));
    }
    // The service is released before its stored values are removed, so it cannot work on them
    // during the clean-up.
    service.reset();
    EXPECT_TRUE(RegDeleteValue(store.baseKey(), QStringLiteral("NumScanner")).ok());
    EXPECT_TRUE(RegDeleteValue(store.baseKey(), QStringLiteral("LibScanner")).ok());
    EXPECT_EQ(prompts.unscripted(), 0);
}

// Of three documents the second refuses. The first must be closed and gone, the second asked but
// still open, and the third not asked at all.
TEST_F(MainWindowTest, ClosingAsksDocumentsUntilTheFirstRefusal)
{
    MainWindow w(services);
    w.show();
    int asked[3] = { 0, 0, 0 };
    // A QPointer turns null when its object is deleted, which tells a closed window from one that
    // is merely hidden.
    QPointer<QMdiSubWindow> subs[3];
    for (int i = 0; i < 3; ++i) {
        auto *doc = new StandInDocument(i == 1, &asked[i]);
        doc->setWindowTitle(QStringLiteral("Document %1").arg(i + 1));
        subs[i] = w.addDocumentWindow(doc);
    }
    ASSERT_EQ(w.mdiArea()->subWindowList().size(), 3);

    // The refusal of one document makes the whole close fail, and the main window stays on screen.
    EXPECT_FALSE(w.close());
    // Objects released with deleteLater() normally wait for the event loop. This carries out those
    // deletions now; otherwise the first window could still look alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(asked[0], 1);
    EXPECT_EQ(asked[1], 1);
    EXPECT_EQ(asked[2], 0);
    EXPECT_TRUE(subs[0].isNull());
    EXPECT_FALSE(subs[1].isNull());
    EXPECT_FALSE(subs[2].isNull());
    EXPECT_EQ(w.mdiArea()->subWindowList().size(), 2);
}

// A count of exactly one also shows that a document is not asked again on the way out.
TEST_F(MainWindowTest, ClosingWithDocumentsThatAgreeClosesThemAll)
{
    MainWindow w(services);
    w.show();
    int asked[2] = { 0, 0 };
    w.addDocumentWindow(new StandInDocument(false, &asked[0]));
    w.addDocumentWindow(new StandInDocument(false, &asked[1]));
    EXPECT_TRUE(w.close());
    EXPECT_EQ(asked[0], 1);
    EXPECT_EQ(asked[1], 1);
    EXPECT_FALSE(w.isVisible());
}

// The busy document refuses until its work is stopped, so close() can succeed only if the window
// calls cancelWorkAndWait() before it closes the documents.
TEST_F(MainWindowTest, ClosingStopsTheDocumentsWorkThenClosesThem)
{
    MainWindow w;
    w.show();
    // Not read after close(), since the closed document may already be deleted. The outcome is
    // judged from the return value and from the other document's counter.
    auto *busy = new BusyDocument;
    int asked = 0;
    w.addDocumentWindow(busy);
    w.addDocumentWindow(new StandInDocument(false, &asked));
    EXPECT_TRUE(w.close());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(w.isVisible());
}

// Covers the toast and the help balloon in one run: the first activation, a second one, another
// page in front, balloons switched off, a page change with the balloon up, and a modal window.
// Later stages restart the balloon timer by hand.
TEST_F(MainWindowTest, FirstActivationShowsTheWelcomeToastOnce)
{
    MainWindow w(services);
    w.show();
    BalloonHint *balloon = w.balloonHint();
    EXPECT_EQ(w.balloonTimer()->interval(), 2500);
    EXPECT_TRUE(w.balloonTimer()->isSingleShot());
    // Called directly, so the result does not depend on when the window system reports the
    // activation.
    w.FormActivate();
    EXPECT_TRUE(w.Activated());
    EXPECT_TRUE(w.alertWindow()->isVisible());
    EXPECT_EQ(w.alertWindow()->captionText(), QStringLiteral("Bienvenue dans Vellumio !"));
    EXPECT_EQ(w.alertWindow()->text(),
        QStringLiteral("Vous pouvez désormais commencer à utiliser Vellumio.\nIl vous "
                       "accompagnera dans toutes vos numérisations de documents."));
    // The toast comes at once; the balloon has to wait for this timer, 2500 ms in normal use.
    EXPECT_TRUE(w.balloonTimer()->isActive());

    // The help balloon points at the scan button when the "Images" page is active.
    w.balloonTimer()->setInterval(5);
    // Starts the countdown afresh with the 5 ms interval, which also serves the later stages.
    w.balloonTimer()->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return balloon->visibleBalloon() != nullptr; }, 5000));
    ASSERT_NE(balloon->visibleBalloon(), nullptr);
    EXPECT_EQ(balloon->balloonControl(), w.findChild<QToolButton *>(QStringLiteral("PB_IMAGESACQUERIR_NUMERISER")));
    EXPECT_EQ(balloon->visibleBalloon()->title(), QStringLiteral("Cliquez pour lancer la numérisation !"));
    EXPECT_EQ(balloon->visibleBalloon()->text(),
        QStringLiteral("Cliquez simplement sur ce bouton pour lancer la numérisation... Vellumio va vous guider !"));
    // Cleared away so that the next stages start without a balloon.
    balloon->HideBalloon();

    // Not again; and not when another page is active, nor when balloons are off.
    w.alertWindow()->dismiss();
    w.FormActivate();
    EXPECT_FALSE(w.alertWindow()->isVisible());
    // Counts the shows through the signal. A balloon that appeared and vanished between two checks
    // would be missed by looking at visibleBalloon() alone.
    int shown = 0;
    QObject::connect(balloon, &BalloonHint::balloonShown, [&] { ++shown; });
    w.ribbon()->setCurrentPage(1);
    w.balloonTimer()->start();
    // The timer is single-shot, so it turns inactive when it fires. The generous limit allows for
    // a busy machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.balloonTimer()->isActive(); }, 30000));
    testenv::runPast(300); // past the delayed show it would have started
    w.ribbon()->setCurrentPage(0);
    // Page 0 is active again, so if no balloon comes now the setting is the reason and not the
    // page.
    w.General()->SetShowHelpBalloons(false);
    w.balloonTimer()->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.balloonTimer()->isActive(); }, 30000));
    testenv::runPast(300); // past the delayed show it would have started
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(balloon->visibleBalloon(), nullptr);

    // Shown, then another page comes to the front by any way (the mouse wheel or the keyboard
    // on the tabs, not only a click): the balloon goes with its button.
    w.General()->SetShowHelpBalloons(true);
    w.balloonTimer()->start();
    // An assertion that ends the test, because the check for a vanished balloon further down would
    // pass trivially if none had come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return balloon->visibleBalloon() != nullptr; }, 5000));
    auto *tabs = w.ribbon()->findChild<QTabBar *>(QStringLiteral("OBJ_TBPAGER_TABS"));
    ASSERT_NE(tabs, nullptr);
    // Changes the tab bar itself and goes round the ribbon's setCurrentPage(), as the wheel or the
    // keyboard would.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(balloon->visibleBalloon(), nullptr);
    // The modal stage needs the "Images" page in front, or the balloon would be held back for the
    // wrong reason.
    tabs->setCurrentIndex(0);

    // While a scan's modal window is open, the balloon does not come, nor stays when one opens.
    QDialog scanning(&w);
    // Shown with show() and not exec(), so the dialog is modal while the test keeps running.
    scanning.setModal(true);
    scanning.show();
    // The balloon of the previous stage raised the count, so it starts again from zero.
    shown = 0;
    w.balloonTimer()->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.balloonTimer()->isActive(); }, 30000));
    testenv::runPast(300); // past the delayed show it would have started
    EXPECT_EQ(shown, 0);
    // With the dialog hidden the same timer brings the balloon, which proves that the dialog was
    // what held it back.
    scanning.hide();
    w.balloonTimer()->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return balloon->visibleBalloon() != nullptr; }, 5000));
    scanning.show();
    // Unlike the page change, which hides the balloon within the call, this is given up to 2000 ms
    // of event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return balloon->visibleBalloon() == nullptr; }, 2000));
}

// Four starts in a row share one stored placement: one writes it, one reads it, one fails and must
// leave it alone, and one reads it again.
TEST_F(MainWindowTest, SizeAndPositionKeptExceptAfterAFailedStart)
{
    {
        // The inner block matters: the placement is read back after the window's destruction,
        // without a close() before it.
        MainWindow w(services);
        w.resize(700, 500);
        w.move(40, 30);
        w.show();
    }
    const QString saved = placement();
    // The text holds left, top, height and width in that order, so move(40, 30) and resize(700,
    // 500) give 40*30*500*700. Only the beginning is compared, as more may follow.
    EXPECT_TRUE(saved.startsWith(QStringLiteral("40*30*500*700"))) << saved.toStdString();
    {
        MainWindow w(services);
        EXPECT_EQ(w.size(), QSize(700, 500));
        EXPECT_EQ(w.pos(), QPoint(40, 30));
    }

    // A failed start-up: the run's placement is not kept, and nothing after the failure ran.
    services.TwainInit = [] { return 0; };
    // Shared by the failed and the normal start, so the same hook shows the check held back first
    // and run later.
    bool updatesChecked = false;
    services.CheckForUpdates = [&](bool, const std::function<void(bool)> &done) {
        updatesChecked = true;
        done(false);
    };
    {
        MainWindow w(services);
        EXPECT_TRUE(w.InitFailed());
        w.show();
        // A normal start launches the check from the event loop. The loop therefore has to run
        // here, or the flag would be false just because it was too early.
        testenv::runPast(0);
        EXPECT_FALSE(updatesChecked);
        EXPECT_EQ(w.StatusText(), QStringLiteral("Prêt"));
        // Differs from the saved 700 by 500, so a placement kept by mistake would change the
        // stored text.
        w.resize(900, 650);
        w.move(10, 10);
    }
    EXPECT_EQ(placement(), saved);

    // The next normal start restores the placement saved before.
    services.TwainInit = [] { return 1; };
    {
        MainWindow w(services);
        EXPECT_FALSE(w.InitFailed());
        EXPECT_EQ(w.size(), QSize(700, 500));
        w.show();
        // The hook is the same as in the failed start; now that TwainInit returns 1, the check
        // goes ahead.
        EXPECT_TRUE(QTest::qWaitFor([&] { return updatesChecked; }, 5000));
    }
}

// Opens the menu panel from its button and checks its texts and layout, then uses both entries
// with the mouse path.
TEST_F(MainWindowTest, MenuFrameShowsVersionAndQuits)
{
    int options = 0;
    services.ShowOptionsDialog = [&] { ++options; };
    auto window = std::make_unique<MainWindow>(services);
    MainWindow &w = *window;
    w.show();
    EXPECT_EQ(w.menuFrame()->mainWindow(), &w);
    AppMenuPanel *frame = w.menuFrame();
    EXPECT_FALSE(frame->isVisible());
    w.findChild<QToolButton *>(QStringLiteral("PB_SHAPEBUTTON"))->click();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->findChild<QLabel *>(QStringLiteral("TE_APPNAME"))->text(), QStringLiteral("Vellumio"));
    EXPECT_EQ(frame->findChild<QLabel *>(QStringLiteral("TE_APPNAME"))->font().pointSize(), 24);
    // The expected text comes from the build's version and the pointer size: 8 bytes gives
    // "64-bit", otherwise "32-bit".
    EXPECT_EQ(frame->findChild<QLabel *>(QStringLiteral("TE_VERSION"))->text(),
        QStringLiteral("Version %1 (%2)")
            .arg(QStringLiteral(VL_APP_VERSION),
                sizeof(void *) == 8 ? QStringLiteral("64-bit") : QStringLiteral("32-bit")));
    EXPECT_TRUE(frame->findChild<QLabel *>(QStringLiteral("TE_SITEINTERNET"))
                    ->text()
                    .contains(QStringLiteral("Cliquez pour accéder au site Internet de Vellumio")));
    // The legal notice ends 8 pixels short of the right edge and sits 8 pixels above the bottom.
    QLabel *legal = frame->findChild<QLabel *>(QStringLiteral("TE_LEGAL"));
    // A widget's geometry is relative to its parent, so the margins are measured against the
    // parent's size.
    QWidget *panel = legal->parentWidget();
    // QRect::right() is the last pixel inside, one less than the edge, hence the + 1. In a parent
    // 400 pixels wide the edge must be at 392; the bottom works the same way.
    EXPECT_EQ(legal->geometry().right() + 1, panel->width() - 8);
    EXPECT_EQ(legal->geometry().bottom() + 1, panel->height() - 8);

    frame->findChild<QToolButton *>(QStringLiteral("MNU_FILE_OPTIONS"))->click();
    EXPECT_EQ(options, 1);
    EXPECT_FALSE(frame->isVisible());

    // The panel is hidden by now, but click() acts on a hidden button too, so it need not be
    // opened again.
    frame->findChild<QToolButton *>(QStringLiteral("MNU_FILE_CLOSE"))->click();
    EXPECT_FALSE(w.isVisible());
}

// Two services are given and the rest left empty, so enabled and disabled commands appear side by
// side in one window.
TEST_F(MainWindowTest, ACommandWithoutItsServiceIsDisabledWithAHint)
{
    services.ScanDocuments = [] {};
    services.ImportImage = [] {};
    MainWindow w(services);
    w.show();
    // Both helpers return null for an unknown name, which is why the loops below assert on the
    // result before they use it.
    const auto button = [&](const char *name) { return w.findChild<QToolButton *>(QString::fromLatin1(name)); };
    const auto action = [&](const char *name) { return w.findChild<QAction *>(QString::fromLatin1(name)); };

    // Given: usable.
    EXPECT_TRUE(button("PB_QA_NUMERISER")->isEnabled());
    EXPECT_TRUE(button("PB_IMAGESACQUERIR_NUMERISER")->isEnabled());
    EXPECT_TRUE(action("PMNU_SCAN_1PAGE")->isEnabled());
    // One import service is enough for the "Importer" button; the entry of its menu that lacks a
    // service is disabled by itself.
    EXPECT_TRUE(button("PB_IMAGESACQUERIR_IMPORTER")->isEnabled());
    EXPECT_TRUE(action("PMNU_IMPORT_IMAGE")->isEnabled());

    // Not given: disabled, and the hint says why.
    for (const char *name : { "PB_IMAGESTRAITER_PHOTOCOPIER", "PB_IMAGESTRAITER_ASSEMBLER", "PB_OUTILSPARAM_OPTIONS",
             "PB_OUTILSPARAM_SELECT" }) {
        SCOPED_TRACE(name);
        ASSERT_NE(button(name), nullptr);
        EXPECT_FALSE(button(name)->isEnabled());
        EXPECT_EQ(button(name)->property("hintNotes").toString(), MainWindow::unavailableHint());
    }
    // For menu entries just the disabled state is checked; the hint property is compared on the
    // buttons above.
    for (const char *name : { "PMNU_SCAN_BLOC2PDF", "PMNU_IMPORT_PDFPAGE" }) {
        SCOPED_TRACE(name);
        ASSERT_NE(action(name), nullptr);
        EXPECT_FALSE(action(name)->isEnabled());
    }
    // The panel's entry depends on ShowOptionsDialog, as the ribbon's options button does, so both
    // are off together.
    EXPECT_FALSE(w.menuFrame()->findChild<QWidget *>(QStringLiteral("MNU_FILE_OPTIONS"))->isEnabled());
}

namespace {

// The accessible object named `name` with role `role` under `iface`, or null.
QAccessibleInterface *findAccessible(QAccessibleInterface *iface, QAccessible::Role role, const QString &name)
{
    // Accepts null, so callers can pass the result of a query straight in, and a child that has no
    // interface is passed over.
    if (!iface)
        return nullptr;
    // Both must match, because a name alone is ambiguous: "Menu" is the name of a button and of
    // the pop-up it opens.
    if (iface->role() == role && iface->text(QAccessible::Name) == name)
        return iface;
    // Goes depth first in child order and returns the first match, so with duplicates the earliest
    // in the tree wins.
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface *found = findAccessible(iface->child(i), role, name))
            return found;
    // Null is a useful answer too: tests use it to show that a closed menu's items are not in the
    // tree.
    return nullptr;
}

} // namespace

// Uses the menu with keys alone, in three rounds: open and cancel, move around and run "Options",
// then move to "Quitter" and close the window.
TEST_F(MainWindowTest, TheMenuWorksFromTheKeyboard)
{
    int options = 0;
    services.ShowOptionsDialog = [&] { ++options; };
    auto window = std::make_unique<MainWindow>(services);
    MainWindow &w = *window;
    w.show();
    w.activateWindow();
    // Keyboard focus belongs to the active window, so the focus checks below would be unreliable
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    AppMenuPanel *frame = w.menuFrame();
    QToolButton *optionsItem = frame->findChild<QToolButton *>(QStringLiteral("MNU_FILE_OPTIONS"));
    QToolButton *quitItem = frame->findChild<QToolButton *>(QStringLiteral("MNU_FILE_CLOSE"));
    // May be null when nothing had the focus. The check after Escape then expects the focus on the
    // menu button instead.
    QWidget *before = QApplication::focusWidget();

    // Alt+M opens it with the focus on the first item; Escape closes it and gives the focus back.
    QTest::keyClick(&w, Qt::Key_M, Qt::AltModifier);
    ASSERT_TRUE(frame->isVisible());
    // The focus may arrive a little after the menu is visible, so it is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return optionsItem->hasFocus(); }, 2000));
    // Sent to the focused widget, as a real key press would be, and not to the panel directly.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() == (before ? before : w.ribbon()->menuButton()); }, 2000));

    // F10, arrows and Tab wrap round the items; Return on "Options" runs it.
    QTest::keyClick(&w, Qt::Key_F10);
    ASSERT_TRUE(frame->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return optionsItem->hasFocus(); }, 2000));
    // With two items the path is Options, Down to Quitter, Tab round to Options, Up round to
    // Quitter. Both directions wrap.
    QTest::keyClick(optionsItem, Qt::Key_Down);
    EXPECT_TRUE(quitItem->hasFocus());
    QTest::keyClick(quitItem, Qt::Key_Tab);
    EXPECT_TRUE(optionsItem->hasFocus());
    QTest::keyClick(optionsItem, Qt::Key_Up);
    EXPECT_TRUE(quitItem->hasFocus());
    // Moves the focus back to "Options", so that Return is pressed on the focused item.
    QTest::keyClick(quitItem, Qt::Key_Up);
    QTest::keyClick(optionsItem, Qt::Key_Return);
    EXPECT_EQ(options, 1);
    EXPECT_FALSE(frame->isVisible());

    // Down to "Quitter" and Return: the main window closes.
    QTest::keyClick(&w, Qt::Key_F10);
    // Reopening puts the focus on the first item again, so one Down is enough to reach "Quitter".
    ASSERT_TRUE(QTest::qWaitFor([&] { return optionsItem->hasFocus(); }, 2000));
    QTest::keyClick(optionsItem, Qt::Key_Down);
    ASSERT_TRUE(quitItem->hasFocus());
    QTest::keyClick(quitItem, Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
}

// Checks the roles, names and actions a screen reader relies on, starting from the panel itself;
// the next test starts from the application.
TEST_F(MainWindowTest, TheMenuItemsAreReachedThroughAccessibility)
{
    services.ShowOptionsDialog = [] {};
    MainWindow w(services);
    w.show();
    w.findChild<QToolButton *>(QStringLiteral("PB_SHAPEBUTTON"))->click();
    ASSERT_TRUE(w.menuFrame()->isVisible());
    QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(w.menuFrame());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
    QAccessibleInterface *quit = findAccessible(menu, QAccessible::MenuItem, QStringLiteral("Quitter"));
    ASSERT_NE(quit, nullptr);
    EXPECT_NE(findAccessible(menu, QAccessible::MenuItem, QStringLiteral("Options")), nullptr);
    EXPECT_TRUE(quit->state().focusable);
    ASSERT_NE(quit->actionInterface(), nullptr);
    // The action has to be offered by name before it is run, so a missing one is reported here and
    // not as a window that failed to close.
    ASSERT_TRUE(quit->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    quit->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(w.isVisible());
}

// The pop-up menus are found from the application's accessible object, as a screen reader
// walks the tree, and their items run their commands with the menu closed first.
TEST_F(MainWindowTest, ThePopUpMenusAreInTheApplicationsAccessibleTree)
{
    QStringList calls;
    // Null until the window exists. The hook below follows the pointer, so it must not run before
    // the assignment after construction.
    QMenu *importMenu = nullptr;
    services.ImportImage = [&] {
        // Whatever the command opens, the menu has gone before.
        calls << (importMenu->isVisible() ? QStringLiteral("image, menu ouvert") : QStringLiteral("image"));
    };
    services.ShowOptionsDialog = [] {};
    MainWindow w(services);
    importMenu = w.findChild<QMenu *>(QStringLiteral("PMNU_IMPORT"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(root, nullptr);
    // Searches the tree anew on each call, so the same item can be absent, then present, then
    // absent again as its menu opens and closes.
    const auto fromRoot = [&](const QString &item) { return findAccessible(root, QAccessible::MenuItem, item); };
    EXPECT_EQ(fromRoot(QStringLiteral("Image...")), nullptr) << "a closed menu is not listed";
    EXPECT_EQ(fromRoot(QStringLiteral("Quitter")), nullptr);

    // "Importer", then "Image..." pressed through its accessible action.
    QAccessibleInterface *importer = findAccessible(root, QAccessible::Button, QStringLiteral("Importer"));
    ASSERT_NE(importer, nullptr);
    importer->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(importMenu->isVisible());
    // Both entries must be listed while the menu is open, not just the one that is pressed next.
    ASSERT_NE(fromRoot(QStringLiteral("Page d'un fichier PDF...")), nullptr);
    QAccessibleInterface *image = fromRoot(QStringLiteral("Image..."));
    ASSERT_NE(image, nullptr);
    image->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // If the menu were still up when the command ran, the hook would have recorded "image, menu
    // ouvert" and this would fail.
    EXPECT_EQ(calls, QStringList { QStringLiteral("image") });
    EXPECT_FALSE(importMenu->isVisible());
    EXPECT_EQ(fromRoot(QStringLiteral("Image...")), nullptr);

    // "Menu", then "Quitter".
    QAccessibleInterface *menuButton = findAccessible(root, QAccessible::Button, QStringLiteral("Menu"));
    ASSERT_NE(menuButton, nullptr);
    menuButton->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(w.menuFrame()->isVisible());
    // Asks for the pop-up role, since the button pressed above has the same name.
    QAccessibleInterface *menu = findAccessible(root, QAccessible::PopupMenu, QStringLiteral("Menu"));
    ASSERT_NE(menu, nullptr);
    // Confirms that the object found in the tree is the window's own panel and not something else
    // called "Menu".
    EXPECT_EQ(menu->object(), w.menuFrame());
    // Searched from the panel and not from the root, so the entry is known to belong to this menu.
    QAccessibleInterface *quit = findAccessible(menu, QAccessible::MenuItem, QStringLiteral("Quitter"));
    ASSERT_NE(quit, nullptr);
    quit->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(w.isVisible());
}
