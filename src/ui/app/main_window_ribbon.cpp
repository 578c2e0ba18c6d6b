// The main window's ribbon and its commands: the quick-access button, the pages, groups and large
// buttons, the scan and import pop-up menus, the hints of the buttons (and the help balloon over
// the scan button), the commands left without a service, and what every button and the
// application menu run.

#include "ui/app/main_window.h"

#include "core/messaging/web_address.h"
#include "core/settings/app_settings.h"
#include "ui/app/app_menu_panel.h"
#include "ui/app/main_window_look.h"
#include "ui/app/ribbon_bar.h"
#include "ui/common/form_helpers.h"
#include "ui/dialogs/balloon_hint.h"

#include <QApplication>
#include <QMenu>
#include <QToolButton>
#include <QToolTip>

using main_window::appIcon;
using main_window::hintHtml;

namespace {

// applyHints() hands this to the help balloon; 7500 ms is seven and a half seconds.
constexpr int hintBalloonDelayMs = 7500;

} // namespace

// Creates the pages, groups and buttons but connects nothing: buildRibbonMenus() wires the buttons
// and applyHints() gives them their hints, so both have to run after this.
void MainWindow::buildRibbon()
{
    // setMenuWidget() puts the ribbon where the menu bar would be, and the main window takes
    // ownership of it.
    OBJ_TBPAGER = new RibbonBar(this);
    setMenuWidget(OBJ_TBPAGER);
    PB_QA_NUMERISER = OBJ_TBPAGER->addQuickAccessButton(
        QStringLiteral("PB_QA_NUMERISER"), appIcon("scan.svg"), QStringLiteral("Numériser..."));
    // The page is kept in a member because OBJ_TIMERBALLOONHINTTimer() compares it with the
    // current page before it shows the balloon.
    PAGE_IMAGES = OBJ_TBPAGER->addPage(QStringLiteral("PAGE_IMAGES"), QStringLiteral("Images"));
    PAGE_OUTILS = OBJ_TBPAGER->addPage(QStringLiteral("PAGE_OUTILS"), QStringLiteral("Outils"));
    // The groups stay local: they are needed only here, as the holders of the large buttons.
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
    // The two menus open in different ways: applyHints() attaches this one to the large scan
    // button, while PB_IMAGESACQUERIR_IMPORTERClick() pops up PMNU_IMPORT itself.
    PMNU_SCAN = new QMenu(this);
    PMNU_SCAN->setObjectName(QStringLiteral("PMNU_SCAN"));
    QAction *scan1 = PMNU_SCAN->addAction(appIcon("scan.svg"), QStringLiteral("Numériser 1 page"));
    // disableMissingCommands() finds the menu entries by these object names. Its helper skips an
    // entry that is not found, so a name changed here alone would leave the entry enabled without
    // its service, with no error.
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
    // pageChanging carries the old and the new index; the slot takes neither, and Qt drops the
    // extra arguments.
    connect(OBJ_TBPAGER, &RibbonBar::pageChanging, this, &MainWindow::OBJ_TBPAGERChanging);
}

// The help balloon's delay, the tooltip look and the hints of the ribbon buttons.
void MainWindow::applyHints()
{
    // Needs the balloon, the ribbon buttons and PMNU_SCAN to exist already. It has to run before
    // disableMissingCommands(), or the ordinary hints would replace the ones saying that a command
    // is unavailable.
    OBJ_BALLOONHINT->setDelay(hintBalloonDelayMs);
    // Only two colours change in a copy of the current palette; the palette and font set below
    // then apply to every tool tip of the application, not just the ribbon's.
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
    // MenuButtonPopup splits the button: its main part still emits clicked and scans one page, and
    // only its arrow opens PMNU_SCAN.
    PB_IMAGESACQUERIR_NUMERISER->setPopupMode(QToolButton::MenuButtonPopup);
}

// Works only towards disabling: a command whose service is present is left untouched, so calling
// this again after a service was added would not enable its button again. The ribbon, both menus
// and OBJ_MENUFRAME must be built first.
void MainWindow::disableMissingCommands()
{
    const auto unavailable = [this](QWidget *control, bool missing) {
        if (!missing)
            return;
        control->setEnabled(false);
        // A tool button goes through SetButtonHint() so that its hint keeps the title taken from
        // its label; another widget, such as the application menu's entry, gets the plain text.
        if (auto *button = qobject_cast<QToolButton *>(control))
            SetButtonHint(button, unavailableHint());
        else
            control->setToolTip(unavailableHint());
    };
    // Accepts a null action because the callers pass the result of findChild() unchecked.
    const auto unavailableAction = [](QAction *action, bool missing) {
        if (!missing || !action)
            return;
        action->setEnabled(false);
        action->setToolTip(unavailableHint());
        // A QMenu does not show the tool tips of its actions unless toolTipsVisible is set; the
        // status tip carries the same text to the window's status bar.
        action->setStatusTip(unavailableHint());
    };
    // With ScanBlockToPdf alone present, the quick-access button and the one-page entry are
    // disabled, while the block entry and the large scan button stay enabled.
    const bool noScan = !FServices.ScanDocuments;
    unavailable(PB_QA_NUMERISER, noScan);
    unavailableAction(PMNU_SCAN->findChild<QAction *>(QStringLiteral("PMNU_SCAN_1PAGE")), noScan);
    unavailableAction(PMNU_SCAN->findChild<QAction *>(QStringLiteral("PMNU_SCAN_BLOC2PDF")), !FServices.ScanBlockToPdf);
    // The large scan button stays usable while one of its menu's entries is.
    unavailable(PB_IMAGESACQUERIR_NUMERISER, noScan && !FServices.ScanBlockToPdf);
    unavailableAction(PMNU_IMPORT->findChild<QAction *>(QStringLiteral("PMNU_IMPORT_IMAGE")), !FServices.ImportImage);
    unavailableAction(
        PMNU_IMPORT->findChild<QAction *>(QStringLiteral("PMNU_IMPORT_PDFPAGE")), !FServices.ImportPdfPage);
    // The import button only opens its menu, so it is disabled when both entries are; with one
    // service left it still leads to that entry.
    unavailable(PB_IMAGESACQUERIR_IMPORTER, !FServices.ImportImage && !FServices.ImportPdfPage);
    unavailable(PB_IMAGESTRAITER_PHOTOCOPIER, !FServices.Photocopy);
    unavailable(PB_IMAGESTRAITER_ASSEMBLER, !FServices.Assemble);
    unavailable(PB_OUTILSPARAM_SELECT, !FServices.TwainSelect);
    unavailable(PB_OUTILSPARAM_OPTIONS, !FServices.ShowOptionsDialog);
    // The options dialog can also be reached from the application menu, so that entry follows the
    // same service as the ribbon button.
    if (QWidget *menuOptions = OBJ_MENUFRAME->findChild<QWidget *>(QStringLiteral("MNU_FILE_OPTIONS")))
        unavailable(menuOptions, !FServices.ShowOptionsDialog);
}

// The title comes from the button's label, so the label must be set before this is called:
// "Numériser..." gives the title "Numériser". text() returns a copy, so the label itself keeps its
// dots. An empty text removes the tool tip but still records the title.
void MainWindow::SetButtonHint(QToolButton *button, const QString &text)
{
    button->setCursor(Qt::PointingHandCursor);
    const QString title = button->text().remove(QStringLiteral("..."));
    // The two properties keep the hint as plain text, whereas the tool tip holds the escaped HTML
    // made by hintHtml(). The scanner panel of the status bar uses the same property names.
    button->setProperty("hintTitle", title);
    button->setProperty("hintNotes", text);
    button->setToolTip(text.isEmpty() ? QString() : hintHtml(title, text, true));
}

void MainWindow::OBJ_TIMERBALLOONHINTTimer()
{
    // Stopped before anything else, so one start of the timer gives one attempt: if a condition
    // below fails, nothing here tries again.
    OBJ_TIMERBALLOONHINT->stop();
    // FGeneral is tested first because it may be null. The page is checked because the balloon
    // points at a button of PAGE_IMAGES, which is out of sight while another page is shown.
    if (FGeneral && FGeneral->ShowHelpBalloons() && OBJ_TBPAGER->currentPageWidget() == PAGE_IMAGES)
        OBJ_BALLOONHINT->ShowBalloonLater(PB_IMAGESACQUERIR_NUMERISER,
            QStringLiteral("Cliquez simplement sur ce bouton pour lancer la numérisation... "
                           "Vellumio va vous guider !"),
            QStringLiteral("Cliquez pour lancer la numérisation !"), 1);
}

// Runs before the page is switched, so the balloon goes before the button it points at does.
void MainWindow::OBJ_TBPAGERChanging()
{
    hideBalloon();
}

void MainWindow::hideBalloon()
{
    OBJ_BALLOONHINT->HideBalloon();
}

// Commands.

void MainWindow::PB_IMAGESACQUERIR_NUMERISERClick()
{
    PMNU_SCAN_1PAGEClick();
}

// Passes through the large button's handler to PMNU_SCAN_1PAGEClick(), so both scan buttons and
// the menu entry share one path, and a change there affects all three.
void MainWindow::PB_QA_NUMERISERClick()
{
    PB_IMAGESACQUERIR_NUMERISERClick();
}

// The balloon is hidden before the service runs, so it does not stay over what the service shows.
// The service is tested here too, so the handler does nothing more when it is absent, whatever the
// state of the buttons. The other service commands follow this pattern.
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
    // Both are needed: the service makes the choice and FGeneral stores it.
    if (!FServices.TwainSelect || !FGeneral)
        return;
    int index = -1;
    // Only a result of 1 stores the index; any other leaves the setting and the panel as they
    // were. The number is stored before the panel is updated, because UpdateScannerPanel() reads
    // it back from FGeneral.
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

// Shared by the ribbon button and the application menu's entry; both hide the balloon before
// calling it.
void MainWindow::ShowOptionsDialog()
{
    if (FServices.ShowOptionsDialog)
        FServices.ShowOptionsDialog();
}

void MainWindow::TE_SITEINTERNETClick()
{
    // Its status and result are not shown: without a connection the link opens nothing.
    // Offline or without a browser, the button does nothing, as a link would.
    (void)OpenWebAddress(webSiteAddress(), FServices.IsConnected);
}

void MainWindow::PB_SHAPEBUTTONClick()
{
    hideBalloon();
    QToolButton *menuButton = OBJ_TBPAGER->menuButton();
    // An open menu is left as it is, and the focus saved when it opened is not overwritten.
    if (OBJ_MENUFRAME->isVisible())
        return;
    // Read before ShowAt(), since showing the menu can move the focus.
    FFocusBeforeMenu = QApplication::focusWidget();
    const QPoint topLeft = menuButton->mapToGlobal(QPoint(0, menuButton->height()));
    // At most 620 by 360, less in a small window, but never under 200 high. A window of 1000 by
    // 700 gives 620 by 360; one of 500 by 300 gives 484 by 200, as 300 - 120 = 180 is raised to
    // 200.
    const QSize size(qMin(620, width() - 16), qMin(360, qMax(200, height() - 120)));
    OBJ_MENUFRAME->ShowAt(topLeft, size);
}
