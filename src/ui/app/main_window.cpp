// The main window itself: its making (the application menu, the alert toast, the timers, the
// stylers, the window placement), the start-up sequence and its styles, the stored-scanner check,
// closing, activation, the start-up update check and the window's events. The ribbon and its
// commands, the document area and the status bar each have a file of their own
// (main_window_*.cpp).

#include "ui/app/main_window.h"

#include "core/settings/app_settings.h"
#include "ui/app/alert_window.h"
#include "ui/app/app_menu_panel.h"
#include "ui/app/main_window_look.h"
#include "ui/app/ribbon_bar.h"
#include "ui/common/accessibility.h"
#include "ui/common/app_events.h"
#include "ui/common/form_helpers.h"
#include "ui/common/gauge_controller.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/shared_look.h"
#include "ui/dialogs/balloon_hint.h"
#include "ui/dialogs/window_placement_keeper.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMdiArea>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <exception>

using main_window::appIcon;

// The static local runs its initialiser once per process, so making a second window does not
// register the resources again. The function stands outside the unnamed namespace because
// Q_INIT_RESOURCE cannot be used inside a namespace.
static void initAppResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vlui_app);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// Milliseconds. Both intervals are set in buildWindow and again in applyFontAndTimers, so a change
// belongs here rather than at either use.
constexpr int balloonDelayMs = 2500;
constexpr int userStatusDelayMs = 7500;

} // namespace

// The order matters: the resources come before buildWindow, which loads an icon, and Attach
// receives a window whose widgets exist but whose settings do not, so General() still returns null
// there. FormCreate then runs the start-up.
MainWindow::MainWindow(Services services, QWidget *parent)
    : QMainWindow(parent)
    , FServices(std::move(services))
{
    initAppResources();
    // The pop-up menus and the application menu in the tree a screen reader walks.
    InstallApplicationAccessibility();
    buildWindow();
    if (FServices.Attach)
        FServices.Attach(*this);
    FormCreate();
    disableMissingCommands();
}

// The callbacks are cut off first; only then does FormDestroy save the placement, while the window
// and its child widgets still exist.
MainWindow::~MainWindow()
{
    // Done before FormDestroy frees the settings, so a late scanner-refresh event no longer
    // reaches UpdateScannerPanel through eventFilter.
    qApp->removeEventFilter(this);
    // The documents still open close with the widgets, after this object is gone: their area
    // must not call back into it (the newly active document, the tab-list button's place).
    if (OBJ_MDIAREA)
        OBJ_MDIAREA->disconnect(this);
    FormDestroy();
}

void MainWindow::buildWindow()
{
    setObjectName(QStringLiteral("VL20W001"));
    setWindowTitle(QStringLiteral("Vellumio"));
    setWindowIcon(appIcon("app.svg"));
    // Qt holds the resize event of a hidden window back until it is shown, so FormResize does not
    // run here, before the status bar panels it uses are built.
    resize(1024, 700);

    buildRibbon();
    buildRibbonMenus();
    // Menu frame.
    OBJ_MENUFRAME = new AppMenuPanel(this);
    OBJ_MENUFRAME->hide();
    connect(OBJ_MENUFRAME, &AppMenuPanel::optionsRequested, this, &MainWindow::MNU_FILE_OPTIONSItemClick);
    connect(OBJ_MENUFRAME, &AppMenuPanel::siteRequested, this, &MainWindow::TE_SITEINTERNETClick);
    // The menu from the keyboard; closing it with Escape gives the focus back.
    for (const QKeySequence &keys : { QKeySequence(Qt::ALT | Qt::Key_M), QKeySequence(Qt::Key_F10) }) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &MainWindow::PB_SHAPEBUTTONClick);
    }
    connect(OBJ_MENUFRAME, &AppMenuPanel::dismissed, this, [this] {
        // FFocusBeforeMenu is a QPointer: it turns null when the widget that had the focus has
        // been destroyed meanwhile, and the focus then goes to the menu button.
        QWidget *back = FFocusBeforeMenu ? FFocusBeforeMenu.data() : OBJ_TBPAGER->menuButton();
        activateWindow();
        back->setFocus(Qt::PopupFocusReason);
    });

    buildDocumentArea();
    buildStatusBar();
    // Alert toast and timers.
    OBJ_AlertWindow = new AlertWindow(this);
    OBJ_BALLOONHINT = new BalloonHint(this);
    OBJ_BALLOONHINT->setObjectName(QStringLiteral("OBJ_BALLOONHINT"));
    OBJ_TIMERBALLOONHINT = new QTimer(this);
    OBJ_TIMERBALLOONHINT->setObjectName(QStringLiteral("OBJ_TIMERBALLOONHINT"));
    OBJ_TIMERBALLOONHINT->setSingleShot(true);
    OBJ_TIMERBALLOONHINT->setInterval(balloonDelayMs);
    connect(OBJ_TIMERBALLOONHINT, &QTimer::timeout, this, &MainWindow::OBJ_TIMERBALLOONHINTTimer);
    TIMER_UserStatusText = new QTimer(this);
    TIMER_UserStatusText->setObjectName(QStringLiteral("TIMER_UserStatusText"));
    TIMER_UserStatusText->setSingleShot(true);
    TIMER_UserStatusText->setInterval(userStatusDelayMs);
    connect(TIMER_UserStatusText, &QTimer::timeout, this, &MainWindow::TIMER_UserStatusTextTimer);

    OBJ_TBSTYLER = new TxxStyler(QString(), this);
    OBJ_MENUSTYLER = new TxxStyler(QString(), this);
    OBJ_TABSETSTYLER = new TxxStyler(QString(), this);
    OBJ_SBSTYLER = new TxxStatusBarStyler(TxxStatusBarStyler::psWindows8, this);
    // Made here but not applied: FormCreate restores the placement and FormDestroy saves it.
    OBJ_FormSizeAndPosition = std::make_unique<WindowPlacementKeeper>(
        this, WindowPlacementKeeper::Rules::MainWindow, sizeAndPosSection(), formName());

    // Application messages (the scanner-panel refresh).
    qApp->installEventFilter(this);
}

// Runs the start-up as a chain of steps, several of which use what an earlier one made, so their
// order must be kept. A step reports failure by setting failed; an exception skips the rest of the
// chain and is shown by showStartFailure.
void MainWindow::FormCreate()
{
    bool failed = false;
    // Once failed is set, the steps that follow are skipped. For example, when TwainInit returns
    // 0, the scanner check, the placement, the hints and the update check do not run, and
    // FInitFailed becomes true.
    auto guarded = [&](auto &&step) {
        if (!failed)
            step();
    };

    try {
        FInitFailed = false;
        SetScreenCursor(Qt::WaitCursor);
        OBJ_TBPAGER->setCaption(QStringLiteral("Vellumio"));
        FActivated = false;
        FWelcomeShown = false;
        guarded([&] {
            if (FServices.RegisterImageFormats)
                FServices.RegisterImageFormats();
        });
        guarded([&] { applyFontAndTimers(); });
        // Must come before applyStyles, which reads the version and the 64-bit flag from FGeneral.
        // The start problems are shown before InitOK decides whether the start-up goes on.
        guarded([&] {
            InstallGaugeFactory();
            FGeneral = std::make_unique<AppSettings>();
            ShowSettingsStartProblems(*FGeneral);
            if (!FGeneral->InitOK())
                failed = true;
        });
        guarded([&] { applyStyles(); });
        // Needs the FStatusStyler that applyStyles has just made; the colour it returns becomes
        // the shared panel colour.
        guarded([&] {
            const QColor panel = InitStatusBarStyler(true, FStatusStyler.get());
            SetSharedPanelColor(panel);
        });
        guarded([&] {
            SharedLook &look = sharedLook();
            look.SBStyler = FStatusStyler.get();
            look.TBStyler = OBJ_TBSTYLER;
            look.MNUStyler = OBJ_MENUSTYLER;
            look.GaugeDefaultColor = clHotLight;
        });
        guarded([&] {
            OBJ_AlertWindow->setFont(GetUIFont());
            OBJ_AlertWindow->setGlyph(appIcon("app.svg"));
            OBJ_AlertWindow->setTextMargin(60);
        });
        // An empty service counts as success; with one present, a result other than 1 stops the
        // chain.
        guarded([&] {
            if (FServices.TwainInit && FServices.TwainInit() != 1)
                failed = true;
        });
        guarded([&] { CheckStoredScanner(); });
        guarded([&] { OBJ_FormSizeAndPosition->restore(); });
        guarded([&] { applyHints(); });
        // The update check runs once the window shows (runStartUpUpdateCheck): a slow site
        // must not hold the window back. The welcome text waits for its outcome.
        guarded([&] { FUpdateCheckPending = bool(FServices.CheckForUpdates); });
    } catch (const std::exception &e) {
        showStartFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showStartFailure(QString());
    }

    // Three outcomes: a failed start shows no welcome text, a start without an update check shows
    // it now, and one with a pending check leaves it to runStartUpUpdateCheck.
    if (failed)
        FInitFailed = true;
    else if (!FUpdateCheckPending)
        ShowWelcomeStatus();
    // Reached after an exception too, since both handlers swallow it, so the wait cursor does not
    // stay on.
    SetScreenCursor(Qt::ArrowCursor);
}

void MainWindow::showStartFailure(const QString &detail)
{
    ShowTaskMessage(tmkError, QStringLiteral("Erreur au démarrage !"),
        QStringLiteral("Le démarrage de %1 n'a pu être mené à son terme").arg(QStringLiteral("Vellumio")), detail);
}

void MainWindow::applyFontAndTimers()
{
    setFont(GetUIFont());
    OBJ_TIMERBALLOONHINT->stop();
    OBJ_TIMERBALLOONHINT->setInterval(balloonDelayMs);
    TIMER_UserStatusText->stop();
    TIMER_UserStatusText->setInterval(userStatusDelayMs);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, xxNamedColor(QStringLiteral("clWindow")));
    setPalette(pal);
}

// The menu frame, the stylers of the ribbon, menus, tabs and status bar, and the document area's
// tab row.
void MainWindow::applyStyles()
{
    OBJ_MENUFRAME->Prepare(FGeneral->AppVersion(), FGeneral->IsApplication64bit(), backgroundPicture());
    OBJ_TBSTYLER->setStyle(QStringLiteral("bsWindows8"));
    OBJ_MENUSTYLER->setStyle(QStringLiteral("osWindows8"));
    FStatusStyler = std::make_unique<TxxStatusBarStyler>(TxxStatusBarStyler::psWindows8);
    OBJ_TABSETSTYLER->setStyle(QStringLiteral("tsWindows8"));
    OBJ_SBSTYLER->assign(*FStatusStyler);
    // %2 occurs in three rules; the single two-argument arg call fills them all with the text
    // colour, and %1 with the bar colour.
    statusBar()->setStyleSheet(
        QStringLiteral("QStatusBar#OBJ_SBMAIN { background: %1; color: %2; border-top: 1px solid #d5d8dc; }"
                       "QStatusBar#OBJ_SBMAIN::item { border: none; }"
                       "QLabel#OBJ_SBPANEL0 { color: %2; padding: 2px 8px; }"
                       "QLabel#OBJ_SBPANEL1 { color: %2; padding: 2px 8px;"
                       " border-left: 1px solid #d5d8dc; }")
            .arg(OBJ_SBSTYLER->barColor().name(), OBJ_SBSTYLER->textColor().name()));
    // QMdiArea creates its tab bar on entering the tabbed view, so this must precede the findChild
    // below, which would otherwise find nothing to name, style or watch.
    OBJ_MDIAREA->setViewMode(QMdiArea::TabbedView);
    OBJ_MDIAREA->setTabPosition(QTabWidget::South);
    OBJ_MDIAREA->setTabShape(QTabWidget::Rounded);
    OBJ_MDIAREA->setTabsClosable(true);
    OBJ_MDIAREA->setTabsMovable(true);
    OBJ_MDIAREA->setDocumentMode(true);
    if (QTabBar *tabs = OBJ_MDIAREA->findChild<QTabBar *>()) {
        tabs->setObjectName(QStringLiteral("OBJ_MDITABSET"));
        tabs->setUsesScrollButtons(true);
        tabs->setElideMode(Qt::ElideMiddle);
        // Many documents scroll the tab row rather than shrink every title to nothing.
        tabs->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 190px; max-width: 280px; }"));
        // Lets eventFilter move the tab-list button when the tab row is moved, resized, shown or
        // hidden.
        tabs->installEventFilter(this);
    }
    OBJ_TBPAGER->setCurrentPage(0);
}

// Passes the stored index and name by reference, so the service can replace them, and writes the
// result back. If it returns anything but 1, a stored index 2 becomes -1 and the name is emptied.
// Without the service the stored values stay as they are. The panel is refreshed in both cases.
void MainWindow::CheckStoredScanner()
{
    int index = FGeneral->NumScanner();
    QString name = FGeneral->LibScanner();
    // The acquisition service's stored-scanner check: it asks about a missing scanner itself.
    if (FServices.TwainResolve) {
        if (FServices.TwainResolve(index, name) != 1) {
            index = -1;
            name.clear();
        }
        FGeneral->SetNumScanner(index);
        FGeneral->SetLibScanner(name);
    }
    UpdateScannerPanel();
}

void MainWindow::FormDestroy()
{
    // The steps that set failed all come before the placement is restored, so after such a start
    // the window still has its default size, and saving it would overwrite the user's stored
    // placement.
    if (!FInitFailed)
        OBJ_FormSizeAndPosition->save();
    FGeneral.reset();
    FStatusStyler.reset();
}

void MainWindow::FormResize()
{
    // Panel 0 takes what panel 1 leaves.
    OBJ_SBPANEL0->setMinimumWidth(0);
    // With a window 1024 wide and panel 1 at 300, panel 0 may take up to 724. The lower bound of 0
    // matters when the window is narrower than panel 1, since a widget's maximum width cannot be
    // negative.
    OBJ_SBPANEL0->setMaximumWidth(qMax(0, width() - OBJ_SBPANEL1->width()));
    placeTabListButton();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Only once every document has agreed: a refused close returns above and leaves the toast
    // alone.
    OBJ_AlertWindow->dismiss();
    QMainWindow::closeEvent(event);
}

void MainWindow::FormActivate()
{
    if (FActivated)
        return;
    // Set before the toast is shown, so an activation change that arrives meanwhile finds the work
    // already done.
    FActivated = true;
    OBJ_TIMERBALLOONHINT->start();
    ShowAlert(QStringLiteral("Bienvenue dans %1 !").arg(QStringLiteral("Vellumio")),
        QStringLiteral("Vous pouvez désormais commencer à utiliser %1.").arg(QStringLiteral("Vellumio"))
            + QStringLiteral("\n")
            + QStringLiteral("Il vous accompagnera dans toutes vos numérisations de documents."));
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Qt sends ActivationChange on losing activation as well as on gaining it; isActiveWindow
    // keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and are ignored. The zero timer lets the show finish and control return to the
    // event loop before the check starts.
    if (FUpdateCheckPending && !event->spontaneous())
        QTimer::singleShot(0, this, &MainWindow::runStartUpUpdateCheck);
}

void MainWindow::runStartUpUpdateCheck()
{
    // Two shows can queue two calls before the first one runs; clearing the flag before calling
    // the service makes the second return here. The flag is set only when CheckForUpdates is
    // present, so the call needs no test of its own.
    if (!FUpdateCheckPending)
        return;
    FUpdateCheckPending = false;
    // The answer may come after the window is destroyed; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<MainWindow> self(this);
    FServices.CheckForUpdates(false, [self](bool found) {
        // Unless a newer version was announced (its text shows first), the welcome text follows.
        if (self && !found)
            self->ShowWelcomeStatus();
    });
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application object, so it sees the events of other objects too, hence
    // the test on watched. Returning true ends the refresh event here; other events go on to the
    // base class.
    if (event->type() == VLRefreshScannerEvent && watched == qApp) {
        UpdateScannerPanel();
        return true;
    }
    const bool placed = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    // The parent test leaves out tab bars that do not belong to the document area, whose events
    // pass through here as well.
    if (auto *tabs = qobject_cast<QTabBar *>(watched);
        (tabs && tabs->parent() == OBJ_MDIAREA
            && (placed || event->type() == QEvent::Show || event->type() == QEvent::Hide))
        || (placed && watched == OBJ_MDIAREA)) {
        // A filter runs before the watched widget handles the event, so the button is placed on
        // the next pass of the event loop. Giving this as context cancels the call if the window
        // is destroyed first.
        QTimer::singleShot(0, this, [this] { placeTabListButton(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

QPixmap MainWindow::backgroundPicture() const
{
    QPixmap pm(640, 400);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 640, 400);
    g.setColorAt(0.0, QColor(0xFF, 0xFF, 0xFF));
    g.setColorAt(1.0, QColor(0xE8, 0xF0, 0xFA));
    // A new QPixmap holds undefined pixels, so the gradient must cover all of it before anything
    // else is drawn.
    p.fillRect(pm.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    // Set after the fill, so only the mark is faint. Its square ends at 420 + 220 = 640, the right
    // edge, and at 170 + 220 = 390, ten pixels above the bottom.
    p.setOpacity(0.08);
    QIcon(QStringLiteral(":/vellumio/app/app.svg")).paint(&p, QRect(420, 170, 220, 220));
    return pm;
}
