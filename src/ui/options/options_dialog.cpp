/*
 * Shows the program's settings on four stacked pages and writes them back when the user validates.
 * The constructor builds the pages, connects the signals and lets FormCreate fill the lists;
 * Prepare must then load the settings before the dialog is shown. User changes go through
 * DVDoModif, which m_loading silences during the load. The fax page follows its radio buttons
 * through RB_FAXClick, with m_faxOption and m_code holding the loaded values. Settings are changed
 * only from PB_VALIDERClick, and long-running answers come back through callbacks guarded by a
 * QPointer.
 */
#include "ui/options/options_dialog.h"

#include "core/common/color.h"
#include "core/common/text_utils.h"
#include "core/output/output_kind.h"
#include "core/settings/app_settings.h"
#include "core/settings/fax_code_store.h"
#include "ui/common/form_helpers.h"
#include "ui/common/look_helpers.h"
#include "ui/common/message_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Kept outside any namespace because Q_INIT_RESOURCE cannot be used inside one. The static local
// makes the registration run once, however many dialogs are opened.
static void initOptionsResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(options);
        return true;
    }();
    Q_UNUSED(done);
}

// The round colour swatch of the general page.
class ColorCircle : public QWidget
{
public:
    explicit ColorCircle(QWidget *parent)
        : QWidget(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // Lets the swatch be reached with Tab as well as the mouse; paintEvent shows the focus and
        // keyPressEvent answers to it.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("Couleur par défaut"));
    }
    QColor color() const { return m_color; }
    void setColor(const QColor &c)
    {
        m_color = c;
        update();
    }
    // Run on a left click or on Space, Return or Enter. While it is empty, clicks do nothing and
    // those keys go to the base class.
    std::function<void()> onPress;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(hasFocus() ? palette().highlight().color() : QColor(0x70, 0x78, 0x80), hasFocus() ? 2 : 1));
        p.setBrush(m_color.isValid() ? m_color : QColor(Qt::white));
        // Leaves 1.5 on each side for the pen. In the 30 by 30 swatch of the general page the
        // circle runs from 1.5 to 28.5, and the 2-wide focus pen reaches 0.5 and 29.5, still
        // inside the widget.
        const int side = qMin(width(), height()) - 3;
        p.drawEllipse(QRectF(1.5, 1.5, side, side));
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && onPress)
            onPress();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // A key handled here is not passed on, so Enter opens the colour choice without also
        // reaching the dialog, where it could press a default button.
        if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && onPress)
            onPress();
        else
            QWidget::keyPressEvent(e);
    }

private:
    QColor m_color;
};

namespace {

// Less the two 10-pixel margins this leaves 72, room for a 48-pixel icon with its 4 of padding and
// 1 of border on each side (58).
constexpr int leftBarWidth = 92;

QLabel *titleLabel(QWidget *page, const char *name, const QString &text)
{
    auto *l = new QLabel(text, page);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setPointSize(12);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, xxNamedColor(QStringLiteral("clHotLight")));
    l->setPalette(pal);
    // This place holds on the pages positioned by hand; on the fax page the layout moves the
    // title, which is why a minimum height is set there.
    l->setGeometry(12, 8, 400, 26);
    return l;
}

QLabel *label(QWidget *page, const char *name, const QString &text, int x, int y, int w = 150)
{
    auto *l = new QLabel(text, page);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, 22);
    return l;
}

QCheckBox *checkBox(QWidget *page, const char *name, const QString &text, int x, int y)
{
    auto *c = new QCheckBox(text, page);
    c->setObjectName(QString::fromLatin1(name));
    c->move(x, y);
    // Only the height is fixed here; FitWidthToText then sets the width from the caption, so the
    // page must already have its final font.
    c->resize(c->width(), 22);
    FitWidthToText(c);
    return c;
}

// Placed by the page's layout, which gives it the width of its indicator and caption in the
// font it is finally drawn with.
QRadioButton *radio(QWidget *page, const char *name, const QString &text)
{
    auto *r = new QRadioButton(text, page);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

QComboBox *comboBox(QWidget *page, const char *name, int x, int y, int w)
{
    auto *c = new QComboBox(page);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false);
    // On the fax page the position and size are passed as 0, since the layout there decides them.
    c->setGeometry(x, y, w, 24);
    return c;
}

QWidget *newPage(QStackedWidget *pages, const char *name)
{
    auto *p = new QWidget(pages);
    p->setObjectName(QString::fromLatin1(name));
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, xxNamedColor(QStringLiteral("clWindow")));
    p->setPalette(pal);
    // The order of the newPage calls gives each page its index: general 0, scanning 1, fax 2,
    // modules 3. showPage and the click handlers use these numbers, so a page added in between
    // shifts them.
    pages->addWidget(p);
    return p;
}

} // namespace

// Keeps the order of outputKinds(), which is therefore also the order of the captions in
// CB_SAVEFORMAT.
QStringList OptionsDialog::saveFormatFilters()
{
    QStringList filters;
    for (OutputKind kind : outputKinds())
        filters << outputSaveFilter(kind);
    return filters;
}

OptionsDialog::OptionsDialog(AppSettings &general, Services services, QWidget *parent)
    : EditingDialog(QStringLiteral("VL20DOPT"), QStringLiteral("Options"), QSize(567, 402), parent)
    , m_general(general)
    , m_services(std::move(services))
    , m_faxOption(FaxOption::parse(general.FaxOption()))
{
    // Must come before buildLeftBar, whose buttons load their icons from these resources.
    initOptionsResources();
    // The interface font first: the check boxes and radio buttons are sized to their captions.
    setFont(GetUIFont());
    // Adds the system menu and close button and removes minimise and maximise, leaving the other
    // flags as the base dialog set them.
    setWindowFlags((windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
        & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    QWidget *c = content();
    auto *row = new QHBoxLayout(c);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    row->addWidget(buildLeftBar(c));
    OBJ_PageList = new QStackedWidget(c);
    OBJ_PageList->setObjectName(QStringLiteral("OBJ_PageList"));
    row->addWidget(OBJ_PageList, 1);
    buildGeneralPage();
    buildScanningPage();
    buildFaxPage();
    buildModulesPage();
    // Connected before FormCreate fills the lists, so those first changes can already reach
    // DVDoModif; Prepare clears the modified mark afterwards.
    connectCommands();

    FormCreate();
}

// The column of picture buttons that choose the page.
QFrame *OptionsDialog::buildLeftBar(QWidget *parent)
{
    OBJ_LEFTBAR = new QFrame(parent);
    OBJ_LEFTBAR->setObjectName(QStringLiteral("OBJ_LEFTBAR"));
    OBJ_LEFTBAR->setFixedWidth(leftBarWidth);
    OBJ_LEFTBAR->setAutoFillBackground(true);
    OBJ_LEFTBAR->setStyleSheet(QStringLiteral(
        "QFrame#OBJ_LEFTBAR { background: palette(window); border-right: 1px solid #c5ccd4; }"
        "QToolButton { border: 1px solid transparent; border-radius: 4px; padding: 4px; background: transparent; }"
        "QToolButton:hover { background: #e5f1fb; border-color: #9cc9ef; }"
        "QToolButton:checked { background: #cce4f7; border-color: #1e6fc8; }"
        "QToolButton:focus { border: 1px dotted #1e6fc8; }"
        "QLabel#TE_LEFTBAR { color: #1e6fc8; font-weight: bold; }"));
    auto *bar = new QVBoxLayout(OBJ_LEFTBAR);
    bar->setContentsMargins(10, 8, 10, 8);
    bar->setSpacing(8);
    auto *barCaption = new QLabel(QStringLiteral("Vellumio"), OBJ_LEFTBAR);
    barCaption->setObjectName(QStringLiteral("TE_LEFTBAR"));
    barCaption->setAlignment(Qt::AlignCenter);
    bar->addWidget(barCaption);
    auto barButton = [this, bar](const char *name, const char *icon, const QString &hint) {
        auto *b = new QToolButton(OBJ_LEFTBAR);
        b->setObjectName(QString::fromLatin1(name));
        // The icon name is completed to a resource path: "fax.svg" becomes
        // ":/vellumio/options/fax.svg".
        b->setIcon(QIcon(QStringLiteral(":/vellumio/options/") + QString::fromLatin1(icon)));
        b->setIconSize(QSize(48, 48));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setCheckable(true);
        // Buttons with the same parent then behave like radio buttons: checking one releases the
        // previous one, so a single page button stays down.
        b->setAutoExclusive(true);
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        b->setCursor(Qt::PointingHandCursor);
        bar->addWidget(b, 0, Qt::AlignHCenter);
        return b;
    };
    PB_GENERAL = barButton("PB_GENERAL", "general.svg", QStringLiteral("Options générales"));
    PB_SCANNER = barButton("PB_SCANNER", "scanner.svg", QStringLiteral("Numérisation"));
    PB_FAX = barButton("PB_FAX", "fax.svg", QStringLiteral("Télécopies"));
    PB_MODULES = barButton("PB_MODULES", "modules.svg", QStringLiteral("Modules"));
    bar->addStretch(1);
    return OBJ_LEFTBAR;
}

void OptionsDialog::buildGeneralPage()
{
    QWidget *g = newPage(OBJ_PageList, "PG_GENERAL");
    titleLabel(g, "TE_GENERAL", QStringLiteral("Options générales"));
    auto *teColor = label(g, "TE_COLOR", QStringLiteral("Couleur par défaut :"), 16, 46, 150);
    OBJ_COLOR = new ColorCircle(g);
    OBJ_COLOR->setObjectName(QStringLiteral("OBJ_COLOR"));
    OBJ_COLOR->setGeometry(172, 42, 30, 30);
    teColor->setBuddy(OBJ_COLOR);
    CHK_AUTOPRINT = checkBox(g, "CHK_AUTOPRINT", QStringLiteral("Imprimer directement"), 16, 84);
    CHK_NOCONFIRMONRECCLOSE = checkBox(g, "CHK_NOCONFIRMONRECCLOSE",
        QStringLiteral("Ne pas demander de confirmation de fermeture si le document a été exporté"), 16, 110);
    auto *teFormat = label(g, "TE_SCANNER_SaveFormat", QStringLiteral("Format d'enregistrement :"), 16, 146, 150);
    CB_SAVEFORMAT = comboBox(g, "CB_SAVEFORMAT", 172, 145, 200);
    CB_SAVEFORMAT->setToolTip(
        QStringLiteral("Format d'enregistrement par défaut proposé dans la fenêtre des documents. "
                       "Vous pourrez toujours sélectionner les autres formats depuis cette fenêtre."));
    teFormat->setBuddy(CB_SAVEFORMAT);
    CHK_SHOWHELP
        = checkBox(g, "CHK_SHOWHELP", QStringLiteral("Afficher les bulles d'aide lorsque cela est possible"), 16, 184);
    CHK_MODEXP = checkBox(g, "CHK_MODEXP", QStringLiteral("Forcer le mode de compatibilité Windows XP"), 16, 210);
    CHK_CheckUpdates
        = checkBox(g, "CHK_CheckUpdates", QStringLiteral("Vérifier la présence de mises-à-jour au lancement"), 16, 236);
    PB_CHECKUPDATE = new QPushButton(QStringLiteral("Vérifier"), g);
    PB_CHECKUPDATE->setObjectName(QStringLiteral("PB_CHECKUPDATE"));
    // Placed from the fitted width of the check box, so the caption can change without overlap. A
    // box 300 wide at x = 16 has right() = 315, and the button starts at 323.
    PB_CHECKUPDATE->setGeometry(CHK_CheckUpdates->geometry().right() + 8, 234, 80, 26);
    PB_CHECKUPDATE->setCursor(Qt::PointingHandCursor);
}

void OptionsDialog::buildScanningPage()
{
    QWidget *s = newPage(OBJ_PageList, "PG_SCANNER");
    titleLabel(s, "TE_SCANNER", QStringLiteral("Numérisation"));
    auto *teTm = label(s, "TE_SCAN_TM", QStringLiteral("Mode de transfert :"), 16, 46, 150);
    CB_SCAN_TM = comboBox(s, "CB_SCAN_TM", 172, 45, 160);
    teTm->setBuddy(CB_SCAN_TM);
    CHK_SCAN_SHOWUI
        = checkBox(s, "CHK_SCAN_SHOWUI", QStringLiteral("Afficher la fenêtre d'interface utilisateur TWAIN"), 16, 84);
    // The cleaning of each page scanned, before it opens.
    CHK_SCAN_STRAIGHTEN = checkBox(s, "CHK_SCAN_STRAIGHTEN", QStringLiteral("Redresser les pages"), 16, 122);
    // The four cleaning options are independent check boxes, each with its own setting in
    // loadScanningSettings and storeScanningSettings.
    CHK_SCAN_TRIM = checkBox(s, "CHK_SCAN_TRIM", QStringLiteral("Rogner les bords"), 16, 148);
    CHK_SCAN_BLANK = checkBox(s, "CHK_SCAN_BLANK", QStringLiteral("Retirer les pages blanches"), 16, 174);
    CHK_SCAN_UPRIGHT = checkBox(s, "CHK_SCAN_UPRIGHT", QStringLiteral("Remettre les pages à l'endroit"), 16, 200);
}

void OptionsDialog::buildFaxPage()
{
    // Laid out, so that each caption keeps its whole width and the lists stay beside it.
    QWidget *f = newPage(OBJ_PageList, "PG_FAX");
    auto *faxPage = new QVBoxLayout(f);
    faxPage->setContentsMargins(12, 8, 12, 12);
    faxPage->setSpacing(12);
    QLabel *faxTitle = titleLabel(f, "TE_FAX", QStringLiteral("Télécopies"));
    faxTitle->setMinimumHeight(26); // level with the titles of the other pages
    faxPage->addWidget(faxTitle);
    auto *fax = new QGridLayout;
    fax->setContentsMargins(4, 0, 0, 0);
    fax->setHorizontalSpacing(8);
    fax->setVerticalSpacing(10);
    // The second column takes the spare width, so the lists widen with the page while the captions
    // keep their natural size.
    fax->setColumnStretch(1, 1);
    RB_FAX_NONE = radio(f, "RB_FAX_NONE", QStringLiteral("Pas de prise en charge"));
    fax->addWidget(RB_FAX_NONE, 0, 0, 1, 2);
    RB_FAX_PRINTER = radio(f, "RB_FAX_PRINTER", QStringLiteral("Utiliser une imprimante"));
    fax->addWidget(RB_FAX_PRINTER, 1, 0);
    CB_FAX_PRINTERS = comboBox(f, "CB_FAX_PRINTERS", 0, 0, 0);
    fax->addWidget(CB_FAX_PRINTERS, 1, 1);
    RB_FAX_MEL = radio(f, "RB_FAX_MEL", QStringLiteral("Utiliser les fonctionnalités de messagerie"));
    fax->addWidget(RB_FAX_MEL, 2, 0);
    CB_FAX_MEL = comboBox(f, "CB_FAX_MEL", 0, 0, 0);
    fax->addWidget(CB_FAX_MEL, 2, 1);
    // Long printer names must not widen the page: the lists take the room left beside the captions.
    for (QComboBox *list : { CB_FAX_PRINTERS, CB_FAX_MEL }) {
        // The size hint is taken from 12 characters plus the icon instead of the longest entry;
        // the stretched column then gives the real width.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(12);
        list->setMinimumHeight(24);
    }
    auto *account = new QGridLayout;
    // Indented by 24 so that the login and code read as details of the mail choice above them.
    account->setContentsMargins(24, 0, 0, 0);
    account->setHorizontalSpacing(8);
    account->setVerticalSpacing(8);
    // Column 2 is empty and absorbs the spare width, keeping the short edits next to their
    // captions.
    account->setColumnStretch(2, 1);
    TE_FAX_MELLogin = label(f, "TE_FAX_MELLogin", QStringLiteral("Login :"), 0, 0, 0);
    EF_FAX_MELLogin = new QLineEdit(f);
    EF_FAX_MELLogin->setObjectName(QStringLiteral("EF_FAX_MELLogin"));
    EF_FAX_MELLogin->setMaxLength(10);
    TE_FAX_MELLogin->setBuddy(EF_FAX_MELLogin);
    TE_FAX_MELPW = label(f, "TE_FAX_MELPW", QStringLiteral("Code :"), 0, 0, 0);
    EF_FAX_MELPW = new QLineEdit(f);
    EF_FAX_MELPW->setObjectName(QStringLiteral("EF_FAX_MELPW"));
    EF_FAX_MELPW->setMaxLength(10);
    // The code is masked on screen; text() still returns what was typed, and storeFaxSettings
    // relies on that.
    EF_FAX_MELPW->setEchoMode(QLineEdit::Password);
    TE_FAX_MELPW->setBuddy(EF_FAX_MELPW);
    const std::pair<QLabel *, QLineEdit *> accountRows[]
        = { { TE_FAX_MELLogin, EF_FAX_MELLogin }, { TE_FAX_MELPW, EF_FAX_MELPW } };
    for (int line = 0; line < 2; ++line) {
        auto [caption, edit] = accountRows[line];
        caption->setMinimumWidth(56);
        edit->setMinimumSize(120, 24);
        account->addWidget(caption, line, 0);
        account->addWidget(edit, line, 1);
    }
    fax->addLayout(account, 3, 0, 1, 2);
    faxPage->addLayout(fax);
    faxPage->addStretch(1);
    // The group is exclusive by default, so checking one choice clears the other two. RB_FAXClick
    // and storeFaxSettings test the buttons one after the other on that basis.
    auto *faxGroup = new QButtonGroup(this);
    faxGroup->addButton(RB_FAX_NONE);
    faxGroup->addButton(RB_FAX_PRINTER);
    faxGroup->addButton(RB_FAX_MEL);
}

void OptionsDialog::buildModulesPage()
{
    QWidget *m = newPage(OBJ_PageList, "PG_MODULES");
    titleLabel(m, "TE_MODULES", QStringLiteral("Modules"));
    auto *ocr = new QGroupBox(QStringLiteral("Module OCR"), m);
    ocr->setObjectName(QStringLiteral("GB_MODULE_OCR"));
    // The controls that follow are children of this box, so their coordinates count from its
    // corner and not from the page's.
    ocr->setGeometry(12, 44, 440, 120);
    auto *teLang = label(ocr, "TE_OCR_LANGUAGE", QStringLiteral("Langue :"), 14, 28, 70);
    CB_OCR_LANGUAGE = comboBox(ocr, "CB_OCR_LANGUAGE", 90, 27, 180);
    teLang->setBuddy(CB_OCR_LANGUAGE);
    auto *teMode = label(ocr, "TE_OCR_MODE", QStringLiteral("Module :"), 14, 62, 70);
    CB_OCR_MODE = comboBox(ocr, "CB_OCR_MODE", 90, 61, 180);
    teMode->setBuddy(CB_OCR_MODE);
    PB_OCR_CHECK = new QPushButton(QStringLiteral("Vérifier"), ocr);
    PB_OCR_CHECK->setObjectName(QStringLiteral("PB_OCR_CHECK"));
    PB_OCR_CHECK->setGeometry(282, 60, 80, 26);
}

void OptionsDialog::connectCommands()
{
    // On the button becoming checked: a click, the keyboard, or assistive technology's "toggle"
    // action, which checks the button without clicking it.
    const auto onChecked = [this](QToolButton *button, void (OptionsDialog::*show)()) {
        // A page change toggles two buttons, the one released and the one pressed; only the
        // pressed one shows its page.
        connect(button, &QToolButton::toggled, this, [this, show](bool checked) {
            if (checked)
                (this->*show)();
        });
    };
    onChecked(PB_GENERAL, &OptionsDialog::PB_GENERALClick);
    onChecked(PB_SCANNER, &OptionsDialog::PB_SCANNERClick);
    onChecked(PB_FAX, &OptionsDialog::PB_FAXClick);
    onChecked(PB_MODULES, &OptionsDialog::PB_MODULESClick);
    OBJ_COLOR->onPress = [this] { OBJ_COLORMouseDown(); };
    // clicked is sent for user actions and not for setChecked, so loadFaxSettings has to call
    // RB_FAXClick itself after checking a button.
    for (QRadioButton *r : { RB_FAX_NONE, RB_FAX_PRINTER, RB_FAX_MEL })
        connect(r, &QRadioButton::clicked, this, &OptionsDialog::RB_FAXClick);
    connect(validateButton(), &QPushButton::clicked, this, &OptionsDialog::PB_VALIDERClick);
    connect(PB_CHECKUPDATE, &QPushButton::clicked, this, &OptionsDialog::PB_CHECKUPDATEClick);
    connect(PB_OCR_CHECK, &QPushButton::clicked, this, &OptionsDialog::PB_OCR_CHECKClick);
    for (QCheckBox *b : { CHK_AUTOPRINT, CHK_NOCONFIRMONRECCLOSE, CHK_SHOWHELP, CHK_MODEXP, CHK_CheckUpdates,
             CHK_SCAN_SHOWUI, CHK_SCAN_STRAIGHTEN, CHK_SCAN_TRIM, CHK_SCAN_BLANK, CHK_SCAN_UPRIGHT })
        connect(b, &QCheckBox::toggled, this, &OptionsDialog::DVDoModif);
    // currentIndexChanged is also sent when the code changes the selection, which is why m_loading
    // has to be set while the settings are loaded.
    for (QComboBox *b : { CB_SAVEFORMAT, CB_SCAN_TM, CB_FAX_PRINTERS, CB_FAX_MEL, CB_OCR_LANGUAGE, CB_OCR_MODE })
        connect(b, &QComboBox::currentIndexChanged, this, &OptionsDialog::DVDoModif);
    // textEdited is sent for typing and not for setText, so filling in the login or the stored
    // code does not by itself mark the dialog as modified.
    for (QLineEdit *e : { EF_FAX_MELLogin, EF_FAX_MELPW })
        connect(e, &QLineEdit::textEdited, this, &OptionsDialog::DVDoModif);
}

void OptionsDialog::FormCreate()
{
    setFont(GetUIFont());
    for (QCheckBox *b : { CHK_AUTOPRINT, CHK_NOCONFIRMONRECCLOSE, CHK_SHOWHELP, CHK_MODEXP, CHK_CheckUpdates,
             CHK_SCAN_SHOWUI, CHK_SCAN_STRAIGHTEN, CHK_SCAN_TRIM, CHK_SCAN_BLANK, CHK_SCAN_UPRIGHT })
        b->setChecked(false);
    // Shows one field of each "|"-separated filter. storeGeneralSettings turns the caption back
    // into an output kind, so what is shown here must stay recognisable to outputKindOfCaption.
    for (const QString &filter : saveFormatFilters())
        CB_SAVEFORMAT->addItem(ExtractField(filter, QStringLiteral("|"), 1));
    // A combo box selects its first entry when it is filled; -1 leaves it blank until Prepare
    // loads the setting. The other lists below are reset for the same reason.
    CB_SAVEFORMAT->setCurrentIndex(-1);
    // On Windows XP itself the forced compatibility mode offers no choice, so the box is greyed.
    CHK_MODEXP->setEnabled(!m_general.IsWinXP());
    // The setting holds the code attached to the item, not its position, so entries can be
    // reordered as long as each keeps its code.
    AddCodedItem(CB_SCAN_TM, QStringLiteral("Mémoire"), 16);
    AddCodedItem(CB_SCAN_TM, QStringLiteral("Fichier"), 17);
    AddCodedItem(CB_SCAN_TM, QStringLiteral("Natif"), 18);
    CB_SCAN_TM->setCurrentIndex(-1);
    // Shown for information: the box stays greyed, loadScanningSettings always checks it and
    // storeScanningSettings does not write it.
    CHK_SCAN_SHOWUI->setEnabled(false);
    // The caller may supply its own list of printers; without that service the names come from Qt.
    const QStringList printers
        = m_services.PrinterNames ? m_services.PrinterNames() : QPrinterInfo::availablePrinterNames();
    CB_FAX_PRINTERS->addItems(printers);
    CB_FAX_PRINTERS->setCurrentIndex(-1);
    CB_FAX_MEL->addItem(QStringLiteral("OVH (ecofax)"));
    CB_FAX_MEL->setCurrentIndex(-1);
    // Language and engine have a single entry each and are greyed below, so neither takes part in
    // loading or storing. The check button passes the same "FRA".
    SetSingleItem(CB_OCR_LANGUAGE, QStringLiteral("FRA"), 0);
    SetSingleItem(CB_OCR_MODE, QStringLiteral("Google Tesseract OCR"), 0);
    CB_OCR_LANGUAGE->setEnabled(false);
    CB_OCR_MODE->setEnabled(false);
    PB_OCR_CHECK->setCursor(Qt::PointingHandCursor);
    // A service the caller left empty greys its button; the click handlers test it again before
    // calling it.
    PB_CHECKUPDATE->setEnabled(bool(m_services.CheckForUpdates));
    PB_OCR_CHECK->setEnabled(bool(m_services.CheckOcr));
    PB_GENERALClick();
    searchButton()->hide();
    newButton()->hide();
    deleteButton()->hide();
    arrangeButtons();
}

void OptionsDialog::Prepare()
{
    // Raised before the first control is touched and lowered last, since setting check boxes and
    // lists sends the same signals as the user does.
    m_loading = true;
    loadGeneralSettings();
    loadScanningSettings();
    loadFaxSettings();
    // Starts from a clean state: marks left by the filling in FormCreate are removed, and
    // validation then depends on what the user changes.
    SetModified(false);
    // Each control limits its own input, so there is no cross-field rule and the check accepts
    // whatever is entered.
    OnCheckValidity = [](bool &valid) { valid = true; };
    SetFormCaption(QString(), 2);
    m_loading = false;
}

void OptionsDialog::loadGeneralSettings()
{
    OBJ_COLOR->setColor(xxColor(m_general.ColorBackground()));
    CHK_AUTOPRINT->setChecked(m_general.AutoPrint());
    CHK_NOCONFIRMONRECCLOSE->setChecked(m_general.NoConfirmRecOnClose());
    // The searchable PDF's value is part of its caption only; ".PDF" is part of both PDF captions
    // and finds the plain one, which comes first.
    CB_SAVEFORMAT->setCurrentIndex(FindItemContaining(CB_SAVEFORMAT, m_general.DefaultSaveFormat()) - 1);
    CHK_SHOWHELP->setChecked(m_general.ShowHelpBalloons());
    CHK_MODEXP->setChecked(m_general.ModeXP());
    CHK_CheckUpdates->setChecked(m_general.CheckUpdates());
}

void OptionsDialog::loadScanningSettings()
{
    // Cleared first, so a stored code that matches no entry leaves the list blank instead of
    // showing a wrong mode; storeScanningSettings then leaves that code as it is.
    CB_SCAN_TM->setCurrentIndex(-1);
    for (int i = 0; i < CB_SCAN_TM->count(); ++i)
        if (GetItemCode(CB_SCAN_TM, i) == m_general.InternalScannerTransferMode())
            CB_SCAN_TM->setCurrentIndex(i);
    CHK_SCAN_SHOWUI->setChecked(true);
    CHK_SCAN_STRAIGHTEN->setChecked(m_general.ScanStraighten());
    CHK_SCAN_TRIM->setChecked(m_general.ScanTrimBorders());
    CHK_SCAN_BLANK->setChecked(m_general.ScanRemoveBlankPages());
    CHK_SCAN_UPRIGHT->setChecked(m_general.ScanUprightPages());
}

void OptionsDialog::loadFaxSettings()
{
    // The code: a value left in the stored option by an older version, else the keyring's.
    m_faxOption = FaxOption::parse(m_general.FaxOption());
    // A code found in the option takes precedence: the keyring is asked further down only when
    // this is empty.
    m_code = m_faxOption.code;
    switch (m_general.FaxCode()) {
    case vlfaxPrinter:
        RB_FAX_PRINTER->setChecked(true);
        break;
    case vlfaxMail:
        RB_FAX_MEL->setChecked(true);
        break;
    // Covers fax support being off as well as any value not known here.
    default:
        RB_FAX_NONE->setChecked(true);
        break;
    }
    // Brings the lists and edits in line with the button just checked. It needs m_faxOption and
    // m_code, so it comes after both are set.
    RB_FAXClick();
    if (m_code.isEmpty()) {
        // The answer may arrive after the dialog has been closed and destroyed; the guard then
        // reads null and the code is dropped.
        QPointer<OptionsDialog> self(this);
        FaxCodeStore::Instance().Load([self](const QString &code) {
            if (self)
                self->fillCodeFromStore(code);
        });
    }
}

void OptionsDialog::fillCodeFromStore(const QString &code)
{
    // A code already known is not replaced, and an empty answer means there is nothing to fill in.
    if (!m_code.isEmpty() || code.isEmpty())
        return;
    // Kept even when the field is not filled now: choosing the mail service later makes
    // RB_FAXClick put it there.
    m_code = code;
    // Shown only while the mail service is chosen and the user has typed nothing.
    if (RB_FAX_MEL->isChecked() && EF_FAX_MELPW->text().isEmpty())
        EF_FAX_MELPW->setText(code);
}

QColor OptionsDialog::circleColor() const
{
    return OBJ_COLOR->color();
}

void OptionsDialog::showPage(int index)
{
    OBJ_PageList->setCurrentIndex(index);
    QToolButton *buttons[] = { PB_GENERAL, PB_SCANNER, PB_FAX, PB_MODULES };
    // Checking a button sends toggled, which leads back here with the same index; the second pass
    // finds the page and buttons already set, so it ends there. Called directly, as FormCreate
    // does, this also brings the left bar in line with the page.
    for (int i = 0; i < 4; ++i)
        buttons[i]->setChecked(i == index);
}

void OptionsDialog::PB_GENERALClick()
{
    showPage(0);
}

void OptionsDialog::PB_SCANNERClick()
{
    showPage(1);
}

void OptionsDialog::PB_FAXClick()
{
    showPage(2);
}

void OptionsDialog::PB_MODULESClick()
{
    showPage(3);
}

void OptionsDialog::DVDoModif()
{
    if (!m_loading)
        MarkModified();
}

void OptionsDialog::OBJ_COLORMouseDown()
{
    TxxColorRequest request;
    // The choice starts from the colour now on the swatch, which may differ from the stored one if
    // the user has already changed it.
    request.initial = OBJ_COLOR->color();
    request.owner = this;
    const TxxColorAnswer answer = TxxPrompts::current().askColor(request);
    // The swatch keeps its colour unless the answer is both accepted and a valid colour.
    if (answer.accepted && answer.color.isValid())
        OBJ_COLOR->setColor(answer.color);
    MarkModified();
}

// Adapts the fax page to the checked choice: the controls that belong to it are enabled and filled
// from m_faxOption and m_code, the others are emptied and greyed. As the values come from what was
// loaded, an unsaved entry is replaced when the user leaves a choice and returns to it.
void OptionsDialog::RB_FAXClick()
{
    const auto setFieldsUsable = [this](bool usable) {
        TE_FAX_MELLogin->setEnabled(usable);
        TE_FAX_MELPW->setEnabled(usable);
        for (QLineEdit *e : { EF_FAX_MELLogin, EF_FAX_MELPW }) {
            e->setEnabled(usable);
            SetEditReadOnly(e, !usable);
        }
    };
    if (RB_FAX_PRINTER->isChecked()) {
        // findText gives -1 when the stored printer is no longer in the list, which leaves the
        // list blank rather than naming another printer.
        CB_FAX_PRINTERS->setCurrentIndex(CB_FAX_PRINTERS->findText(m_faxOption.printer, Qt::MatchExactly));
        SetControlDisabled(CB_FAX_PRINTERS, false);
        CB_FAX_PRINTERS->setEnabled(true);
        CB_FAX_MEL->setCurrentIndex(-1);
        SetControlDisabled(CB_FAX_MEL, true);
        CB_FAX_MEL->setEnabled(false);
        EF_FAX_MELLogin->clear();
        EF_FAX_MELPW->clear();
        setFieldsUsable(false);
        // The edits stay enabled but read-only, as empty fields.
        EF_FAX_MELLogin->setEnabled(true);
        EF_FAX_MELPW->setEnabled(true);
    } else if (RB_FAX_MEL->isChecked()) {
        CB_FAX_PRINTERS->setCurrentIndex(-1);
        SetControlDisabled(CB_FAX_PRINTERS, true);
        CB_FAX_PRINTERS->setEnabled(false);
        const int service = m_faxOption.serviceIndex();
        // An index past the end of the list selects nothing. With the single service listed, 0
        // selects it and 1 gives -1.
        CB_FAX_MEL->setCurrentIndex(service < CB_FAX_MEL->count() ? service : -1);
        SetControlDisabled(CB_FAX_MEL, false);
        CB_FAX_MEL->setEnabled(true);
        setFieldsUsable(true);
        EF_FAX_MELLogin->setText(m_faxOption.login);
        // May still be empty if the keyring has not answered; fillCodeFromStore then fills the
        // field when the code arrives.
        EF_FAX_MELPW->setText(m_code);
    } else {
        CB_FAX_PRINTERS->setCurrentIndex(-1);
        for (QComboBox *b : { CB_FAX_PRINTERS, CB_FAX_MEL }) {
            SetControlDisabled(b, true);
            b->setEnabled(false);
        }
        EF_FAX_MELLogin->clear();
        EF_FAX_MELPW->clear();
        setFieldsUsable(false);
    }
    // Marks the change for a click by the user; when loadFaxSettings makes the call, m_loading
    // keeps it without effect.
    DVDoModif();
}

void OptionsDialog::PB_VALIDERClick()
{
    // On a refusal nothing has been written yet and the dialog stays open.
    if (!ValidateChanges())
        return;
    // The three steps only update the settings object; SaveProperties then saves them together, so
    // a new setting must be stored before that call.
    storeGeneralSettings();
    storeScanningSettings();
    storeFaxSettings();
    (void)m_general.SaveProperties();
    SetModified(false);
    done(QDialog::Accepted);
}

void OptionsDialog::storeGeneralSettings()
{
    m_general.SetColorBackground(QColorToTColor(OBJ_COLOR->color()));
    m_general.SetAutoPrint(CHK_AUTOPRINT->isChecked());
    m_general.SetNoConfirmRecOnClose(CHK_NOCONFIRMONRECCLOSE->isChecked());
    // A caption that matches no output kind leaves the stored format untouched. What is saved is
    // the kind's setting value, not the caption the user sees.
    if (const auto kind = outputKindOfCaption(CB_SAVEFORMAT->currentText()))
        m_general.SetDefaultSaveFormat(outputSettingValue(*kind));
    m_general.SetShowHelpBalloons(CHK_SHOWHELP->isChecked());
    m_general.SetModeXP(CHK_MODEXP->isChecked());
    m_general.SetCheckUpdates(CHK_CheckUpdates->isChecked());
}

void OptionsDialog::storeScanningSettings()
{
    // With no mode selected, the stored code is kept; this is the counterpart of the blank list in
    // loadScanningSettings.
    if (CB_SCAN_TM->currentIndex() >= 0)
        m_general.SetInternalScannerTransferMode(GetItemCode(CB_SCAN_TM, CB_SCAN_TM->currentIndex()));
    m_general.SetScanStraighten(CHK_SCAN_STRAIGHTEN->isChecked());
    m_general.SetScanTrimBorders(CHK_SCAN_TRIM->isChecked());
    m_general.SetScanRemoveBlankPages(CHK_SCAN_BLANK->isChecked());
    m_general.SetScanUprightPages(CHK_SCAN_UPRIGHT->isChecked());
}

// Writes the fax choice as two settings, the kind of service and an option text built by
// FaxOption. Both have to match, because loadFaxSettings checks the button from the first and
// fills its fields from the second.
void OptionsDialog::storeFaxSettings()
{
    if (RB_FAX_PRINTER->isChecked()) {
        m_general.SetFaxCode(vlfaxPrinter);
        m_general.SetFaxOption(FaxOption::forPrinter(CB_FAX_PRINTERS->currentText()).format());
    } else if (RB_FAX_MEL->isChecked()) {
        m_general.SetFaxCode(vlfaxMail);
        // The code goes to the keyring (or stays in memory for the run), never to the registry.
        m_general.SetFaxOption(FaxOption::forMail(CB_FAX_MEL->currentIndex(), EF_FAX_MELLogin->text()).format());
        FaxCodeStore::Instance().Store(EF_FAX_MELPW->text());
        // Keeps the dialog's copy equal to the code just stored, so RB_FAXClick would show the new
        // one.
        m_code = EF_FAX_MELPW->text();
    } else {
        m_general.SetFaxCode(vlfaxNone);
        // The option is kept as it was, except a code an older version may have left in it.
        if (!m_faxOption.code.isEmpty()) {
            // The code is handed to the store before the option is rewritten without it, so
            // turning fax support off does not lose it.
            FaxCodeStore::Instance().Store(m_faxOption.code);
            m_general.SetFaxOption(m_faxOption.withoutCode().format());
        }
    }
}

void OptionsDialog::PB_CHECKUPDATEClick()
{
    if (!m_services.CheckForUpdates)
        return;
    // Greyed until the answer comes back, so a second check cannot be started meanwhile. The
    // callback restores both the button and the cursor.
    PB_CHECKUPDATE->setEnabled(false);
    setCursor(Qt::WaitCursor);
    QPointer<OptionsDialog> self(this);
    m_services.CheckForUpdates(this, [self](int result, bool found, const QString &error) {
        // The dialog may have been closed while the check was running; nothing of it may be
        // touched then, and no message is shown.
        if (!self)
            return;
        self->unsetCursor();
        self->PB_CHECKUPDATE->setEnabled(true);
        // Only a zero result with nothing found is reported here. An error text then means the
        // check could not be made, and an empty one that the program is up to date.
        if (result != 0 || found)
            return;
        if (!error.isEmpty())
            ShowTaskMessage(tmkError, QStringLiteral("Vérification impossible !"),
                QStringLiteral("La présence d'une nouvelle version de %1 n'a pu être vérifiée")
                    .arg(QStringLiteral("Vellumio")),
                error);
        else
            ShowTaskMessage(tmkError, QStringLiteral("Aucune mise-à-jour trouvée !"),
                QStringLiteral("Vous possédez actuellement la version la plus récente de %1.")
                    .arg(QStringLiteral("Vellumio")));
    });
}

void OptionsDialog::PB_OCR_CHECKClick()
{
    if (!m_services.CheckOcr)
        return;
    QString description, error;
    // One call fills either text: error goes into the failure box as its detail, description into
    // the success box.
    if (!m_services.CheckOcr(QStringLiteral("FRA"), description, error))
        ShowTaskMessage(tmkError, QStringLiteral("Fonctionnalités OCR invalides !"),
            QStringLiteral("Les fonctionnalités OCR ne sont pas configurées correctement."), error);
    else
        ShowTaskMessage(tmkInformation, QStringLiteral("Fonctionnalités OCR actives !"),
            QStringLiteral("Les fonctionnalités OCR sont parfaitement configurées."), description);
}

void ShowOptionsDialog(AppSettings &general, OptionsDialog::Services services, QWidget *parent)
{
    // The dialog lives for this call only and keeps a reference to the caller's settings, which
    // must outlive it. Prepare comes before exec so the controls show the stored values; leaving
    // without validating changes no setting.
    OptionsDialog dialog(general, std::move(services), parent);
    dialog.Prepare();
    dialog.exec();
}
