/*
 * Builds the common shell of a dialog and runs it from construction to close. The constructor
 * creates the parts, restores the stored placement and binds the keyboard commands; the calculator
 * and calendar can be reached both by shortcut and from the status bar's menu. Showing or
 * activating the window repacks the bar's buttons and resets the status text. The close button,
 * Escape and close() all lead to done(), which asks the virtual formCloseQuery() and then saves
 * the placement. The gauge exists only from ShowGauge() until CloseGauge().
 */
#include "ui/dialogs/dialog_frame.h"
#include "app_version.h"

#include "ui/common/shared_look.h"

#include "core/common/app_environment.h"
#include "core/common/progress_gauge.h"
#include "ui/common/message_dialogs.h"
#include "ui/dialogs/balloon_hint.h"
#include "ui/dialogs/window_placement_keeper.h"
#include "ui/tools/calculator_dialog.h"
#include "ui/tools/calendar_dialog.h"
#include "ui/tools/window_picture.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

constexpr int kButtonBarHeight = 33;

QString programName()
{
    // Only the last suffix is dropped: tool.v2.exe gives tool.v2.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// Registry section of the dialogs' sizes and positions.
QString formSizeSection()
{
    AppEnvironment *g = appEnvironment();
    // A section supplied by the environment wins; otherwise the path is built from its application
    // name, or from the executable's name when there is no environment.
    if (g && !g->FormSizeNPosRegistrySection().isEmpty())
        return g->FormSizeNPosRegistrySection();
    return QStringLiteral("Software\\KYP\\%1\\FormSizeNPos").arg(g ? g->AppName() : programName());
}

} // namespace

namespace {

void openCalendar()
{
    // A handler set in the shared look replaces the built-in calendar. Without one, whatever date
    // `today` holds after the call is dropped.
    if (sharedLook().ShowMenuCalendar) {
        sharedLook().ShowMenuCalendar();
        return;
    }
    QDate today = QDate::currentDate();
    ShowCalendar(today, false);
}

void openCalculator()
{
    if (sharedLook().ShowMenuCalc) {
        sharedLook().ShowMenuCalc();
        return;
    }
    double value = 0;
    ShowCalculatorValue(value);
}

} // namespace

DialogFrame::DialogFrame(const QString &formName, const QString &caption, const QSize &clientSize, QWidget *parent)
    : QDialog(parent)
    , m_content(new QWidget(this))
    , m_buttons(new QWidget(this))
    , m_close(nullptr)
    , m_sb(new QStatusBar(this))
    , m_balloon(new BalloonHint(this))
    , m_sizePos(std::make_unique<WindowPlacementKeeper>(this, WindowPlacementKeeper::Rules::Dialog, formSizeSection()))
    , m_systemMenu(new QMenu(this))
{
    setObjectName(formName);
    setWindowTitle(caption);
    // Kept apart from the window title, which SetFormCaption() overwrites with a tagged one.
    m_captionBase = caption;
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_content->setObjectName(QStringLiteral("GB_CONTENT"));
    m_buttons->setObjectName(QStringLiteral("GB_BUTTONS"));
    m_buttons->setFixedHeight(kButtonBarHeight);
    m_sb->setObjectName(QStringLiteral("OBJ_SB"));
    m_sb->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        auto *label = new QLabel(m_sb);
        label->setObjectName(QStringLiteral("OBJ_SB_PANEL%1").arg(i));
        label->setMinimumWidth(50);
        if (i == 0)
            m_sb->addWidget(label, 1);
        else
            m_sb->addPermanentWidget(label);
        m_panels.append(label);
    }
    m_sb->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_sb, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { m_systemMenu->popup(m_sb->mapToGlobal(pos)); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_content, 1);
    layout->addWidget(m_buttons);
    layout->addWidget(m_sb);
    setFixedSize(clientSize);

    m_close = addBarButton(QStringLiteral("PB_CLOSE"), QStringLiteral("&Fermer"), QStringLiteral("Fermer la fiche"));
    // The layout has not run yet, so the dialog's width is used for the bar's: at 400 pixels the
    // button goes to x = 400 - 75 - 8 = 317 and y = (33 - 25) / 2 = 4. resizeEvent() later redoes
    // x from the bar itself.
    m_close->move(width() - m_close->width() - 8, (kButtonBarHeight - m_close->height()) / 2);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    m_balloon->setDelay(8000);
    // A form of this name neither restores nor saves its placement; done() makes the same test on
    // objectName().
    if (formName != QLatin1String("XXRFDDX"))
        m_sizePos->restore();

    // Tools of the window menu.
    m_systemMenu->setObjectName(QStringLiteral("MNU_SYSTEM"));
    m_systemMenu->addAction(QStringLiteral("Calendrier..."), this, &openCalendar)
        ->setObjectName(QStringLiteral("MNU_CALENDAR"));
    m_systemMenu->addAction(QStringLiteral("Calculatrice..."), this, &openCalculator)
        ->setObjectName(QStringLiteral("MNU_CALC"));
    m_systemMenu->addSeparator();
    m_systemMenu->addAction(QStringLiteral("Imprimer l'écran..."), this, &DialogFrame::printScreen)
        ->setObjectName(QStringLiteral("MNU_PRINTSCREEN"));
    m_systemMenu->addAction(QStringLiteral("Copier l'écran..."), this, &DialogFrame::copyScreen)
        ->setObjectName(QStringLiteral("MNU_COPYSCREEN"));
    m_systemMenu->addSeparator();
    m_systemMenu->addAction(QStringLiteral("A propos..."), this, &DialogFrame::showAbout)
        ->setObjectName(QStringLiteral("MNU_ABOUT"));

    // Going through ClickButton() means Escape does nothing while the close button is disabled or
    // hidden, where QDialog alone would reject at once.
    addShortcut(QKeySequence(Qt::Key_Escape), [this] { ClickButton(m_close); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), &openCalculator);
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), &openCalendar);
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), [this] { clearSizeAndPosCommand(); });
    // Pending events are handled first, so that the forced repaint shows their outcome.
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5), [this] {
        QCoreApplication::processEvents();
        repaint();
    });
    addShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N), [this] { showIdentity(); });
    SetFormStatus(QString());
}

// Defined here because the unique_ptr members need the complete types of the gauge and the
// placement keeper to delete them.
DialogFrame::~DialogFrame() = default;

// The button is a child of the bar but in no layout: it stays at x = 0 until the caller places it.
QPushButton *DialogFrame::addBarButton(const QString &name, const QString &caption, const QString &hint)
{
    auto *b = new QPushButton(caption, m_buttons);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default, so Enter in a field could otherwise press one of
    // them.
    b->setAutoDefault(false);
    b->resize(75, 25);
    return b;
}

void DialogFrame::addShortcut(const QKeySequence &keys, std::function<void()> action)
{
    auto *s = new QShortcut(keys, this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, std::move(action));
}

QLabel *DialogFrame::panel(int index) const
{
    return m_panels.value(index);
}

void DialogFrame::SetFormCaption(const QString &text, int mode)
{
    static const QMap<int, QString> tags { { 1, QStringLiteral("[Création]") }, { 2, QStringLiteral("[Modification]") },
        { 3, QStringLiteral("[Suppression]") }, { 4, QStringLiteral("[Consultation]") },
        { 6, QStringLiteral("[Recherche]") } };
    // A mode without an entry, such as 0 or 5, adds no tag but still leaves the trailing space. An
    // empty text with the base caption "Clients" and mode 2 gives "Clients [Modification]".
    setWindowTitle((text.isEmpty() ? m_captionBase : text) + QLatin1Char(' ') + tags.value(mode));
}

void DialogFrame::ShowControlMessage(QWidget *control, const QString &text, int kind, const QString &title)
{
    QString t = title;
    if (t == QLatin1String("-")) {
        t = QStringLiteral("Message utilisateur !");
        // The first label whose buddy is the control supplies the title: "&Nom" becomes "Nom !".
        // Without such a label the general title stays.
        const auto labels = findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (label->buddy() == control) {
                QString caption = label->text();
                caption.remove(QLatin1Char('&'));
                t = caption + QStringLiteral(" !");
                break;
            }
        }
    }
    m_balloon->ShowBalloon(control, text, t, kind);
}

void DialogFrame::HideMessage()
{
    m_balloon->HideBalloon();
}

void DialogFrame::SetFormStatus(const QString &text)
{
    m_panels[0]->setText(text.trimmed().isEmpty() ? QStringLiteral("Prêt") : text);
}

void DialogFrame::SetPanelText(const QString &text, int panel)
{
    // An index out of range gives null here, and the call is then ignored.
    QLabel *label = m_panels.value(panel);
    if (!label)
        return;
    label->setText(QStringLiteral(" ") + text);
    // Panel 0 stretches over the remaining width and is left out. The fixed width also replaces
    // the minimum of 50 set at creation, so a short text gives a narrower panel.
    for (int i = 1; i < m_panels.size(); ++i)
        m_panels[i]->setFixedWidth(m_panels[i]->fontMetrics().horizontalAdvance(m_panels[i]->text()) + 14);
    // Paints at once, so the text shows even while the caller keeps the event loop waiting.
    m_sb->repaint();
}

int DialogFrame::ShowGauge(const QString &title, const QString &operation, bool showProgress)
{
    // One gauge is reused until CloseGauge(), so the default colour is applied only at creation,
    // while the title and operation are set on each call.
    if (!m_gauge) {
        m_gauge = createProgressGauge();
        if (!m_gauge)
            return xxresERROR;
        if (sharedLook().GaugeDefaultColor != clNone)
            m_gauge->SetBusyColor(sharedLook().GaugeDefaultColor);
    }
    m_gauge->SetTitle(title);
    m_gauge->Show(operation, showProgress);
    return xxresOK;
}

int DialogFrame::UpdateGauge(const QString &operation, const QString &text1, int value, const QString &text2)
{
    if (!m_gauge)
        return xxresERROR;
    // Clamping comes before the cast: 70000 becomes 100 instead of wrapping to 4464 in 16 bits.
    m_gauge->Update(operation, text1, text2, qint16(std::clamp(value, 0, 100)));
    return xxresOK;
}

void DialogFrame::CloseGauge()
{
    if (m_gauge)
        m_gauge->Close();
    m_gauge.reset();
}

void DialogFrame::ClickButton(QPushButton *button)
{
    // The visibility test keeps a shortcut from running a command whose button is hidden.
    // isVisibleTo() looks at the button relative to the dialog, whether or not the dialog itself
    // is on screen.
    if (button && button->isEnabled() && button->isVisibleTo(this))
        button->click();
}

// The reference must already be in place. With the reference at x = 317 and a width of 75, the
// button goes to 317 - 4 - 75 = 238.
void DialogFrame::PlaceButtonLeftOf(QPushButton *button, QPushButton *reference)
{
    button->setGeometry(reference->x() - 4 - button->width(), reference->y(), button->width(), reference->height());
}

void DialogFrame::arrangeButtons()
{
    QMap<QString, QPushButton *> byLeft;
    const auto buttons = m_buttons->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (QPushButton *b : buttons) {
        // Zero-padded keys make text order equal to numeric order: "00045" sorts before "00317",
        // while "45" would sort after "317". The position is the key, so each visible button needs
        // an x of its own.
        if (b->isVisibleTo(this))
            byLeft.insert(QStringLiteral("%1").arg(b->x(), 5, 10, QLatin1Char('0')), b);
    }
    if (byLeft.size() < 2)
        return;
    const QList<QPushButton *> ordered = byLeft.values();
    int edge = m_close->x();
    // The rightmost button is the fixed end of the row and is not moved. Buttons at 159, 238 and
    // 317, each 75 wide, end at 157, 237 and 317.
    for (int i = ordered.size() - 2; i >= 0; --i) {
        QPushButton *b = ordered.at(i);
        b->move(edge - 5 - b->width(), b->y());
        edge = b->x();
    }
}

void DialogFrame::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_closed = false;
    arrangeButtons();
    SetFormStatus(QStringLiteral("Prêt"));
}

bool DialogFrame::event(QEvent *event)
{
    // A status text set earlier does not outlast the window being left and activated again.
    // Buttons shown or hidden meanwhile are repacked here too.
    if (event->type() == QEvent::WindowActivate) {
        arrangeButtons();
        SetFormStatus(QStringLiteral("Prêt"));
    }
    return QDialog::event(event);
}

void DialogFrame::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_close->move(m_buttons->width() - m_close->width() - 8, m_close->y());
}

bool DialogFrame::formCloseQuery()
{
    HideMessage();
    return true;
}

// Both accept() and reject() arrive here, and QDialog turns close() into reject(). Returning early
// leaves the dialog open with nothing saved.
void DialogFrame::done(int r)
{
    if (!formCloseQuery())
        return;
    // Repeated because an override of formCloseQuery() need not hide the balloon.
    HideMessage();
    if (!m_noSizeSave && objectName() != QLatin1String("XXRFDDX"))
        m_sizePos->save();
    QDialog::done(r);
}

void DialogFrame::clearSizeAndPosCommand()
{
    if (AskYesNo(QStringLiteral("Effacer les dimensions ?"),
            QStringLiteral("Effacer les propriétés de dimension et position de la fiche ?"), QString(), false)
        != xxIdYes)
        return;
    if (m_sizePos->clear() != xxresOK)
        return;
    ShowTaskMessage(tmkInformation, QStringLiteral("Effacement réussi !"),
        QStringLiteral("Les propriétés ont été effacées avec succès.\nLa fiche va être fermée."));
    // Must be set before close(), because done() would otherwise store the placement that was just
    // cleared. It stays set if the close is refused, so a later close saves nothing either.
    m_noSizeSave = true;
    close();
}

void DialogFrame::printScreen()
{
    PrintWindowPicture(this);
}

void DialogFrame::copyScreen()
{
    CopyWindowPicture(this);
}

void DialogFrame::showAbout()
{
    const SharedLook &look = sharedLook();
    // The menu's own handler takes precedence over the general about box.
    if (look.ShowMenuApropos)
        look.ShowMenuApropos();
    else
        look.ShowAPropos(QString());
}

void DialogFrame::showIdentity()
{
    const QStringList lines { objectName().toUpper(), QStringLiteral("XXRFDDX"),
        QFileInfo(QCoreApplication::applicationFilePath()).fileName(), QStringLiteral(VL_APP_VERSION),
        QString::number(static_cast<qulonglong>(winId())), QStringLiteral("%1x%2").arg(width()).arg(height()) };
    ShowTaskMessage(tmkInformation, windowTitle(), lines.join(QLatin1Char('\n')));
}
