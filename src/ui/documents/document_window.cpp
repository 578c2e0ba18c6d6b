#include "ui/documents/document_window.h"

#include "core/common/background_task.h"
#include "core/common/color.h"
#include "core/settings/app_settings.h"
#include "ui/common/look_helpers.h"
#include "ui/common/message_dialogs.h"
#include "ui/dialogs/balloon_hint.h"
#include "ui/documents/document_edits.h"
#include "ui/documents/document_icons.h"
#include "ui/documents/image_view.h"

#include <QAction>
#include <QCloseEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Export formats of PMNU_EXPORTDOC: item name, extension, filter.
struct ExportFormat {
    const char *name;
    const char *extension;
    const char *filter;
};
const ExportFormat kExportFormats[] = {
    { "PMNU_EXPORT_PDF", ".PDF", "Documents PDF (*.PDF)|*.PDF|" },
    { "PMNU_EXPORT_PDFTEXT", nullptr, "Documents PDF avec texte (*.PDF)|*.PDF|" },
    { "PMNU_EXPORT_BMP", ".BMP", "Images bitmap (*.BMP)|*.BMP|" },
    { "PMNU_EXPORT_JPG", ".JPG", "Images JPEG (*.JPG)|*.JPG|" },
    { "PMNU_EXPORT_PNG", ".PNG", "Images PNG (*.PNG)|*.PNG|" },
    { "PMNU_EXPORT_TIF", ".TIF", "Images TIF (*.TIF)|*.TIF|" },
};

AppSettings *settings()
{
    return appSettings();
}

int autoResizeSetting()
{
    return settings() ? settings()->AutoResizeDocument() : 0;
}

// A vertical tab at the window's right edge that slides the properties panel out.
class VerticalTab : public QToolButton
{
public:
    explicit VerticalTab(QWidget *parent)
        : QToolButton(parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedWidth(22);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return QSize(22, fontMetrics().horizontalAdvance(text()) + 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor back = isChecked() ? QColor(0xdd, 0xe8, 0xf5)
                                        : (underMouse() ? QColor(0xe8, 0xef, 0xf8) : QColor(0xf3, 0xf3, 0xf3));
        p.fillRect(rect(), back);
        p.setPen(QColor(0xc8, 0xc8, 0xc8));
        p.drawLine(0, 0, 0, height());
        p.setPen(QColor(0x44, 0x44, 0x44));
        p.translate(width() / 2.0 + fontMetrics().ascent() / 2.0 - 1, 12);
        p.rotate(90);
        p.drawText(0, 0, text());
    }
};

} // namespace

DocumentWindow::DocumentWindow(Skin skin, DocumentWorkspace &workspace, QWidget *parent)
    : QMdiSubWindow(parent)
    , m_workspace(workspace)
    , m_skin(skin)
    , m_form(new QWidget)
    , m_view(new ImageView(m_form))
    , m_toolBar(new QToolBar(m_form))
    , m_statusBar(new QStatusBar(m_form))
    , m_imageMenu(new QMenu(m_form))
    , m_exportMenu(new QMenu(m_form))
    , m_balloon(new BalloonHint(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_form->setObjectName(skin == Skin::Classic ? QStringLiteral("VL20WIMGXP") : QStringLiteral("VL20WIMGW8"));
    setWidget(m_form);
    resize(733, 419);
    SetDocumentTitle(QStringLiteral("Ouverture d'une image..."));
    QFont f = GetUIFont();
    f.setPointSize(8);
    m_form->setFont(f);

    m_balloon->setObjectName(QStringLiteral("OBJ_BALLOONHINT"));
    m_balloon->setDelay(skin == Skin::Classic ? 5000 : 7500);

    auto *root = new QVBoxLayout(m_form);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    buildToolBar();
    if (skin == Skin::Modern) {
        auto *pager = new QWidget(m_form);
        pager->setObjectName(QStringLiteral("OBJ_TBPAGER"));
        pager->setAttribute(Qt::WA_StyledBackground);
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
        m_captionLabel = new QLabel(m_caption, pager);
        m_captionLabel->setObjectName(QStringLiteral("OBJ_TBPAGER_CAPTION"));
        QFont cf = m_captionLabel->font();
        cf.setPointSize(10);
        m_captionLabel->setFont(cf);
        m_captionLabel->setStyleSheet(QStringLiteral("color: #2b579a;"));
        captionRow->addWidget(m_captionLabel, 1);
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
    buildPropertiesPanel();
    middle->addWidget(m_propPanel);
    middle->addWidget(m_flipPanel);
    root->addLayout(middle, 1);

    buildStatusBar();
    root->addWidget(m_statusBar);

    // The view.
    TColor back = settings() ? settings()->ColorBackground() : clGray;
    QColor bg = TColorToQColor(back);
    m_view->setBackgroundColor(bg.isValid() ? bg : QColor(0x80, 0x80, 0x80));
    m_view->setMouseMode(ImageView::MouseMode::RubberBand);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        hideBalloonForCommand();
        updateMenuState();
        m_imageMenu->popup(m_view->mapToGlobal(pos));
    });
    connect(m_view, &ImageView::wheelTurned, this, [this](int delta) {
        if (delta > 0)
            zoomUp();
        else if (delta < 0)
            zoomDown();
    });

    buildImageMenu();
    buildExportMenu();

    documents::ApplicationTitle() = QStringLiteral("Vellumio");
    m_workspace.setProgressTarget(this);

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
    if (m_workspace.progressTarget() == this)
        m_workspace.setProgressTarget(nullptr);
}

ClassicDocumentWindow::ClassicDocumentWindow(DocumentWorkspace &workspace, QWidget *parent)
    : DocumentWindow(Skin::Classic, workspace, parent)
{
}

ModernDocumentWindow::ModernDocumentWindow(DocumentWorkspace &workspace, QWidget *parent)
    : DocumentWindow(Skin::Modern, workspace, parent)
{
}

QToolButton *DocumentWindow::addButton(
    const QString &name, const QString &caption, const QString &hint, const QString &icon, std::function<void()> action)
{
    auto *b = new QToolButton(m_toolBar);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(documentIcon(icon));
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    // Office-style hint: the caption without "..." in bold, then the text.
    QString title = caption;
    title.remove(QStringLiteral("..."));
    b->setToolTip(
        QStringLiteral("<b>%1</b><br>%2")
            .arg(title.toHtmlEscaped(), hint.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    b->setProperty("hintText", hint);
    connect(b, &QToolButton::clicked, this, std::move(action));
    QAction *holder = m_toolBar->addWidget(b);
    holder->setObjectName(name + QStringLiteral("_ACTION"));
    return b;
}

void DocumentWindow::buildToolBar()
{
    m_toolBar->setObjectName(QStringLiteral("TB_100"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(m_skin == Skin::Modern ? QSize(28, 28) : QSize(24, 24));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addDocumentButtons();
    addViewButtons();
    addHistoryButtons();
    addEditButtons();
}

// Separator `number` of the tool bar, named OBJ_SEP1, OBJ_SEP2, ... from left to right.
void DocumentWindow::addToolBarSeparator(int number)
{
    m_toolBar->addSeparator()->setObjectName(QStringLiteral("OBJ_SEP%1").arg(number));
}

// Save (with the export formats), mail and print.
void DocumentWindow::addDocumentButtons()
{
    QToolButton *save = addButton(QStringLiteral("PB_SAVE"), QStringLiteral("Enregistrer le document"),
        QStringLiteral("Enregistrez le document au format de votre choix."), QStringLiteral("save"), [this] {
            hideBalloonForCommand();
            if (commands().saveDefault)
                commands().saveDefault(this);
        });
    save->setMenu(m_exportMenu);
    save->setPopupMode(QToolButton::MenuButtonPopup);
    save->setEnabled(bool(commands().saveDefault));
    addToolBarSeparator(1);
    addButton(QStringLiteral("PB_SENDMAIL"), QStringLiteral("Envoyer le document par mèl"),
        QStringLiteral("Envoyer le document par mèl à l'aide de votre outil de messagerie préféré (attention il doit "
                       "être préalablement configuré dans les options Internet)."),
        QStringLiteral("mail"),
        [this] {
            if (commands().sendMail)
                commands().sendMail(this);
        })
        ->setEnabled(bool(commands().sendMail));
    addButton(QStringLiteral("PB_PRINT"), QStringLiteral("Imprimer le document"),
        QStringLiteral("Imprimez le document.\nVous pourrez choisir de nombreux paramétrages (orientation, format, "
                       "nombre par page, etc.)."),
        QStringLiteral("print"),
        [this] {
            hideBalloonForCommand();
            if (commands().print)
                commands().print(this);
        })
        ->setEnabled(bool(commands().print));
    addToolBarSeparator(2);
}

// Zoom, rotations and mirrors.
void DocumentWindow::addViewButtons()
{
    addButton(QStringLiteral("PB_ZOOMLESS"), QStringLiteral("Zoom -"),
        QStringLiteral("Réduisez le zoom sur ce document."), QStringLiteral("zoom-out"), [this] { zoomDown(); });
    addButton(QStringLiteral("PB_ZOOMMORE"), QStringLiteral("Zoom +"),
        QStringLiteral("Augmentez le zoom sur ce document."), QStringLiteral("zoom-in"), [this] { zoomUp(); });
    addButton(QStringLiteral("PB_AUTOADJUST"), QStringLiteral("Zoom intelligent"),
        QStringLiteral("Optimisez le zoom sur ce document afin qu'il s'adapte automatiquement aux dimensions de la "
                       "fenêtre."),
        QStringLiteral("zoom-fit"), [this] {
            hideBalloonForCommand();
            fitZoom(false);
        });
    addToolBarSeparator(3);
    addButton(QStringLiteral("PB_FLIPRIGHT"), QStringLiteral("Rotation vers la droite"),
        QStringLiteral("Créez une rotation de 90° du document vers la droite."), QStringLiteral("rotate-right"),
        [this] { rotate(90); });
    addButton(QStringLiteral("PB_FLIPLEFT"), QStringLiteral("Rotation vers la gauche"),
        QStringLiteral("Créez une rotation de 90° du document vers la gauche."), QStringLiteral("rotate-left"),
        [this] { rotate(270); });
    addButton(QStringLiteral("PB_MIRORLEFT"), QStringLiteral("Miroir horizontal"),
        QStringLiteral("Créez un effet miroir horizontal sur le document."), QStringLiteral("mirror-topbottom"),
        [this] { mirror(true); });
    addButton(QStringLiteral("PB_MIRORDOWN"), QStringLiteral("Miroir vertical"),
        QStringLiteral("Créez un effet miroir vertical sur le document."), QStringLiteral("mirror-leftright"),
        [this] { mirror(false); });
    addToolBarSeparator(4);
}

// Undo and redo, enabled only when there is a step to take.
void DocumentWindow::addHistoryButtons()
{
    m_undoButton = addButton(QStringLiteral("PB_UNDO"), QStringLiteral("Annuler"),
        QStringLiteral("Annulez la dernière modification du document (Ctrl+Z)."), QStringLiteral("undo"),
        [this] { undo(); });
    m_redoButton = addButton(QStringLiteral("PB_REDO"), QStringLiteral("Rétablir"),
        QStringLiteral("Rétablissez la dernière modification annulée du document (Ctrl+Y)."), QStringLiteral("redo"),
        [this] { redo(); });
    m_undoButton->setEnabled(false);
    m_redoButton->setEnabled(false);
    addToolBarSeparator(5);
}

// Crop, text recognition and resizing.
void DocumentWindow::addEditButtons()
{
    addButton(QStringLiteral("PB_CROP"), QStringLiteral("Massicoter le document"),
        QStringLiteral("Découpez le document selon votre sélection rectangulaire.\n1- Sélectionnez à l'aide de la "
                       "souris la partie du document à conserver,\n2- Cliquez sur ce bouton : le document est alors "
                       "automatiquement massicotée."),
        QStringLiteral("crop"), [this] { crop(); });
    addToolBarSeparator(6);
    addButton(QStringLiteral("PB_OCR"), QStringLiteral("Reconnaître les caractères du document"),
        QStringLiteral("Lancer une reconnaissance optique des caractères sur le document."), QStringLiteral("ocr"),
        [this] {
            if (commands().ocr)
                commands().ocr(this);
        })
        ->setEnabled(bool(commands().ocr));
    addToolBarSeparator(7);
    addButton(QStringLiteral("PB_RESIZE"), QStringLiteral("Redimensionner le document"),
        QStringLiteral("Choisissez les nouvelles dimensions du documents.\nPermet de réduire significativement la "
                       "taille d'un document (par exemple pour l'envoi par messagerie)."),
        QStringLiteral("resize"), [this] { resizeWithDialog(); });
    addButton(QStringLiteral("PB_PERSORESIZE"), QStringLiteral("Redimensionner automatiquement"),
        QStringLiteral("Redimensionnez automatiquement le document selon vos critères personnels."),
        QStringLiteral("auto-resize"), [this] { autoResize(); });
    m_toolBar->findChild<QAction *>(QStringLiteral("PB_PERSORESIZE_ACTION"))->setVisible(autoResizeSetting() > 0);
}

QAction *DocumentWindow::addMenuItem(
    QMenu *menu, const QString &name, const QString &caption, std::function<void()> action)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, std::move(action));
    return a;
}

void DocumentWindow::buildImageMenu()
{
    QMenu *m = m_imageMenu;
    m->setObjectName(QStringLiteral("PMNU_IMG"));
    connect(m, &QMenu::aboutToShow, this, [this] {
        hideBalloonForCommand();
        updateMenuState();
    });
    m_undoItem = addMenuItem(m, QStringLiteral("PMNU_UNDO"), QStringLiteral("Annuler"), [this] { undo(); });
    m_redoItem = addMenuItem(m, QStringLiteral("PMNU_REDO"), QStringLiteral("Rétablir"), [this] { redo(); });
    // Shown in the menu; the keys themselves are the window's shortcuts below.
    m_undoItem->setShortcut(QKeySequence::Undo);
    m_redoItem->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) });
    for (QAction *a : { m_undoItem, m_redoItem }) {
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setEnabled(false);
    }
    const auto shortcut = [this](const QKeySequence &keys, void (DocumentWindow::*command)()) {
        auto *s = new QShortcut(keys, m_form);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, command);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &DocumentWindow::undo);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &DocumentWindow::redo);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &DocumentWindow::redo);
    m->addSeparator();
    addDocumentMenuItems(m);
    m->addSeparator();
    addViewMenuItems(m);
    addFilterMenu(m);
    m->addSeparator();
    addMenuItem(m, QStringLiteral("PMNU_MASSICOTER"), QStringLiteral("Massicoter"), [this] { crop(); });
    addMenuItem(m, QStringLiteral("PMNU_RESIZE"), QStringLiteral("Redimensionner..."), [this] { resizeWithDialog(); });
}

// Save, export, open, copy, append, mail and print: the document's commands.
void DocumentWindow::addDocumentMenuItems(QMenu *menu)
{
    auto hook = [this](std::function<void(DocumentWindow *)> DocumentWindow::Commands::*member) {
        return [this, member] {
            if (commands().*member)
                (commands().*member)(this);
        };
    };
    addMenuItem(menu, QStringLiteral("PMNU_SAVE"), QStringLiteral("Enregistrer sous..."), hook(&Commands::saveDefault));
    addMenuItem(menu, QStringLiteral("PMNU_EXPORT"), QStringLiteral("Exporter vers..."),
        [this] { m_exportMenu->popup(QCursor::pos()); });
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("PMNU_OPEN"), QStringLiteral("Ouvrir"), hook(&Commands::open));
    addMenuItem(menu, QStringLiteral("PMNU_OPENWITH"), QStringLiteral("Ouvrir avec..."), hook(&Commands::openWith));
    addMenuItem(menu, QStringLiteral("PMNU_COPY"), QStringLiteral("Copier vers le presse-papier"),
        hook(&Commands::copyToClipboard));
    menu->addSeparator();
    QMenu *append = menu->addMenu(QStringLiteral("Ajouter"));
    append->menuAction()->setObjectName(QStringLiteral("PMNU_APPEND"));
    addMenuItem(append, QStringLiteral("PMNU_APPEND_PDF"), QStringLiteral("Ajouter à un PDF existant..."),
        hook(&Commands::appendToPdf));
    addMenuItem(menu, QStringLiteral("PMNU_SENDMEL"), QStringLiteral("Envoyer par mèl..."), hook(&Commands::sendMail));
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("PMNU_PRINT"), QStringLiteral("Imprimer"), hook(&Commands::print));
}

// The zoom, rotation and mirror sub-menus.
void DocumentWindow::addViewMenuItems(QMenu *menu)
{
    QMenu *zoom = menu->addMenu(QStringLiteral("Zoom"));
    zoom->menuAction()->setObjectName(QStringLiteral("PMNU_ZOOM"));
    addMenuItem(zoom, QStringLiteral("PMNU_ZOOMLESS"), QStringLiteral("Moins"), [this] { zoomDown(); });
    addMenuItem(zoom, QStringLiteral("PMNU_ZOOMMORE"), QStringLiteral("Plus"), [this] { zoomUp(); });
    addMenuItem(zoom, QStringLiteral("PMNU_ZOOMFIT"), QStringLiteral("Ajuster"), [this] { fitZoom(false); });
    menu->addSeparator();
    QMenu *rot = menu->addMenu(QStringLiteral("Rotation"));
    rot->menuAction()->setObjectName(QStringLiteral("PMNU_ROTATE"));
    addMenuItem(rot, QStringLiteral("PMNU_ROTATERIGHT"), QStringLiteral("90° droite"), [this] { rotate(90); });
    addMenuItem(rot, QStringLiteral("PMNU_ROTATELEFT"), QStringLiteral("90° gauche"), [this] { rotate(270); });
    QMenu *mir = menu->addMenu(QStringLiteral("Miroir"));
    mir->menuAction()->setObjectName(QStringLiteral("PMNU_MIROR"));
    // Crossed on purpose: the menu names the axis the image turns about.
    addMenuItem(mir, QStringLiteral("PMNU_MIRORH"), QStringLiteral("Horizontal"), [this] { mirror(false); });
    addMenuItem(mir, QStringLiteral("PMNU_MIRORV"), QStringLiteral("Vertical"), [this] { mirror(true); });
}

// The filter sub-menu: brightness, contrast, cleaning, relief, sharpening, smoothing, conversions.
void DocumentWindow::addFilterMenu(QMenu *menu)
{
    QMenu *filters = menu->addMenu(QStringLiteral("Filtres"));
    filters->menuAction()->setObjectName(QStringLiteral("PMNU_FILTER"));
    QMenu *bright = filters->addMenu(QStringLiteral("Brillance"));
    bright->menuAction()->setObjectName(QStringLiteral("PMNU_BRIGHTNESS"));
    addMenuItem(
        bright, QStringLiteral("PMNU_BRIGHTNESS_LESS"), QStringLiteral("Diminuer"), [this] { brightness(false); });
    addMenuItem(
        bright, QStringLiteral("PMNU_BRIGHTNESS_MORE"), QStringLiteral("Augmenter"), [this] { brightness(true); });
    QMenu *contr = filters->addMenu(QStringLiteral("Contraste"));
    contr->menuAction()->setObjectName(QStringLiteral("PMNU_CONTRAST"));
    addMenuItem(contr, QStringLiteral("PMNU_CONTRAST_LESS"), QStringLiteral("Diminuer"), [this] { contrast(false); });
    addMenuItem(contr, QStringLiteral("PMNU_CONTRAST_MORE"), QStringLiteral("Augmenter"), [this] { contrast(true); });
    addMenuItem(filters, QStringLiteral("PMNU_DESPECKLE"), QStringLiteral("Nettoyer"),
        [this] { filter(int(TEditFilter::Despeckle)); });
    QMenu *emboss = filters->addMenu(QStringLiteral("Relief"));
    emboss->menuAction()->setObjectName(QStringLiteral("PMNU_EMBOSS"));
    addMenuItem(emboss, QStringLiteral("PMNU_EMBOSS_DARK"), QStringLiteral("Dark"),
        [this] { filter(int(TEditFilter::EmbossDark)); });
    addMenuItem(emboss, QStringLiteral("PMNU_EMBOSS_LIGHT"), QStringLiteral("Light"),
        [this] { filter(int(TEditFilter::EmbossLight)); });
    QMenu *sharpen = filters->addMenu(QStringLiteral("Affiner"));
    sharpen->menuAction()->setObjectName(QStringLiteral("PMNU_SHARPEN"));
    addMenuItem(sharpen, QStringLiteral("PMNU_SHARPEN_LESS"), QStringLiteral("Diminuer"),
        [this] { filter(int(TEditFilter::SharpenLess)); });
    addMenuItem(sharpen, QStringLiteral("PMNU_SHARPEN_MORE"), QStringLiteral("Augmenter"),
        [this] { filter(int(TEditFilter::SharpenMore)); });
    addMenuItem(filters, QStringLiteral("PMNU_SMOOTH"), QStringLiteral("Adoucir"),
        [this] { filter(int(TEditFilter::Smooth)); });
    QMenu *convert = filters->addMenu(QStringLiteral("Convertir"));
    convert->menuAction()->setObjectName(QStringLiteral("PMNU_CONVERT"));
    addMenuItem(convert, QStringLiteral("PMNU_NEGATIVE"), QStringLiteral("Négatif"),
        [this] { filter(int(TEditFilter::Negative)); });
    addMenuItem(convert, QStringLiteral("PMNU_GREY"), QStringLiteral("Niveaux de gris"),
        [this] { filter(int(TEditFilter::GreyLevels)); });
}

void DocumentWindow::buildExportMenu()
{
    m_exportMenu->setObjectName(QStringLiteral("PMNU_EXPORTDOC"));
    connect(m_exportMenu, &QMenu::aboutToShow, this, [this] {
        hideBalloonForCommand();
        updateMenuState();
    });
    const QString def = settings() ? settings()->DefaultSaveFormat() : QString();
    for (const ExportFormat &f : kExportFormats) {
        const QString filter = QString::fromUtf8(f.filter);
        // The searchable PDF has no extension of its own: it goes by its setting value.
        const QString extension = f.extension ? QString::fromLatin1(f.extension) : kSearchablePdfSaveFormat;
        QAction *a = addMenuItem(
            m_exportMenu, QString::fromLatin1(f.name), filter.section(QLatin1Char('|'), 0, 0), [this, extension] {
                if (commands().exportAs)
                    commands().exportAs(this, extension);
            });
        a->setEnabled(bool(commands().exportAs));
        const bool isDefault = def == kSearchablePdfSaveFormat
            ? extension == def
            : !def.isEmpty() && extension != kSearchablePdfSaveFormat && filter.contains(def, Qt::CaseSensitive);
        if (isDefault) {
            QFont bold = a->font();
            bold.setBold(true);
            a->setFont(bold);
            m_exportMenu->setDefaultAction(a);
        }
    }
    m_exportMenu->addSeparator();
    addMenuItem(m_exportMenu, QStringLiteral("PMNU_EXPORT_SAVEBLOC"), QStringLiteral("Sauvegarder..."), [this] {
        if (commands().saveBloc)
            commands().saveBloc(this);
    })->setEnabled(bool(commands().saveBloc));
}

void DocumentWindow::buildStatusBar()
{
    m_statusBar->setObjectName(QStringLiteral("SB_IMGMAIN"));
    m_statusBar->setSizeGripEnabled(false);
    QFont f = GetUIFont();
    f.setPointSize(8);
    m_statusBar->setFont(f);
    m_statusBar->setStyleSheet(QStringLiteral("QStatusBar { background: #f3f3f3; border-top: 1px solid #d5d5d5; }"
                                              "QStatusBar::item { border: none; border-left: 1px solid #d5d5d5; }"
                                              "QStatusBar QLabel { padding: 0 4px; color: #333333; }"));
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(m_statusBar);
        m_panels[i]->setObjectName(QStringLiteral("SB_IMGMAIN_PANEL%1").arg(i));
    }
    m_panels[2]->setAlignment(Qt::AlignCenter);
    m_panels[3]->setAlignment(Qt::AlignCenter);
    m_panel1 = new QStackedWidget(m_statusBar);
    m_panel1->setObjectName(QStringLiteral("SB_IMGMAIN_PANEL1_HOST"));
    m_progress = new QProgressBar(m_panel1);
    m_progress->setObjectName(QStringLiteral("SB_IMGMAIN_PROGRESS"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(true);
    m_progress->setFormat(QStringLiteral("%p %"));
    m_progress->setMaximumHeight(16);
    m_panel1->addWidget(m_panels[1]);
    m_panel1->addWidget(m_progress);
    m_panel1->setFixedWidth(140);
    m_statusBar->addWidget(m_panels[0], 1);
    m_statusBar->addPermanentWidget(m_panel1);
    m_cancelButton = new QToolButton(m_statusBar);
    m_cancelButton->setObjectName(QStringLiteral("SB_IMGMAIN_CANCEL"));
    m_cancelButton->setText(QStringLiteral("Annuler"));
    m_cancelButton->setToolTip(QStringLiteral("Annuler le traitement en cours (Échap)"));
    m_cancelButton->setAutoRaise(true);
    m_cancelButton->setMaximumHeight(18);
    connect(m_cancelButton, &QToolButton::clicked, this, &DocumentWindow::cancelWork);
    m_statusBar->addPermanentWidget(m_cancelButton);
    m_cancelButton->hide();
    m_cancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), m_form);
    m_cancelShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    m_cancelShortcut->setEnabled(false);
    connect(m_cancelShortcut, &QShortcut::activated, this, &DocumentWindow::cancelWork);
    m_statusBar->addPermanentWidget(m_panels[2]);
    m_statusBar->addPermanentWidget(m_panels[3]);
    m_panels[2]->installEventFilter(this);
    m_panels[2]->setToolTip(QStringLiteral("Double-cliquez pour revenir au zoom 100 %"));
}

void DocumentWindow::buildPropertiesPanel()
{
    m_flipPanel = new QWidget(m_form);
    m_flipPanel->setObjectName(QStringLiteral("OBJ_FLIPPANEL"));
    auto *fl = new QVBoxLayout(m_flipPanel);
    fl->setContentsMargins(0, 0, 0, 0);
    m_flipTab = new VerticalTab(m_flipPanel);
    m_flipTab->setObjectName(QStringLiteral("IMG_FLIPPANEL"));
    m_flipTab->setText(QStringLiteral("Propriétés"));
    fl->addWidget(m_flipTab);
    fl->addStretch(1);
    connect(m_flipTab, &QToolButton::toggled, this, &DocumentWindow::slidePropertiesOut);

    m_propPanel = new QWidget(m_form);
    m_propPanel->setObjectName(QStringLiteral("GB_FLIP_PROP"));
    m_propPanel->setAttribute(Qt::WA_StyledBackground);
    m_propPanel->setStyleSheet(
        QStringLiteral("#GB_FLIP_PROP { background: palette(base); border-left: 1px solid #c8c8c8; }"));
    m_propPanel->setFixedWidth(300);
    auto *pl = new QVBoxLayout(m_propPanel);
    pl->setContentsMargins(8, 8, 8, 8);
    auto *title = new QLabel(QStringLiteral("Propriétés"), m_propPanel);
    title->setObjectName(QStringLiteral("GB_FLIP_PROP_CAPTION"));
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: #808080;"));
    pl->addWidget(title);
    auto *body = new QWidget(m_propPanel);
    body->setObjectName(QStringLiteral("GB_FLIP_PROP_BODY"));
    new QFormLayout(body);
    pl->addWidget(body);
    pl->addStretch(1);
    m_propButton = new QPushButton(QStringLiteral("Propriétés..."), m_propPanel);
    m_propButton->setObjectName(QStringLiteral("PB_PROPERTIES"));
    m_propButton->setCursor(Qt::PointingHandCursor);
    m_propButton->setEnabled(bool(commands().properties));
    connect(m_propButton, &QPushButton::clicked, this, [this] {
        if (commands().properties)
            commands().properties(this);
    });
    pl->addWidget(m_propButton, 0, Qt::AlignRight);
    m_propPanel->hide();
}

void DocumentWindow::slidePropertiesOut(bool out)
{
    if (m_flipTab->isChecked() != out) {
        const QSignalBlocker block(m_flipTab);
        m_flipTab->setChecked(out);
    }
    m_propPanel->setVisible(out && !m_printMode);
}

QLabel *DocumentWindow::statusPanel(int index) const
{
    return (index >= 0 && index < 4) ? m_panels[index] : nullptr;
}

bool DocumentWindow::progressShown() const
{
    return m_panel1->currentWidget() == m_progress;
}

void DocumentWindow::SetDocumentTitle(const QString &caption)
{
    m_caption = caption;
    if (m_captionLabel)
        m_captionLabel->setText(captionBarText());
    if (windowTitle().isEmpty())
        setWindowTitle(caption + QStringLiteral("[*]"));
}

void DocumentWindow::setTitles(const QString &caption, const QString &tabText)
{
    SetDocumentTitle(caption);
    setWindowTitle(tabText + QStringLiteral("[*]"));
}

QString DocumentWindow::DocumentTabText() const
{
    QString text = windowTitle();
    text.remove(QStringLiteral("[*]"));
    return text;
}

// The caption with the modified mark, as the desktop shows it in window titles.
QString DocumentWindow::captionBarText() const
{
    return isWindowModified() ? m_caption + QLatin1Char('*') : m_caption;
}

void DocumentWindow::loadPage(const TDibGraphic &page)
{
    m_view->setGraphic(page);
    DocumentHeight = page.Height();
    DocumentWidth = page.Width();
    ZoomLevel = 100;
    m_view->setZoomPercent(100);
    fitZoom(true);
    m_view->setMouseMode(ImageView::MouseMode::RubberBand);
    m_history.clear();
    updateHistoryCommands();
    refreshModified();
}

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

void DocumentWindow::startSaveHintTimer()
{
    if (m_hintTimer && !m_printMode)
        m_hintTimer->start();
}

void DocumentWindow::onSaveHintTimer()
{
    m_hintTimer->stop();
    const bool balloons = settings() ? settings()->ShowHelpBalloons() : true;
    if (ShowSaveHint && balloons) {
        m_balloon->ShowBalloonLater(m_toolBar->findChild<QToolButton *>(QStringLiteral("PB_SAVE")),
            QStringLiteral("Cliquez pour sauvegarder votre document... Vellumio va vous guider !"),
            QStringLiteral("Cliquez pour sauvegarder !"), 1);
    }
}

void DocumentWindow::hideBalloonForCommand()
{
    if (m_skin == Skin::Modern)
        m_balloon->HideBalloon();
}

void DocumentWindow::setZoom(int percent)
{
    ZoomLevel = percent;
    if (SetDocumentZoom(m_view, percent) == xxresOK) {
        RefreshSizeText();
        RefreshZoomText();
    }
}

void DocumentWindow::zoomUp()
{
    hideBalloonForCommand();
    setZoom(NextZoomUp(ZoomLevel));
}

void DocumentWindow::zoomDown()
{
    hideBalloonForCommand();
    setZoom(NextZoomDown(ZoomLevel));
}

void DocumentWindow::fitZoom(bool capAt100)
{
    FitDocumentZoom(m_view, capAt100);
}

void DocumentWindow::rotate(int angle)
{
    hideBalloonForCommand();
    RotateDocument(m_view, WorkImage, angle, [this](TxxResult r) {
        if (r == xxresOK) {
            DocumentHeight = m_view->graphic().Height();
            DocumentWidth = m_view->graphic().Width();
            RefreshSizeText();
        }
        Q_EMIT editFinished(r);
    });
}

void DocumentWindow::mirror(bool topToBottom)
{
    hideBalloonForCommand();
    FlipDocument(m_view, WorkImage, topToBottom ? TFlipAxis::TopToBottom : TFlipAxis::LeftToRight, finishEdit());
}

void DocumentWindow::crop()
{
    hideBalloonForCommand();
    CropDocument(m_view, WorkImage, [this](TxxResult r) {
        if (r == xxresOK) {
            DocumentHeight = m_view->graphic().Height();
            DocumentWidth = m_view->graphic().Width();
            RefreshSizeText();
        }
        Q_EMIT editFinished(r);
    });
}

std::function<void(TxxResult)> DocumentWindow::finishEdit()
{
    return [this](TxxResult r) { Q_EMIT editFinished(r); };
}

void DocumentWindow::afterResize()
{
    fitZoom(m_skin == Skin::Classic);
}

void DocumentWindow::resizeWithDialog()
{
    hideBalloonForCommand();
    ResizeDocument(m_view, WorkImage, -1, -1, [this](TxxResult r) {
        if (r == xxresOK) {
            DocumentHeight = m_view->graphic().Height();
            DocumentWidth = m_view->graphic().Width();
            afterResize();
        }
        Q_EMIT editFinished(r);
    });
}

void DocumentWindow::autoResize()
{
    hideBalloonForCommand();
    const int d = autoResizeSetting();
    if (d <= 0)
        return;
    const int h = (DocumentHeight + d - 1) / d;
    const int w = (DocumentWidth + d - 1) / d;
    ResizeDocument(m_view, WorkImage, h, w, [this, h, w](TxxResult r) {
        if (r == xxresOK) {
            DocumentHeight = h;
            DocumentWidth = w;
            afterResize();
        }
        Q_EMIT editFinished(r);
    });
}

void DocumentWindow::brightness(bool up)
{
    ChangeBrightness(m_view, WorkImage, up, finishEdit());
}

void DocumentWindow::contrast(bool up)
{
    ChangeContrast(m_view, WorkImage, up, finishEdit());
}

void DocumentWindow::filter(int f)
{
    ApplyImageTransform(m_view, WorkImage, TEditFilter(f), finishEdit());
}

void DocumentWindow::undo()
{
    stepHistory(true);
}

void DocumentWindow::redo()
{
    stepHistory(false);
}

void DocumentWindow::stepHistory(bool back)
{
    hideBalloonForCommand();
    if (!(back ? canUndo() : canRedo()) || RefuseWhenDocumentBusy(m_view)) {
        Q_EMIT editFinished(xxresKO);
        return;
    }
    // As an edit: the step reads the page shown and writes into the previous work buffer.
    const TEditStep step = back ? m_history.undoStep() : m_history.redoStep();
    auto page = std::make_shared<TDibGraphic>(std::move(WorkImage));
    WorkImage = m_view->graphic();
    const TDibGraphic current = WorkImage;
    QPointer<DocumentWindow> self = this;
    StartDocumentTask(
        m_view,
        [step, current, page, back](BackgroundTask::Control &control, QString *error) {
            return back ? step.undoInto(current, *page, control.progress(), error)
                        : step.redoInto(current, *page, control.progress(), error);
        },
        [self, page, back](const BackgroundTask::Outcome &outcome) {
            if (self)
                self->finishHistoryStep(back, outcome.result, outcome.error, *page);
        });
}

void DocumentWindow::finishHistoryStep(bool back, TxxResult result, const QString &error, TDibGraphic &page)
{
    if (result == xxresOK) {
        const QSize before(m_view->graphic().Width(), m_view->graphic().Height());
        m_view->mutableGraphic() = std::move(page);
        const TDibGraphic &now = m_view->graphic();
        if (QSize(now.Width(), now.Height()) != before)
            m_view->clearSelection();
        m_view->imageChanged();
        if (back)
            m_history.stepBack();
        else
            m_history.stepForward();
        DocumentHeight = now.Height();
        DocumentWidth = now.Width();
        RefreshSizeText();
        updateHistoryCommands();
        refreshModified();
        Q_EMIT documentChanged();
    } else if (result == xxresERROR) {
        ShowTaskMessage(tmkError, QStringLiteral("Erreur durant le traitement !"),
            QStringLiteral("Une erreur inattendue est survenue durant le traitement du document."), error);
    }
    Q_EMIT editFinished(result);
}

void DocumentWindow::recordEdit(TEditStep step)
{
    m_history.record(std::move(step));
    updateHistoryCommands();
    refreshModified();
    Q_EMIT documentChanged();
}

void DocumentWindow::updateHistoryCommands()
{
    const bool undo = canUndo();
    const bool redo = canRedo();
    if (m_undoButton)
        m_undoButton->setEnabled(undo);
    if (m_redoButton)
        m_redoButton->setEnabled(redo);
    if (m_undoItem)
        m_undoItem->setEnabled(undo);
    if (m_redoItem)
        m_redoItem->setEnabled(redo);
}

bool DocumentWindow::IsModified() const
{
    return !m_history.isClean() || (DocumentFileName.isEmpty() && !DocumentSaved);
}

void DocumentWindow::markWritten()
{
    m_history.markClean();
    refreshModified();
}

void DocumentWindow::refreshModified()
{
    const bool modified = IsModified();
    setWindowModified(modified);
    if (m_captionLabel)
        m_captionLabel->setText(captionBarText());
    if (modified != m_modified) {
        m_modified = modified;
        Q_EMIT modifiedChanged(modified);
    }
}

void DocumentWindow::RefreshSizeText()
{
    m_panels[3]->setText(QStringLiteral("%1 x %2").arg(DocumentWidth).arg(DocumentHeight));
    if (commands().rebuildProperties) {
        commands().rebuildProperties(this);
    } else if (auto *body = m_propPanel->findChild<QWidget *>(QStringLiteral("GB_FLIP_PROP_BODY"))) {
        auto *form = static_cast<QFormLayout *>(body->layout());
        while (form->rowCount() > 0)
            form->removeRow(0);
        const TDibGraphic &g = m_view->graphic();
        form->addRow(QStringLiteral("Largeur :"), new QLabel(QStringLiteral("%1 pixels").arg(DocumentWidth)));
        form->addRow(QStringLiteral("Hauteur :"), new QLabel(QStringLiteral("%1 pixels").arg(DocumentHeight)));
        form->addRow(QStringLiteral("Résolution :"),
            new QLabel(QStringLiteral("%1 x %2 ppp").arg(g.XDotsPerInch()).arg(g.YDotsPerInch())));
        if (!DocumentFileName.isEmpty()) {
            auto *file = new QLabel(DocumentFileName);
            file->setWordWrap(true);
            form->addRow(QStringLiteral("Fichier :"), file);
        }
    }
    layoutStatusBar();
}

void DocumentWindow::RefreshZoomText()
{
    m_panels[2]->setText(QStringLiteral("%1 %").arg(ZoomLevel));
    layoutStatusBar();
}

void DocumentWindow::SetStatusMessage(const QString &text)
{
    m_panels[0]->setText(text);
}

void DocumentWindow::layoutStatusBar()
{
    const QFontMetrics fm(m_statusBar->font());
    m_panels[2]->setFixedWidth(fm.horizontalAdvance(m_panels[2]->text()) + 20);
    m_panels[3]->setFixedWidth(fm.horizontalAdvance(m_panels[3]->text()) + 58);
}

void DocumentWindow::ShowProgress(int percent)
{
    if (percent >= 100) {
        m_progress->setValue(0);
        m_panel1->setCurrentWidget(m_panels[1]);
        return;
    }
    m_progress->setValue(std::max(0, percent));
    m_panel1->setCurrentWidget(m_progress);
}

void DocumentWindow::beginEdit(BackgroundTask *task)
{
    ++m_editsRunning;
    updateHistoryCommands();
    if (!task)
        return;
    m_task = task;
    m_cancelButton->setEnabled(true);
    m_cancelButton->show();
    m_cancelShortcut->setEnabled(true);
}

void DocumentWindow::endEdit()
{
    --m_editsRunning;
    updateHistoryCommands();
    if (m_task && m_task->isRunning())
        return;
    m_task = nullptr;
    m_cancelButton->hide();
    m_cancelShortcut->setEnabled(false);
}

void DocumentWindow::cancelWork()
{
    if (!m_task || !m_task->isRunning() || m_task->cancelRequested())
        return;
    m_task->cancel();
    m_cancelButton->setEnabled(false);
    SetStatusMessage(QStringLiteral("Annulation du traitement en cours..."));
}

void DocumentWindow::cancelWorkAndWait()
{
    if (!m_task)
        return;
    cancelWork();
    m_task->waitForFinished();
}

bool DocumentWindow::FormCloseQuery()
{
    if (CloseConfirmed)
        return true;
    if (IsModified()) {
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
        CloseConfirmed = true;
    }
    return true;
}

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
    if (m_workspace.progressTarget() == this)
        m_workspace.setProgressTarget(nullptr);
    QMdiSubWindow::closeEvent(event);
}

void DocumentWindow::onActivated()
{
    m_active = true;
    m_view->setMouseMode(ImageView::MouseMode::RubberBand);
    m_workspace.setProgressTarget(this);
    QMdiArea *area = mdiArea();
    if (area && !m_watchingArea) {
        m_watchingArea = true;
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *w) {
            if (w && w != this && m_active)
                onDeactivated();
        });
    }
}

void DocumentWindow::onDeactivated()
{
    m_active = false;
    if (m_skin == Skin::Modern)
        m_balloon->HideBalloon();
    m_view->setMouseMode(ImageView::MouseMode::None);
    if (m_workspace.progressTarget() == this)
        m_workspace.setProgressTarget(nullptr);
}

void DocumentWindow::changeEvent(QEvent *event)
{
    QMdiSubWindow::changeEvent(event);
}

void DocumentWindow::resizeEvent(QResizeEvent *event)
{
    QMdiSubWindow::resizeEvent(event);
    layoutStatusBar();
}

bool DocumentWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panels[2] && event->type() == QEvent::MouseButtonDblClick) {
        setZoom(100);
        return true;
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void DocumentWindow::updateMenuState()
{
    const bool hasFile = !DocumentFileName.isEmpty();
    auto enable = [this](const char *name, bool on) {
        if (QAction *a = m_form->findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(on);
    };
    const Commands &c = commands();
    enable("PMNU_SAVE", IsBitmap && bool(c.saveDefault));
    enable("PMNU_OPEN", hasFile && bool(c.open));
    enable("PMNU_OPENWITH", hasFile && bool(c.openWith));
    enable("PMNU_PRINT", hasFile && bool(c.print));
    enable("PMNU_COPY", bool(c.copyToClipboard));
    enable("PMNU_APPEND_PDF", bool(c.appendToPdf));
    enable("PMNU_SENDMEL", bool(c.sendMail));
}
