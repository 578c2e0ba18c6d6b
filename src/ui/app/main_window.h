#pragma once

// The main window: ribbon, document area with its tabs at the bottom, status bar with the
// user-status and scanner panels, alert toast and application menu. It runs the start-up
// sequence when it is made and asks every open document before it closes.

#include "ui/common/look_helpers.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class AlertWindow;
class WindowPlacementKeeper;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolButton;
class RibbonBar;
class BalloonHint;
class AppMenuPanel;
class AppSettings;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // What the window calls in other parts of the program, handed over by the program's wiring
    // when the window is made. A command left empty keeps its button and menu item disabled, with
    // a hint saying that the function is not available; a start-up step left empty is skipped.
    struct Services {
        // Start-up.
        std::function<void()> RegisterImageFormats;
        // Scanning service: 1 when it is ready.
        std::function<int()> TwainInit;
        // The stored-scanner check: 1 when the source (index, name) is present, asking the user
        // about a missing one; may update both.
        std::function<int(int &index, QString &name)> TwainResolve;
        std::function<QString(int index)> TwainSourceName;
        std::function<QString(int index)> TwainSourceDetails;
        // Shows the source selection (index -1 in); 1 with the chosen index.
        std::function<int(int &index)> TwainSelect;
        // Update check; `done(found)` follows, later, with found true when a newer version was
        // announced. The start-up check runs once the window is on screen.
        std::function<void(bool manual, std::function<void(bool found)> done)> CheckForUpdates;
        // Ribbon and menu commands.
        std::function<void()> ScanDocuments; // "Numériser 1 page": scan into new documents
        std::function<void()> ScanBlockToPdf; // "Numériser en bloc vers PDF"
        std::function<void()> ImportImage; // OpenFileDocument without title nor file name
        std::function<void()> ImportPdfPage; // OpenPdfPageDocument without title
        std::function<void()> Photocopy;
        std::function<void()> Assemble;
        std::function<void()> ShowOptionsDialog;
        // Internet connection present (the web-site link opens nothing without one).
        std::function<bool()> IsConnected;
        // Called once the window is built and before its start-up runs (the document area is
        // handed to the document windows here).
        std::function<void(MainWindow &window)> Attach;
    };
    // The hint of a command whose service is missing.
    static QString unavailableHint()
    {
        return QStringLiteral("Cette fonction n'est pas disponible dans cette version.");
    }

    // Registry key of the window placement, and the value name (the form's name).
    static QString sizeAndPosSection() { return QStringLiteral("Software\\KYP\\Vellumio\\SizeAndPos"); }
    static QString formName() { return QStringLiteral("VL20W001"); }
    static QString webSiteAddress() { return QStringLiteral("https://www.vellumio.fr/"); }

    explicit MainWindow(Services services = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Panel 0 of the status bar: the text (may carry <B> and <FONT color=...> markup), or
    // "Prêt" when empty; with `autoReset` a non-empty text goes away after 7500 ms.
    void SetStatusText(const QString &text, bool autoReset);
    // The text last given to SetStatusText ("Prêt" for an empty one).
    QString StatusText() const;
    // The alert toast at the bottom right.
    void ShowAlert(const QString &caption, const QString &text);
    // Panel 1: the current scanner.
    void UpdateScannerPanel();
    QString ScannerPanelText() const;
    void ShowWelcomeStatus();

    // Documents live in this area, one sub-window (and one tab) each.
    QMdiArea *mdiArea() const { return OBJ_MDIAREA; }
    // Adds a document window (a QMdiSubWindow or any widget, wrapped in one); it is deleted
    // when closed. Returns its sub-window.
    QMdiSubWindow *addDocumentWindow(QWidget *window);

    // Asks every open document, in tab order, whether it may close; each one that agrees is
    // closed at once; the first refusal stops the walk and keeps the main window open.
    bool FormCloseQuery();
    // First activation: help-balloon timer and welcome toast (once).
    void FormActivate();

    bool InitFailed() const { return FInitFailed; }
    bool Activated() const { return FActivated; }
    bool WelcomeShown() const { return FWelcomeShown; }
    bool UpdateCheckPending() const { return FUpdateCheckPending; }
    AppSettings *General() const { return FGeneral.get(); }
    RibbonBar *ribbon() const { return OBJ_TBPAGER; }
    AlertWindow *alertWindow() const { return OBJ_AlertWindow; }
    AppMenuPanel *menuFrame() const { return OBJ_MENUFRAME; }
    QTimer *userStatusTimer() const { return TIMER_UserStatusText; }
    QTimer *balloonTimer() const { return OBJ_TIMERBALLOONHINT; }
    BalloonHint *balloonHint() const { return OBJ_BALLOONHINT; }

    // Hint of a ribbon button: title (caption without "..."), notes, on/off.
    void SetButtonHint(QToolButton *button, const QString &text);

public Q_SLOTS:
    void PB_IMAGESACQUERIR_NUMERISERClick();
    void PB_QA_NUMERISERClick();
    void PMNU_SCAN_1PAGEClick();
    void PMNU_SCAN_BLOC2PDFClick();
    void PB_IMAGESACQUERIR_IMPORTERClick();
    void PMNU_IMPORT_IMAGEClick();
    void PMNU_IMPORT_PDFPAGEClick();
    void PB_IMAGESTRAITER_PHOTOCOPIERClick();
    void PB_IMAGESTRAITER_ASSEMBLERClick();
    void PB_OUTILSPARAM_SELECTClick();
    void PB_OUTILSPARAM_OPTIONSClick();
    void MNU_FILE_OPTIONSItemClick();
    void TE_SITEINTERNETClick();
    void PB_SHAPEBUTTONClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Services FServices;

    void buildWindow();
    void buildRibbon();
    void buildRibbonMenus();
    void buildDocumentArea();
    void buildStatusBar();
    void disableMissingCommands();
    void FormCreate();
    void applyFontAndTimers();
    void applyStyles();
    void applyHints();
    void showStartFailure(const QString &detail);
    void FormDestroy();
    void FormResize();
    void CheckStoredScanner();
    void ShowOptionsDialog();
    void TIMER_UserStatusTextTimer();
    void OBJ_TIMERBALLOONHINTTimer();
    void OBJ_TBPAGERChanging();
    void hideBalloon();
    void placeTabListButton();
    void runStartUpUpdateCheck();
    QPixmap backgroundPicture() const;

    // Controls.
    RibbonBar *OBJ_TBPAGER = nullptr;
    QWidget *PAGE_IMAGES = nullptr;
    QWidget *PAGE_OUTILS = nullptr;
    QToolButton *PB_QA_NUMERISER = nullptr;
    QToolButton *PB_IMAGESACQUERIR_NUMERISER = nullptr;
    QToolButton *PB_IMAGESACQUERIR_IMPORTER = nullptr;
    QToolButton *PB_IMAGESTRAITER_PHOTOCOPIER = nullptr;
    QToolButton *PB_IMAGESTRAITER_ASSEMBLER = nullptr;
    QToolButton *PB_OUTILSPARAM_SELECT = nullptr;
    QToolButton *PB_OUTILSPARAM_OPTIONS = nullptr;
    QMenu *PMNU_SCAN = nullptr;
    QMenu *PMNU_IMPORT = nullptr;
    AppMenuPanel *OBJ_MENUFRAME = nullptr;
    QMdiArea *OBJ_MDIAREA = nullptr;
    QToolButton *OBJ_TABLIST = nullptr;
    QLabel *OBJ_SBPANEL0 = nullptr;
    QLabel *OBJ_SBPANEL1 = nullptr;
    AlertWindow *OBJ_AlertWindow = nullptr;
    QTimer *OBJ_TIMERBALLOONHINT = nullptr;
    BalloonHint *OBJ_BALLOONHINT = nullptr;
    QTimer *TIMER_UserStatusText = nullptr;
    std::unique_ptr<WindowPlacementKeeper> OBJ_FormSizeAndPosition;

    // Stylers.
    TxxStyler *OBJ_TBSTYLER = nullptr;
    TxxStyler *OBJ_MENUSTYLER = nullptr;
    TxxStyler *OBJ_TABSETSTYLER = nullptr;
    TxxStatusBarStyler *OBJ_SBSTYLER = nullptr;
    std::unique_ptr<TxxStatusBarStyler> FStatusStyler;

    std::unique_ptr<AppSettings> FGeneral;
    QString FStatusText;
    bool FInitFailed = false;
    bool FActivated = false;
    bool FWelcomeShown = false;
    bool FPlacingTabBar = false;
    // The start-up update check waits for the window to be shown.
    bool FUpdateCheckPending = false;
    QPointer<QWidget> FFocusBeforeMenu;
};
