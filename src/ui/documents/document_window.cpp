// The document window itself: its making (layout, caption bar of the modern skin, the view's
// set-up), its captions, the page it shows, print mode, the save hint, closing and activation.
// The toolbar, the pop-up menus, the edits, the undo history, the status bar and the properties
// panel each have a file of their own (document_window_*.cpp).

#include "ui/documents/document_window.h"

#include "core/common/background_task.h"
#include "core/common/color.h"
#include "ui/common/look_helpers.h"
#include "ui/common/message_dialogs.h"
#include "ui/dialogs/balloon_hint.h"
#include "ui/documents/document_edits.h"
#include "ui/documents/document_window_settings.h"
#include "ui/documents/image_view.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using document_window::settings;

// Builds the widgets from top to bottom, then connects the view, then the document. Most of the
// work is the same for both skins; the skin picks the strip above the view, the form's object name
// and the balloon delay.
DocumentWindow::DocumentWindow(Skin skin, DocumentWorkspace &workspace, QWidget *parent)
    : QMdiSubWindow(parent)
    , m_workspace(workspace)
    , m_document(new Document(this))
    , m_skin(skin)
    , m_form(new QWidget)
    , m_view(new ImageView(m_form))
    , m_toolBar(new QToolBar(m_form))
    , m_statusBar(new QStatusBar(m_form))
    , m_imageMenu(new QMenu(m_form))
    , m_exportMenu(new QMenu(m_form))
    , m_balloon(new BalloonHint(this))
{
    // Closing destroys the window, and with it the Document, which is its child. Pointers to
    // either must not be used after a close that was accepted.
    setAttribute(Qt::WA_DeleteOnClose);
    m_form->setObjectName(skin == Skin::Classic ? QStringLiteral("VL20WIMGXP") : QStringLiteral("VL20WIMGW8"));
    setWidget(m_form);
    resize(733, 419);
    QFont f = GetUIFont();
    f.setPointSize(8);
    m_form->setFont(f);

    m_balloon->setObjectName(QStringLiteral("OBJ_BALLOONHINT"));
    m_balloon->setDelay(skin == Skin::Classic ? 5000 : 7500);

    auto *root = new QVBoxLayout(m_form);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    buildToolBar();
    // Each branch puts the toolbar in its own strip and leaves that strip in m_topArea. The
    // caption label, the separator line and the hint timer are made for the modern skin alone,
    // which is why other methods test the label and the timer for null.
    if (skin == Skin::Modern) {
        auto *pager = new QWidget(m_form);
        pager->setObjectName(QStringLiteral("OBJ_TBPAGER"));
        pager->setAttribute(Qt::WA_StyledBackground);
        // The tool button rules cover the caption buttons and also those of m_toolBar, because
        // adding the toolbar to the pager's layout makes it a child of the pager.
        pager->setStyleSheet(QStringLiteral(
            "#OBJ_TBPAGER { background: #ffffff; }"
            "#OBJ_TBPAGER QToolButton { border: 1px solid transparent; border-radius: 2px; padding: 2px; }"
            "#OBJ_TBPAGER QToolButton:hover { background: #e5f1fb; border-color: #cce4f7; }"
            "#OBJ_TBPAGER QToolButton:pressed { background: #cce4f7; }"));
        auto *pagerLayout = new QVBoxLayout(pager);
        pagerLayout->setContentsMargins(0, 0, 0, 0);
        pagerLayout->setSpacing(0);
        auto *captionRow = new QHBoxLayout;
        captionRow->setContentsMargins(10, 2, 2, 0);
        m_captionLabel = new QLabel(pager);
        m_captionLabel->setObjectName(QStringLiteral("OBJ_TBPAGER_CAPTION"));
        QFont cf = m_captionLabel->font();
        cf.setPointSize(10);
        m_captionLabel->setFont(cf);
        m_captionLabel->setStyleSheet(QStringLiteral("color: #2b579a;"));
        captionRow->addWidget(m_captionLabel, 1);
        // Appends a button to the caption row, so the order of the calls is the order on screen.
        // The label's stretch of 1 pushes them to the right edge. The lambda holds references to
        // local variables and must not outlive the constructor.
        auto captionButton
            = [&](const QString &name, const QString &tip, QStyle::StandardPixmap px, std::function<void()> action) {
                  auto *b = new QToolButton(pager);
                  b->setObjectName(name);
                  b->setToolTip(tip);
                  b->setIcon(style()->standardIcon(px));
                  b->setAutoRaise(true);
                  connect(b, &QToolButton::clicked, this, std::move(action));
                  captionRow->addWidget(b);
              };
        captionButton(QStringLiteral("OBJ_TBPAGER_MIN"), QStringLiteral("Réduire"), QStyle::SP_TitleBarMinButton,
            [this] { showMinimized(); });
        captionButton(QStringLiteral("OBJ_TBPAGER_MAX"), QStringLiteral("Agrandir"), QStyle::SP_TitleBarMaxButton,
            [this] { isMaximized() ? showNormal() : showMaximized(); });
        // Goes through close(), hence through closeEvent and its question, like any other way of
        // closing the window.
        captionButton(QStringLiteral("OBJ_TBPAGER_CLOSE"), QStringLiteral("Fermer"), QStyle::SP_TitleBarCloseButton,
            [this] { close(); });
        pagerLayout->addLayout(captionRow);
        m_line = new QFrame(pager);
        m_line->setObjectName(QStringLiteral("LINE_SEP"));
        m_line->setFixedHeight(1);
        m_line->setStyleSheet(QStringLiteral("background: #d5d5d5;"));
        pagerLayout->addWidget(m_line);
        pagerLayout->addWidget(m_toolBar);
        m_topArea = pager;

        // Only set up here; startSaveHintTimer starts it. It fires once, 2.5 seconds later.
        m_hintTimer = new QTimer(this);
        m_hintTimer->setObjectName(QStringLiteral("OBJ_TIMERBALLOONHINT"));
        m_hintTimer->setInterval(2500);
        m_hintTimer->setSingleShot(true);
        connect(m_hintTimer, &QTimer::timeout, this, &DocumentWindow::onSaveHintTimer);
    } else {
        auto *dock = new QWidget(m_form);
        dock->setObjectName(QStringLiteral("TB_IMGMAIN"));
        dock->setAttribute(Qt::WA_StyledBackground);
        dock->setStyleSheet(QStringLiteral("#TB_IMGMAIN { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                           "stop:0 #f7f9fc, stop:1 #dde6f2); border-bottom: 1px solid #a9bcd6; }"));
        auto *dl = new QHBoxLayout(dock);
        dl->setContentsMargins(2, 1, 2, 1);
        dl->addWidget(m_toolBar);
        dl->addStretch(1);
        m_topArea = dock;
    }
    root->addWidget(m_topArea);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(m_view, 1);
    // Has to run before the two lines below, which add the panels it builds. The view has the only
    // stretch in this row, so it takes the width the panels leave.
    buildPropertiesPanel();
    middle->addWidget(m_propPanel);
    middle->addWidget(m_flipPanel);
    root->addLayout(middle, 1);

    buildStatusBar();
    root->addWidget(m_statusBar);

    // The view.
    TColor back = settings() ? settings()->ColorBackground() : clGray;
    // Two fallbacks: clGray without settings, and mid grey (0x80 for each channel) when the stored
    // colour does not convert to a valid one.
    QColor bg = TColorToQColor(back);
    m_view->setBackgroundColor(bg.isValid() ? bg : QColor(0x80, 0x80, 0x80));
    m_view->setMouseMode(ImageView::MouseMode::RubberBand);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        hideBalloonForCommand();
        // The entries are brought up to date just before the menu opens, so they match the
        // document at that moment.
        updateMenuState();
        m_imageMenu->popup(m_view->mapToGlobal(pos));
    });
    // Only the sign of the movement counts: a delta of 120 and one of 240 both zoom one step up,
    // and 0 does nothing.
    connect(m_view, &ImageView::wheelTurned, this, [this](int delta) {
        if (delta > 0)
            zoomUp();
        else if (delta < 0)
            zoomDown();
    });

    buildImageMenu();
    buildExportMenu();

    documents::ApplicationTitle() = QStringLiteral("Vellumio");
    // A new window takes the progress display at once, without waiting to be activated. It gives
    // it up on deactivation, on closing and on destruction.
    m_workspace.setProgressTarget(this);

    // The window follows its document.
    connect(m_document, &Document::pageChanged, this, &DocumentWindow::showDocumentPage);
    // These connections come before the first caption is set below, so that a title change it
    // signals already reaches the window. showModified is then called directly to put the initial
    // state on screen without waiting for a signal.
    connect(m_document, &Document::modifiedChanged, this, &DocumentWindow::showModified);
    connect(m_document, &Document::titleChanged, this, &DocumentWindow::showDocumentTitles);
    connect(m_document, &Document::fileNameChanged, this, &DocumentWindow::RefreshSizeText);
    m_document->setCaption(QStringLiteral("Ouverture d'une image..."));
    showModified();

    // One activation can be reported by this signal and by aboutToActivate as well. Both test
    // m_active, so whichever comes first runs onActivated and the other does nothing.
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates, Qt::WindowStates now) {
        if ((now & Qt::WindowActive) && !m_active)
            onActivated();
    });
    connect(this, &QMdiSubWindow::aboutToActivate, this, [this] {
        if (!m_active)
            onActivated();
    });
}

DocumentWindow::~DocumentWindow()
{
    // Work still running is stopped and waited for while the window is whole; its result is
    // dropped with it.
    delete m_task.data();
    // Tested because another window may have taken the progress display since; clearing it blindly
    // would cut that window off.
    if (m_workspace.progressTarget() == this)
        m_workspace.setProgressTarget(nullptr);
}

// The two subclasses differ only in the skin they pass on; what a skin changes is decided in
// DocumentWindow.
ClassicDocumentWindow::ClassicDocumentWindow(DocumentWorkspace &workspace, QWidget *parent)
    : DocumentWindow(Skin::Classic, workspace, parent)
{
}

ModernDocumentWindow::ModernDocumentWindow(DocumentWorkspace &workspace, QWidget *parent)
    : DocumentWindow(Skin::Modern, workspace, parent)
{
}

// The caption bar shows the document's caption, the window title its tab text. Qt shows the "[*]"
// as an asterisk while the window is marked modified and leaves it out otherwise.
void DocumentWindow::showDocumentTitles()
{
    if (m_captionLabel)
        m_captionLabel->setText(captionBarText());
    setWindowTitle(m_document->tabText() + QStringLiteral("[*]"));
}

// The window title follows the modified flag by itself through its "[*]" placeholder. A label has
// no such mechanism, so its text is built again.
void DocumentWindow::showModified()
{
    setWindowModified(m_document->isModified());
    if (m_captionLabel)
        m_captionLabel->setText(captionBarText());
}

// The caption with the modified mark, as the desktop shows it in window titles.
QString DocumentWindow::captionBarText() const
{
    return m_document->isModified() ? m_document->caption() + QLatin1Char('*') : m_document->caption();
}

// The page shown follows the document's: the selection stays while the size does.
void DocumentWindow::showDocumentPage()
{
    m_view->showPage(m_document->page());
    // The size text and the undo and redo commands depend on the page, so they are refreshed with
    // every pageChanged, whether it comes from loading or from an edit.
    RefreshSizeText();
    updateHistoryCommands();
}

// Loading comes first: its pageChanged signal makes showDocumentPage hand the page to the view,
// and the fit needs that page. The zoom goes back to 100 in both the member and the view, so the
// fit does not start from the previous page's zoom.
void DocumentWindow::loadPage(const TDibGraphic &page)
{
    m_document->load(page);
    m_zoom = 100;
    m_view->setZoomPercent(100);
    fitZoom(true);
    m_view->setMouseMode(ImageView::MouseMode::RubberBand);
}

// The classic skin hides its whole strip, while the modern one hides only the toolbar and keeps
// its caption row. The properties panel is closed on entry and is not opened again when print mode
// ends.
void DocumentWindow::setPrintMode(bool on)
{
    m_printMode = on;
    m_toolBar->setVisible(!on);
    if (m_skin == Skin::Classic)
        m_topArea->setVisible(!on);
    m_flipPanel->setVisible(!on);
    if (on)
        m_propPanel->hide();
}

// Does nothing in the classic skin, which has no timer, nor in print mode, so setPrintMode has to
// be called before this. A call while the timer runs starts the wait again.
void DocumentWindow::startSaveHintTimer()
{
    if (m_hintTimer && !m_printMode)
        m_hintTimer->start();
}

void DocumentWindow::onSaveHintTimer()
{
    m_hintTimer->stop();
    // Read when the timer fires, so a setting changed during the wait still counts. Without
    // settings, balloons are taken as wanted.
    const bool balloons = settings() ? settings()->ShowHelpBalloons() : true;
    if (m_showSaveHint && balloons) {
        // The button is looked up by object name, which must stay the one the toolbar gives it.
        m_balloon->ShowBalloonLater(m_toolBar->findChild<QToolButton *>(QStringLiteral("PB_SAVE")),
            QStringLiteral("Cliquez pour sauvegarder votre document... Vellumio va vous guider !"),
            QStringLiteral("Cliquez pour sauvegarder !"), 1);
    }
}

// For commands to call before they act, so that the hint does not stay over a menu or dialog. In
// the classic skin the balloon is left alone.
void DocumentWindow::hideBalloonForCommand()
{
    if (m_skin == Skin::Modern)
        m_balloon->HideBalloon();
}

// Returns whether the window may close. An unmodified document passes without a question; a Yes is
// kept in m_closeConfirmed, so a caller that asks first and then closes does not make closeEvent
// ask a second time.
bool DocumentWindow::FormCloseQuery()
{
    if (m_closeConfirmed)
        return true;
    if (m_document->isModified()) {
        // Brings the window to the front before asking, so that the user sees which document the
        // question is about.
        if (mdiArea())
            mdiArea()->setActiveSubWindow(this);
        raise();
        if (AskYesNo(QStringLiteral("Abandonner le document ?"),
                QStringLiteral(
                    "Ce document n'a pas été enregistré.\nSi vous choisissez Oui, la fiche sera fermée et le "
                    "document sera perdu.\nVoulez-vous continuer ?"),
                QString(), true)
            != xxIdYes)
            return false;
        m_closeConfirmed = true;
    }
    return true;
}

// A running edit is tested before the question, so nobody is asked to give up a document whose
// window cannot close yet. Ignoring the event keeps the window open; the lines after both tests
// run only once closing is settled.
void DocumentWindow::closeEvent(QCloseEvent *event)
{
    if (editRunning()) {
        SetStatusMessage(QStringLiteral("Traitement en cours : la fenêtre se fermera une fois le traitement terminé."));
        event->ignore();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_balloon->HideBalloon();
    // Done here as well as in the destructor: delete-on-close destroys the window a little later,
    // and progress must not be sent to a closed window in between.
    if (m_workspace.progressTarget() == this)
        m_workspace.setProgressTarget(nullptr);
    QMdiSubWindow::closeEvent(event);
}

// Callers test m_active first. It is set before anything else, so a second activation signal
// raised meanwhile finds it true.
void DocumentWindow::onActivated()
{
    m_active = true;
    m_view->setMouseMode(ImageView::MouseMode::RubberBand);
    m_workspace.setProgressTarget(this);
    QMdiArea *area = mdiArea();
    // The constructor cannot make this connection, as the window may not be in an area yet.
    // m_watchingArea keeps later activations from connecting again, which would run the handler
    // several times per signal.
    if (area && !m_watchingArea) {
        m_watchingArea = true;
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *w) {
            // A null window means that none is active, for instance when the program loses the
            // focus; this window then keeps its active state. Only another document window taking
            // over deactivates it.
            if (w && w != this && m_active)
                onDeactivated();
        });
    }
}

// Undoes what onActivated set up: the view stops taking mouse selections and the progress display
// is released.
void DocumentWindow::onDeactivated()
{
    m_active = false;
    if (m_skin == Skin::Modern)
        m_balloon->HideBalloon();
    m_view->setMouseMode(ImageView::MouseMode::None);
    // The next window's aboutToActivate comes before the area's subWindowActivated, so the target
    // may already be that window. The test keeps it from being cleared.
    if (m_workspace.progressTarget() == this)
        m_workspace.setProgressTarget(nullptr);
}

void DocumentWindow::changeEvent(QEvent *event)
{
    QMdiSubWindow::changeEvent(event);
}

void DocumentWindow::resizeEvent(QResizeEvent *event)
{
    // The base class goes first, so that the inner widgets follow the new size before the status
    // bar is laid out.
    QMdiSubWindow::resizeEvent(event);
    layoutStatusBar();
}
