#pragma once

#include "core/common/result.h"
#include "core/documents/document.h"
#include "core/imaging/dib_graphic.h"
#include "ui/common/cancellable_work.h"
#include "ui/documents/document_workspace.h"

#include <QMdiSubWindow>
#include <QPointer>

#include <functional>

class BackgroundTask;
class ImageView;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class BalloonHint;

// A document window: the page of its document in an image view with its toolbar, pop-up menus,
// status bar and slide-out properties panel, as a child of the main window's document area. The
// window owns its Document and follows its signals (page, modified state, titles); it keeps only
// the state of the view and of the window itself. The two skins (ClassicDocumentWindow,
// ModernDocumentWindow) derive from it and differ only in look and in the few details their
// constructors set.
class DocumentWindow : public QMdiSubWindow, public CancellableWork
{
    Q_OBJECT
public:
    enum class Skin { Classic, Modern };

    ~DocumentWindow() override;

    Skin skin() const { return m_skin; }

    // The document shown; it lives as long as the window.
    Document *document() const { return m_document; }

    // The zoom of the view, in percent.
    int zoomLevel() const { return m_zoom; }
    // The close question was answered (or is not to be asked): the window closes without it.
    bool closeConfirmed() const { return m_closeConfirmed; }
    void setCloseConfirmed(bool confirmed) { m_closeConfirmed = confirmed; }
    // An append of this document to a PDF file runs.
    bool appendRunning() const { return m_appendRunning; }
    void setAppendRunning(bool running) { m_appendRunning = running; }
    // The save hint may be shown (the first page of an acquisition).
    bool showSaveHint() const { return m_showSaveHint; }
    void setShowSaveHint(bool show) { m_showSaveHint = show; }

    ImageView *IMG_DOCUMENT() const { return m_view; }
    BalloonHint *balloonHint() const { return m_balloon; }
    QStatusBar *statusBar() const { return m_statusBar; }
    QToolBar *toolBar() const { return m_toolBar; }
    QMenu *imageMenu() const { return m_imageMenu; }
    QMenu *exportMenu() const { return m_exportMenu; }
    QTimer *saveHintTimer() const { return m_hintTimer; }
    QLabel *statusPanel(int index) const;
    QProgressBar *progressPanel() const { return m_progress; }
    bool progressShown() const;

    // Loads `page` into the document (pixels shared); zoom fitted with the 100 % cap. The window
    // title is the document's tab text with Qt's "[*]" placeholder, which shows "*" while the
    // document is modified; the modern skin's caption bar shows its caption.
    void loadPage(const TDibGraphic &page);
    // Print mode hides the toolbar and the properties tab (photocopy window).
    void setPrintMode(bool on);
    bool printMode() const { return m_printMode; }
    // Starts the save-hint timer (modern skin).
    void startSaveHintTimer();

    // Window commands.
    void setZoom(int percent);
    void zoomUp();
    void zoomDown();
    void fitZoom(bool capAt100);
    void rotate(int angle);
    void mirror(bool topToBottom);
    void crop();
    // The page cleaning: its skew taken away, turned by an angle asked with a preview, its
    // scanner border cut away. Undoable edits like the others.
    void straighten();
    void rotateFreely();
    void trimBorders();
    void resizeWithDialog();
    void autoResize();
    void brightness(bool up);
    void contrast(bool up);
    void filter(int filter);

    // Status bar.
    void RefreshSizeText();
    void RefreshZoomText();
    void SetStatusMessage(const QString &text);
    // Progress of a running edit, 0..100; 100 or more returns panel 1 to its text.
    void ShowProgress(int percent);
    void layoutStatusBar();

    // Undo and redo of the edits, as background work like the edits themselves; refused while
    // work of this window runs. `editFinished` gives the result; the document records the step.
    void undo();
    void redo();
    bool canUndo() const { return m_document->canUndo() && !editRunning(); }
    bool canRedo() const { return m_document->canRedo() && !editRunning(); }

    // Closing: the question for a modified document; refused while an edit of this window runs.
    bool FormCloseQuery();
    bool editRunning() const { return m_editsRunning > 0; }
    // An edit or export of this window starts or ends. With its background task, the "Annuler"
    // button of the status bar and the Escape key can stop it.
    void beginEdit(BackgroundTask *task = nullptr);
    void endEdit();
    // Stops the running background work (it ends through its usual hand-over); no effect when idle.
    void cancelWork();
    void cancelWorkAndWait() override;
    QToolButton *cancelButton() const { return m_cancelButton; }

    // Enables the menu items that depend on the document (PMNU_IMGPopup).
    void updateMenuState();

    // The workspace the window lives in: its commands beyond the window's own edits, the busy
    // flag and the progress target.
    DocumentWorkspace &workspace() const { return m_workspace; }
    using Commands = DocumentWorkspace::Commands;
    const Commands &commands() const { return m_workspace.commands(); }

    // The properties panel (its content is filled by `rebuildProperties`).
    QWidget *propertiesPanel() const { return m_propPanel; }
    QWidget *propertiesTab() const { return m_flipPanel; }
    void slidePropertiesOut(bool out);

Q_SIGNALS:
    // An edit command has ended, with its final result.
    void editFinished(TxxResult result);
    // An export command has ended (after its message boxes), with its final result.
    void exportFinished(TxxResult result);

protected:
    DocumentWindow(Skin skin, DocumentWorkspace &workspace, QWidget *parent = nullptr);
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar();
    void addToolBarSeparator(int number);
    void addDocumentButtons();
    void addViewButtons();
    void addHistoryButtons();
    void addEditButtons();
    void buildImageMenu();
    void addDocumentMenuItems(QMenu *menu);
    void addViewMenuItems(QMenu *menu);
    void addFilterMenu(QMenu *menu);
    void buildExportMenu();
    void buildStatusBar();
    void buildPropertiesPanel();
    QToolButton *addButton(const QString &name, const QString &caption, const QString &hint, const QString &icon,
        std::function<void()> action);
    QAction *addMenuItem(QMenu *menu, const QString &name, const QString &caption, std::function<void()> action);
    void hideBalloonForCommand();
    void onSaveHintTimer();
    void onActivated();
    void onDeactivated();
    void afterResize();
    std::function<void(TxxResult)> finishEdit();
    void stepHistory(bool back);
    void finishHistoryStep(bool back, const Outcome &outcome, TDibGraphic &page);
    void updateHistoryCommands();
    void showDocumentPage();
    void showDocumentTitles();
    void showModified();
    QString captionBarText() const;

    DocumentWorkspace &m_workspace;
    Document *m_document;
    Skin m_skin;
    QWidget *m_form;
    ImageView *m_view;
    QWidget *m_topArea = nullptr; // TB_IMGMAIN or OBJ_TBPAGER
    QLabel *m_captionLabel = nullptr;
    QFrame *m_line = nullptr;
    QToolBar *m_toolBar;
    QStatusBar *m_statusBar;
    QLabel *m_panels[4] = {};
    QStackedWidget *m_panel1 = nullptr;
    QProgressBar *m_progress = nullptr;
    QToolButton *m_cancelButton = nullptr;
    QShortcut *m_cancelShortcut = nullptr;
    QPointer<BackgroundTask> m_task;
    QWidget *m_flipPanel = nullptr;
    QToolButton *m_flipTab = nullptr;
    QWidget *m_propPanel = nullptr;
    QPushButton *m_propButton = nullptr;
    QMenu *m_imageMenu;
    QMenu *m_exportMenu;
    BalloonHint *m_balloon;
    QTimer *m_hintTimer = nullptr;
    int m_zoom = 100;
    bool m_closeConfirmed = false;
    bool m_appendRunning = false;
    bool m_showSaveHint = true;
    bool m_printMode = false;
    int m_editsRunning = 0;
    bool m_active = false;
    bool m_watchingArea = false;
    QToolButton *m_undoButton = nullptr;
    QToolButton *m_redoButton = nullptr;
    QAction *m_undoItem = nullptr;
    QAction *m_redoItem = nullptr;
};

// The classic skin: an ordinary window with the toolbar in a docked panel.
class ClassicDocumentWindow : public DocumentWindow
{
    Q_OBJECT
public:
    explicit ClassicDocumentWindow(DocumentWorkspace &workspace, QWidget *parent = nullptr);
};

// The modern skin: a caption bar holding the toolbar, and a save hint after opening.
class ModernDocumentWindow : public DocumentWindow
{
    Q_OBJECT
public:
    explicit ModernDocumentWindow(DocumentWorkspace &workspace, QWidget *parent = nullptr);
};
