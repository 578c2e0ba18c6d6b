#include "ui/app/main_window.h"

#include "core/common/desktop_shell.h"
#include "core/messaging/web_address.h"
#include "core/settings/app_settings.h"
#include "ui/app/alert_window.h"
#include "ui/app/app_menu_panel.h"
#include "ui/app/document_area.h"
#include "ui/app/ribbon_bar.h"
#include "ui/common/accessibility.h"
#include "ui/common/app_events.h"
#include "ui/common/cancellable_work.h"
#include "ui/common/form_helpers.h"
#include "ui/common/gauge_controller.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/shared_look.h"
#include "ui/dialogs/balloon_hint.h"
#include "ui/dialogs/window_placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QNetworkInformation>
#include <QPainter>
#include <QRegularExpression>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <exception>

static void initAppResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vlui_app);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

constexpr int balloonDelayMs = 2500;
constexpr int userStatusDelayMs = 7500;
constexpr int hintBalloonDelayMs = 7500;

QIcon appIcon(const char *name)
{
    return QIcon(QStringLiteral(":/vellumio/app/") + QString::fromLatin1(name));
}

// Status texts may name colours as the system does ("clHotLight"): draw them as real colours.
QString displayMarkup(const QString &text)
{
    static const QRegularExpression colour(
        QStringLiteral("color\\s*=\\s*\"?(cl[A-Za-z]+)\"?"), QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    QRegularExpressionMatch m;
    int from = 0;
    while ((m = colour.match(out, from)).hasMatch()) {
        const QColor c = xxNamedColor(m.captured(1));
        const QString replacement
            = QStringLiteral("color=\"%1\"").arg(c.isValid() ? c.name() : QStringLiteral("#000000"));
        out.replace(m.capturedStart(), m.capturedLength(), replacement);
        from = m.capturedStart() + replacement.size();
    }
    return out;
}

QString hintHtml(const QString &title, const QString &notes, bool withPicture)
{
    QString html = QStringLiteral("<table cellspacing=\"4\"><tr>");
    if (withPicture)
        html += QStringLiteral(
            "<td valign=\"top\"><img src=\":/vellumio/app/app.svg\" width=\"32\" height=\"32\"></td>");
    html += QStringLiteral("<td><b>%1</b>").arg(title.toHtmlEscaped());
    if (!notes.isEmpty())
        html += QStringLiteral("<br>%1").arg(notes.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
    html += QStringLiteral("</td></tr></table>");
    return html;
}

} // namespace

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

MainWindow::~MainWindow()
{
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
    OBJ_FormSizeAndPosition = std::make_unique<FormSizeKeeper>(this, sizeAndPosSection(), formName());

    // Application messages (the scanner-panel refresh).
    qApp->installEventFilter(this);
}

void MainWindow::buildRibbon()
{
    OBJ_TBPAGER = new RibbonBar(this);
    setMenuWidget(OBJ_TBPAGER);
    PB_QA_NUMERISER = OBJ_TBPAGER->addQuickAccessButton(
        QStringLiteral("PB_QA_NUMERISER"), appIcon("scan.svg"), QStringLiteral("Numériser..."));
    PAGE_IMAGES = OBJ_TBPAGER->addPage(QStringLiteral("PAGE_IMAGES"), QStringLiteral("Images"));
    PAGE_OUTILS = OBJ_TBPAGER->addPage(QStringLiteral("PAGE_OUTILS"), QStringLiteral("Outils"));
    QFrame *acquerir
        = OBJ_TBPAGER->addGroup(PAGE_IMAGES, QStringLiteral("TB_IMAGES_ACQUERIR"), QStringLiteral("Acquérir"));
    QFrame *traiter
        = OBJ_TBPAGER->addGroup(PAGE_IMAGES, QStringLiteral("TB_IMAGES_TRAITER"), QStringLiteral("Traiter"));
    QFrame *parametrer
        = OBJ_TBPAGER->addGroup(PAGE_OUTILS, QStringLiteral("TB_OUTILS_PARAMETRER"), QStringLiteral("Paramétrer"));
    PB_IMAGESACQUERIR_NUMERISER = OBJ_TBPAGER->addLargeButton(
        acquerir, QStringLiteral("PB_IMAGESACQUERIR_NUMERISER"), appIcon("scan.svg"), QStringLiteral("Numériser..."));
    PB_IMAGESACQUERIR_IMPORTER = OBJ_TBPAGER->addLargeButton(
        acquerir, QStringLiteral("PB_IMAGESACQUERIR_IMPORTER"), appIcon("import.svg"), QStringLiteral("Importer"));
    PB_IMAGESTRAITER_PHOTOCOPIER = OBJ_TBPAGER->addLargeButton(traiter, QStringLiteral("PB_IMAGESTRAITER_PHOTOCOPIER"),
        appIcon("photocopy.svg"), QStringLiteral("Photocopier..."));
    PB_IMAGESTRAITER_ASSEMBLER = OBJ_TBPAGER->addLargeButton(
        traiter, QStringLiteral("PB_IMAGESTRAITER_ASSEMBLER"), appIcon("assemble.svg"), QStringLiteral("Assembler..."));
    PB_OUTILSPARAM_SELECT = OBJ_TBPAGER->addLargeButton(
        parametrer, QStringLiteral("PB_OUTILSPARAM_SELECT"), appIcon("select.svg"), QStringLiteral("Sélectionner..."));
    PB_OUTILSPARAM_OPTIONS = OBJ_TBPAGER->addLargeButton(
        parametrer, QStringLiteral("PB_OUTILSPARAM_OPTIONS"), appIcon("options.svg"), QStringLiteral("Options..."));
}

// The pop-up menus of the scan and import buttons, and what every ribbon button runs.
void MainWindow::buildRibbonMenus()
{
    PMNU_SCAN = new QMenu(this);
    PMNU_SCAN->setObjectName(QStringLiteral("PMNU_SCAN"));
    QAction *scan1 = PMNU_SCAN->addAction(appIcon("scan.svg"), QStringLiteral("Numériser 1 page"));
    scan1->setObjectName(QStringLiteral("PMNU_SCAN_1PAGE"));
    QAction *scanBloc = PMNU_SCAN->addAction(appIcon("scanbloc.svg"), QStringLiteral("Numériser en bloc vers PDF"));
    scanBloc->setObjectName(QStringLiteral("PMNU_SCAN_BLOC2PDF"));
    connect(scan1, &QAction::triggered, this, &MainWindow::PMNU_SCAN_1PAGEClick);
    connect(scanBloc, &QAction::triggered, this, &MainWindow::PMNU_SCAN_BLOC2PDFClick);

    PMNU_IMPORT = new QMenu(this);
    PMNU_IMPORT->setObjectName(QStringLiteral("PMNU_IMPORT"));
    QAction *importImage = PMNU_IMPORT->addAction(appIcon("image.svg"), QStringLiteral("Image..."));
    importImage->setObjectName(QStringLiteral("PMNU_IMPORT_IMAGE"));
    PMNU_IMPORT->addSeparator();
    QAction *importPdf = PMNU_IMPORT->addAction(appIcon("pdfpage.svg"), QStringLiteral("Page d'un fichier PDF..."));
    importPdf->setObjectName(QStringLiteral("PMNU_IMPORT_PDFPAGE"));
    connect(importImage, &QAction::triggered, this, &MainWindow::PMNU_IMPORT_IMAGEClick);
    connect(importPdf, &QAction::triggered, this, &MainWindow::PMNU_IMPORT_PDFPAGEClick);

    connect(PB_QA_NUMERISER, &QToolButton::clicked, this, &MainWindow::PB_QA_NUMERISERClick);
    connect(PB_IMAGESACQUERIR_NUMERISER, &QToolButton::clicked, this, &MainWindow::PB_IMAGESACQUERIR_NUMERISERClick);
    connect(PB_IMAGESACQUERIR_IMPORTER, &QToolButton::clicked, this, &MainWindow::PB_IMAGESACQUERIR_IMPORTERClick);
    connect(PB_IMAGESTRAITER_PHOTOCOPIER, &QToolButton::clicked, this, &MainWindow::PB_IMAGESTRAITER_PHOTOCOPIERClick);
    connect(PB_IMAGESTRAITER_ASSEMBLER, &QToolButton::clicked, this, &MainWindow::PB_IMAGESTRAITER_ASSEMBLERClick);
    connect(PB_OUTILSPARAM_SELECT, &QToolButton::clicked, this, &MainWindow::PB_OUTILSPARAM_SELECTClick);
    connect(PB_OUTILSPARAM_OPTIONS, &QToolButton::clicked, this, &MainWindow::PB_OUTILSPARAM_OPTIONSClick);
    connect(OBJ_TBPAGER->menuButton(), &QToolButton::clicked, this, &MainWindow::PB_SHAPEBUTTONClick);
    connect(OBJ_TBPAGER, &RibbonBar::pageChanging, this, &MainWindow::OBJ_TBPAGERChanging);
}

// The document area, its tabs at the bottom and the button listing the open documents.
void MainWindow::buildDocumentArea()
{
    OBJ_MDIAREA = new DocumentArea(this);
    setCentralWidget(OBJ_MDIAREA);
    // A child of the window, not of the document area, laid over the area's tab row: the area's
    // accessible object lists only its documents, so a child of its own would be out of reach of
    // a screen reader.
    OBJ_TABLIST = new QToolButton(this);
    OBJ_TABLIST->setObjectName(QStringLiteral("OBJ_TABLIST"));
    OBJ_TABLIST->setArrowType(Qt::UpArrow);
    OBJ_TABLIST->setAutoRaise(true);
    OBJ_TABLIST->setToolTip(QStringLiteral("Liste des documents ouverts"));
    // An arrow has no text: a screen reader says the hint.
    OBJ_TABLIST->setAccessibleName(OBJ_TABLIST->toolTip());
    auto *tabList = new QMenu(OBJ_TABLIST);
    tabList->setObjectName(QStringLiteral("PMNU_TABLIST"));
    // The list opens on a click (not as the button's own instant pop-up menu, which Qt's
    // accessible actions cannot open), filled at that moment and laid above the arrow, over
    // the tabs' row at the bottom of the window.
    connect(OBJ_TABLIST, &QToolButton::clicked, this, [this, tabList] {
        tabList->clear();
        for (QMdiSubWindow *sub : OBJ_MDIAREA->subWindowList(QMdiArea::CreationOrder)) {
            QString title = sub->windowTitle();
            title.replace(QStringLiteral("[*]"), sub->isWindowModified() ? QStringLiteral("*") : QString());
            QAction *a = tabList->addAction(title);
            a->setCheckable(true);
            a->setChecked(sub == OBJ_MDIAREA->activeSubWindow());
            QPointer<QMdiSubWindow> target(sub);
            connect(a, &QAction::triggered, this, [this, target] {
                if (target)
                    OBJ_MDIAREA->setActiveSubWindow(target);
            });
        }
        const QSize size = tabList->sizeHint();
        const QPoint topRight = OBJ_TABLIST->mapToGlobal(QPoint(OBJ_TABLIST->width(), 0));
        tabList->popup(QPoint(topRight.x() - size.width(), topRight.y() - size.height()));
    });
    OBJ_TABLIST->hide();
    connect(OBJ_MDIAREA, &QMdiArea::subWindowActivated, this, [this] { placeTabListButton(); });
}

// Status bar: user status and scanner.
void MainWindow::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("OBJ_SBMAIN"));
    bar->setSizeGripEnabled(false);
    OBJ_SBPANEL0 = new QLabel(bar);
    OBJ_SBPANEL0->setObjectName(QStringLiteral("OBJ_SBPANEL0"));
    OBJ_SBPANEL0->setTextFormat(Qt::RichText);
    OBJ_SBPANEL1 = new QLabel(bar);
    OBJ_SBPANEL1->setObjectName(QStringLiteral("OBJ_SBPANEL1"));
    OBJ_SBPANEL1->setAlignment(Qt::AlignCenter);
    bar->addWidget(OBJ_SBPANEL0, 1);
    bar->addPermanentWidget(OBJ_SBPANEL1);
    OBJ_SBPANEL0->setText(QStringLiteral("Prêt"));
    FStatusText = QStringLiteral("Prêt");
}

void MainWindow::FormCreate()
{
    bool failed = false;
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
        guarded([&] {
            InstallGaugeFactory();
            FGeneral = std::make_unique<AppSettings>();
            ShowSettingsStartProblems(*FGeneral);
            if (!FGeneral->InitOK())
                failed = true;
        });
        guarded([&] { applyStyles(); });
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
        guarded([&] {
            if (FServices.TwainInit && FServices.TwainInit() != 1)
                failed = true;
        });
        guarded([&] { CheckStoredScanner(); });
        guarded([&] { OBJ_FormSizeAndPosition->Restore(); });
        guarded([&] { applyHints(); });
        // The update check runs once the window shows (runStartUpUpdateCheck): a slow site
        // must not hold the window back. The welcome text waits for its outcome.
        guarded([&] { FUpdateCheckPending = bool(FServices.CheckForUpdates); });
    } catch (const std::exception &e) {
        showStartFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showStartFailure(QString());
    }

    if (failed)
        FInitFailed = true;
    else if (!FUpdateCheckPending)
        ShowWelcomeStatus();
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
    statusBar()->setStyleSheet(
        QStringLiteral("QStatusBar#OBJ_SBMAIN { background: %1; color: %2; border-top: 1px solid #d5d8dc; }"
                       "QStatusBar#OBJ_SBMAIN::item { border: none; }"
                       "QLabel#OBJ_SBPANEL0 { color: %2; padding: 2px 8px; }"
                       "QLabel#OBJ_SBPANEL1 { color: %2; padding: 2px 8px;"
                       " border-left: 1px solid #d5d8dc; }")
            .arg(OBJ_SBSTYLER->barColor().name(), OBJ_SBSTYLER->textColor().name()));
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
        tabs->installEventFilter(this);
    }
    OBJ_TBPAGER->setCurrentPage(0);
}

// The help balloon's delay, the tooltip look and the hints of the ribbon buttons.
void MainWindow::applyHints()
{
    OBJ_BALLOONHINT->setDelay(hintBalloonDelayMs);
    QPalette tip = QToolTip::palette();
    tip.setColor(QPalette::ToolTipBase, xxNamedColor(QStringLiteral("clInfoBk")));
    tip.setColor(QPalette::ToolTipText, xxNamedColor(QStringLiteral("clBtnText")));
    QToolTip::setPalette(tip);
    QToolTip::setFont(GetUIFont());
    const QString scanHint = QStringLiteral("Lancez la numérisation d'un document depuis une source compatible "
                                            "TWAIN (scanneur, imprimante multi-fonctions, etc.).");
    SetButtonHint(PB_QA_NUMERISER, scanHint);
    SetButtonHint(PB_IMAGESACQUERIR_NUMERISER, scanHint);
    SetButtonHint(PB_IMAGESACQUERIR_IMPORTER,
        QStringLiteral("Importez un document depuis votre disque dur, un emplacement réseau, le "
                       "cloud, etc."));
    SetButtonHint(PB_IMAGESTRAITER_PHOTOCOPIER,
        QStringLiteral("Effectuez une photocopie très simplement. Cliquez puis laissez-vous guider."));
    SetButtonHint(PB_IMAGESTRAITER_ASSEMBLER,
        QStringLiteral("Assemblez des documents ouverts afin de réaliser un document PDF "
                       "multi-pages."));
    SetButtonHint(PB_OUTILSPARAM_SELECT,
        QStringLiteral("Sélectionnez la source d'acquisition de documents (la source doit être "
                       "compatible TWAIN)."));
    SetButtonHint(PB_OUTILSPARAM_OPTIONS,
        QStringLiteral("Paramétrez l'application conformément à vos besoins et adaptez les "
                       "paramètrages à votre utilisation."));
    PB_IMAGESACQUERIR_NUMERISER->setMenu(PMNU_SCAN);
    PB_IMAGESACQUERIR_NUMERISER->setPopupMode(QToolButton::MenuButtonPopup);
}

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
    if (!FInitFailed)
        OBJ_FormSizeAndPosition->Save();
    FGeneral.reset();
    FStatusStyler.reset();
}

void MainWindow::disableMissingCommands()
{
    const auto unavailable = [this](QWidget *control, bool missing) {
        if (!missing)
            return;
        control->setEnabled(false);
        if (auto *button = qobject_cast<QToolButton *>(control))
            SetButtonHint(button, unavailableHint());
        else
            control->setToolTip(unavailableHint());
    };
    const auto unavailableAction = [](QAction *action, bool missing) {
        if (!missing || !action)
            return;
        action->setEnabled(false);
        action->setToolTip(unavailableHint());
        action->setStatusTip(unavailableHint());
    };
    const bool noScan = !FServices.ScanDocuments;
    unavailable(PB_QA_NUMERISER, noScan);
    unavailableAction(PMNU_SCAN->findChild<QAction *>(QStringLiteral("PMNU_SCAN_1PAGE")), noScan);
    unavailableAction(PMNU_SCAN->findChild<QAction *>(QStringLiteral("PMNU_SCAN_BLOC2PDF")), !FServices.ScanBlockToPdf);
    // The large scan button stays usable while one of its menu's entries is.
    unavailable(PB_IMAGESACQUERIR_NUMERISER, noScan && !FServices.ScanBlockToPdf);
    unavailableAction(PMNU_IMPORT->findChild<QAction *>(QStringLiteral("PMNU_IMPORT_IMAGE")), !FServices.ImportImage);
    unavailableAction(
        PMNU_IMPORT->findChild<QAction *>(QStringLiteral("PMNU_IMPORT_PDFPAGE")), !FServices.ImportPdfPage);
    unavailable(PB_IMAGESACQUERIR_IMPORTER, !FServices.ImportImage && !FServices.ImportPdfPage);
    unavailable(PB_IMAGESTRAITER_PHOTOCOPIER, !FServices.Photocopy);
    unavailable(PB_IMAGESTRAITER_ASSEMBLER, !FServices.Assemble);
    unavailable(PB_OUTILSPARAM_SELECT, !FServices.TwainSelect);
    unavailable(PB_OUTILSPARAM_OPTIONS, !FServices.ShowOptionsDialog);
    if (QWidget *menuOptions = OBJ_MENUFRAME->findChild<QWidget *>(QStringLiteral("MNU_FILE_OPTIONS")))
        unavailable(menuOptions, !FServices.ShowOptionsDialog);
}

void MainWindow::SetButtonHint(QToolButton *button, const QString &text)
{
    button->setCursor(Qt::PointingHandCursor);
    const QString title = button->text().remove(QStringLiteral("..."));
    button->setProperty("hintTitle", title);
    button->setProperty("hintNotes", text);
    button->setToolTip(text.isEmpty() ? QString() : hintHtml(title, text, true));
}

void MainWindow::SetStatusText(const QString &text, bool autoReset)
{
    FStatusText = text.isEmpty() ? QStringLiteral("Prêt") : text;
    OBJ_SBPANEL0->setText(displayMarkup(FStatusText));
    if (!text.isEmpty() && autoReset)
        TIMER_UserStatusText->start();
}

QString MainWindow::StatusText() const
{
    return FStatusText;
}

QString MainWindow::ScannerPanelText() const
{
    return OBJ_SBPANEL1->text();
}

void MainWindow::ShowWelcomeStatus()
{
    if (FWelcomeShown)
        return;
    SetStatusText(QStringLiteral("Bienvenue dans <B><FONT color=\"%1\">%2</FONT></B> !")
                      .arg(QStringLiteral("clHotLight"), QStringLiteral("Vellumio")),
        true);
    FWelcomeShown = true;
}

void MainWindow::TIMER_UserStatusTextTimer()
{
    TIMER_UserStatusText->stop();
    if (FWelcomeShown)
        SetStatusText(QString(), false);
    else
        ShowWelcomeStatus();
}

void MainWindow::ShowAlert(const QString &caption, const QString &text)
{
    try {
        OBJ_AlertWindow->setCaptionText(caption);
        OBJ_AlertWindow->setText(text);
        OBJ_AlertWindow->popup();
    } catch (...) {
        // A toast that cannot pop up is not worth a message.
    }
}

void MainWindow::UpdateScannerPanel()
{
    const int index = FGeneral ? FGeneral->NumScanner() : -1;
    if (index == -1) {
        OBJ_SBPANEL1->setText(QStringLiteral("(Aucun)"));
        OBJ_SBPANEL1->setToolTip(QString());
        OBJ_SBPANEL1->setProperty("hintTitle", QString());
        OBJ_SBPANEL1->setProperty("hintNotes", QString());
    } else {
        QString name = FServices.TwainSourceName ? FServices.TwainSourceName(index) : FGeneral->LibScanner();
        const QString details = FServices.TwainSourceDetails ? FServices.TwainSourceDetails(index) : QString();
        const QString title = QStringLiteral("Périphérique \"%1\" !").arg(name);
        OBJ_SBPANEL1->setText(name);
        OBJ_SBPANEL1->setProperty("hintTitle", title);
        OBJ_SBPANEL1->setProperty("hintNotes", details);
        OBJ_SBPANEL1->setToolTip(hintHtml(title, details, false));
    }
    OBJ_SBPANEL1->setFixedWidth(OBJ_SBPANEL1->fontMetrics().horizontalAdvance(OBJ_SBPANEL1->text()) + 58);
    FormResize();
}

void MainWindow::FormResize()
{
    // Panel 0 takes what panel 1 leaves.
    OBJ_SBPANEL0->setMinimumWidth(0);
    OBJ_SBPANEL0->setMaximumWidth(qMax(0, width() - OBJ_SBPANEL1->width()));
    placeTabListButton();
}

QMdiSubWindow *MainWindow::addDocumentWindow(QWidget *window)
{
    QMdiSubWindow *sub = OBJ_MDIAREA->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    OBJ_MDIAREA->setActiveSubWindow(sub);
    connect(sub, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { placeTabListButton(); }); });
    placeTabListButton();
    OBJ_MDIAREA->viewport()->update();
    return sub;
}

bool MainWindow::FormCloseQuery()
{
    const QList<QMdiSubWindow *> windows = OBJ_MDIAREA->subWindowList(QMdiArea::CreationOrder);
    for (const QPointer<QMdiSubWindow> sub : windows) {
        if (!sub)
            continue;
        // A window's background work (an edit, an export) is stopped and waited for first.
        if (auto *work = dynamic_cast<CancellableWork *>(sub.data()))
            work->cancelWorkAndWait();
        else if (auto *inner = dynamic_cast<CancellableWork *>(sub->widget()))
            inner->cancelWorkAndWait();
        if (sub && !sub->close())
            return false;
    }
    return true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    OBJ_AlertWindow->dismiss();
    QMainWindow::closeEvent(event);
}

void MainWindow::FormActivate()
{
    if (FActivated)
        return;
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
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (FUpdateCheckPending && !event->spontaneous())
        QTimer::singleShot(0, this, &MainWindow::runStartUpUpdateCheck);
}

void MainWindow::runStartUpUpdateCheck()
{
    if (!FUpdateCheckPending)
        return;
    FUpdateCheckPending = false;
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

void MainWindow::OBJ_TIMERBALLOONHINTTimer()
{
    OBJ_TIMERBALLOONHINT->stop();
    if (FGeneral && FGeneral->ShowHelpBalloons() && OBJ_TBPAGER->currentPageWidget() == PAGE_IMAGES)
        OBJ_BALLOONHINT->ShowBalloonLater(PB_IMAGESACQUERIR_NUMERISER,
            QStringLiteral("Cliquez simplement sur ce bouton pour lancer la numérisation... "
                           "Vellumio va vous guider !"),
            QStringLiteral("Cliquez pour lancer la numérisation !"), 1);
}

void MainWindow::OBJ_TBPAGERChanging()
{
    hideBalloon();
}

void MainWindow::hideBalloon()
{
    OBJ_BALLOONHINT->HideBalloon();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == VLRefreshScannerEvent && watched == qApp) {
        UpdateScannerPanel();
        return true;
    }
    const bool placed = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    if (auto *tabs = qobject_cast<QTabBar *>(watched);
        (tabs && tabs->parent() == OBJ_MDIAREA
            && (placed || event->type() == QEvent::Show || event->type() == QEvent::Hide))
        || (placed && watched == OBJ_MDIAREA)) {
        QTimer::singleShot(0, this, [this] { placeTabListButton(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::placeTabListButton()
{
    if (FPlacingTabBar || !OBJ_MDIAREA)
        return;
    QTabBar *tabs = OBJ_MDIAREA->findChild<QTabBar *>();
    if (!tabs || !tabs->isVisible() || OBJ_MDIAREA->subWindowList().isEmpty()) {
        OBJ_TABLIST->hide();
        return;
    }
    FPlacingTabBar = true;
    // The tab-list button sits at the right end of the tab row; the tabs keep the rest.
    const int side = tabs->height();
    const QRect areaRect = OBJ_MDIAREA->rect();
    QRect g = tabs->geometry();
    const int right = areaRect.right() - side;
    if (g.right() > right) {
        g.setRight(right);
        tabs->setGeometry(g);
    }
    OBJ_TABLIST->setGeometry(QRect(OBJ_MDIAREA->mapTo(this, QPoint(right + 1, g.top())), QSize(side, side)));
    OBJ_TABLIST->show();
    OBJ_TABLIST->raise();
    FPlacingTabBar = false;
}

QPixmap MainWindow::backgroundPicture() const
{
    QPixmap pm(640, 400);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 640, 400);
    g.setColorAt(0.0, QColor(0xFF, 0xFF, 0xFF));
    g.setColorAt(1.0, QColor(0xE8, 0xF0, 0xFA));
    p.fillRect(pm.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.08);
    QIcon(QStringLiteral(":/vellumio/app/app.svg")).paint(&p, QRect(420, 170, 220, 220));
    return pm;
}

// Commands.

void MainWindow::PB_IMAGESACQUERIR_NUMERISERClick()
{
    PMNU_SCAN_1PAGEClick();
}

void MainWindow::PB_QA_NUMERISERClick()
{
    PB_IMAGESACQUERIR_NUMERISERClick();
}

void MainWindow::PMNU_SCAN_1PAGEClick()
{
    hideBalloon();
    if (FServices.ScanDocuments)
        FServices.ScanDocuments();
}

void MainWindow::PMNU_SCAN_BLOC2PDFClick()
{
    hideBalloon();
    if (FServices.ScanBlockToPdf)
        FServices.ScanBlockToPdf();
}

void MainWindow::PB_IMAGESACQUERIR_IMPORTERClick()
{
    hideBalloon();
    PopupBelow(PB_IMAGESACQUERIR_IMPORTER, PMNU_IMPORT);
}

void MainWindow::PMNU_IMPORT_IMAGEClick()
{
    hideBalloon();
    if (FServices.ImportImage)
        FServices.ImportImage();
}

void MainWindow::PMNU_IMPORT_PDFPAGEClick()
{
    hideBalloon();
    if (FServices.ImportPdfPage)
        FServices.ImportPdfPage();
}

void MainWindow::PB_IMAGESTRAITER_PHOTOCOPIERClick()
{
    hideBalloon();
    if (FServices.Photocopy)
        FServices.Photocopy();
}

void MainWindow::PB_IMAGESTRAITER_ASSEMBLERClick()
{
    hideBalloon();
    if (FServices.Assemble)
        FServices.Assemble();
}

void MainWindow::PB_OUTILSPARAM_SELECTClick()
{
    hideBalloon();
    if (!FServices.TwainSelect || !FGeneral)
        return;
    int index = -1;
    if (FServices.TwainSelect(index) == 1) {
        FGeneral->SetNumScanner(index);
        UpdateScannerPanel();
    }
}

void MainWindow::PB_OUTILSPARAM_OPTIONSClick()
{
    hideBalloon();
    ShowOptionsDialog();
}

void MainWindow::MNU_FILE_OPTIONSItemClick()
{
    hideBalloon();
    ShowOptionsDialog();
}

void MainWindow::ShowOptionsDialog()
{
    if (FServices.ShowOptionsDialog)
        FServices.ShowOptionsDialog();
}

void MainWindow::TE_SITEINTERNETClick()
{
    // Its status and result are not shown: without a connection the link opens nothing.
    OpenWebAddress(webSiteAddress(), nullptr, FServices.IsConnected);
}

void MainWindow::PB_SHAPEBUTTONClick()
{
    hideBalloon();
    QToolButton *menuButton = OBJ_TBPAGER->menuButton();
    if (OBJ_MENUFRAME->isVisible())
        return;
    FFocusBeforeMenu = QApplication::focusWidget();
    const QPoint topLeft = menuButton->mapToGlobal(QPoint(0, menuButton->height()));
    const QSize size(qMin(620, width() - 16), qMin(360, qMax(200, height() - 120)));
    OBJ_MENUFRAME->ShowAt(topLeft, size);
}
