/*
 * Builds a modal message dialog from a request and turns the way it is closed into an answer. The
 * constructor copies the request, seeds the answer with its defaults, then stacks the main area,
 * command area and footer, leaving out parts the request does not fill. Buttons, command links and
 * Escape end in finishWith, which stores the answer before closing; the title bar is routed
 * through the Escape handling. The caller reads answer() after exec() returns, while the dialog
 * object still exists.
 */
#include "ui/common/task_dialog.h"

#include "ui/common/look_helpers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Plain texts stay plain; texts holding links (or simple HTML) are shown as rich text with
// active links, and bare web addresses become links.
void setLabelText(QLabel *label, const QString &text)
{
    // Only these opening tags mark a text as HTML: "<b>" does, "a < b" does not. This test comes
    // before the one for addresses, so an address already inside a link is not wrapped a second
    // time.
    static const QRegularExpression html(QStringLiteral("<(a\\s|p>|b>|br)"), QRegularExpression::CaseInsensitiveOption);
    // The last character of a match cannot be a full stop, comma or similar mark, so the
    // punctuation ending a sentence stays outside the link.
    static const QRegularExpression url(QStringLiteral("(https?://[^\\s<>\"]+[^\\s<>\".,;:!?)])"));
    if (html.match(text).hasMatch()) {
        label->setTextFormat(Qt::RichText);
        // Rich text treats a newline as a plain space, so line breaks have to become tags.
        label->setText(QString(text).replace(u'\n', QStringLiteral("<br>")));
    } else if (url.match(text).hasMatch()) {
        // Escaping comes before the links are inserted. Done afterwards, it would turn the new
        // tags into visible text; left out, a "<" in the message could be read as markup.
        QString escaped = text.toHtmlEscaped();
        escaped.replace(url, QStringLiteral("<a href=\"\\1\">\\1</a>"));
        label->setTextFormat(Qt::RichText);
        label->setText(escaped.replace(u'\n', QStringLiteral("<br>")));
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
}

// The buttons carry their French texts themselves, translation file or not.
QString frenchText(TxxButton b)
{
    // The "&" marks the letter used with Alt as a shortcut: R, O and N here.
    switch (b) {
    case TxxButton::Ok:
        return QStringLiteral("OK");
    case TxxButton::Cancel:
        return QStringLiteral("Annuler");
    case TxxButton::Retry:
        return QStringLiteral("&Réessayer");
    case TxxButton::Yes:
        return QStringLiteral("&Oui");
    case TxxButton::No:
        return QStringLiteral("&Non");
    }
    return QString();
}

// The standard button gives each answer its role, from which QDialogButtonBox derives the
// platform's button order. addButtons then replaces the label with the French one.
QDialogButtonBox::StandardButton standardFor(TxxButton b)
{
    switch (b) {
    case TxxButton::Ok:
        return QDialogButtonBox::Ok;
    case TxxButton::Cancel:
        return QDialogButtonBox::Cancel;
    case TxxButton::Retry:
        return QDialogButtonBox::Retry;
    case TxxButton::Yes:
        return QDialogButtonBox::Yes;
    case TxxButton::No:
        return QDialogButtonBox::No;
    }
    return QDialogButtonBox::Ok;
}

QWidget *paintedPanel(const QColor &colour, QWidget *parent)
{
    auto *w = new QWidget(parent);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    // A plain child widget does not fill its own background by default, so without this the
    // palette colour would not show.
    w->setAutoFillBackground(true);
    return w;
}

// Width of the wrapped texts, the choices and the detail.
constexpr int textWidth = 400;

} // namespace

// Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands outside the
// anonymous one. The static local makes the registration run once, however often icons are
// requested.
static void initCommonResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vlui_common);
        return true;
    }();
    Q_UNUSED(done);
}

QIcon TxxTaskDialog::iconFor(TxxIcon icon)
{
    // The resources must be registered before the ":/" path of the shield is opened; the other
    // icons come from the current style.
    initCommonResources();
    QStyle *s = QApplication::style();
    switch (icon) {
    case TxxIcon::None:
        return QIcon();
    case TxxIcon::Information:
        return s->standardIcon(QStyle::SP_MessageBoxInformation);
    case TxxIcon::Warning:
        return s->standardIcon(QStyle::SP_MessageBoxWarning);
    case TxxIcon::Error:
        return s->standardIcon(QStyle::SP_MessageBoxCritical);
    case TxxIcon::Question:
        return s->standardIcon(QStyle::SP_MessageBoxQuestion);
    case TxxIcon::Shield:
        return QIcon(QStringLiteral(":/vellumio/common/shield.svg"));
    }
    return QIcon();
}

TxxTaskDialog::TxxTaskDialog(const TxxTaskRequest &request, QWidget *parent)
    : QDialog(parent)
    , m_request(request)
{
    setObjectName(QStringLiteral("TxxTaskDialog"));
    setWindowTitle(request.title);
    setFont(GetUIFont());
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // These defaults are what answer() reports if the dialog ends without passing through
    // finishWith. A choice of -1 means that the request has no choices.
    m_answer.button = request.defaultButton;
    m_answer.checkState = request.checkState;
    m_answer.choice = request.choices.isEmpty() ? -1 : request.defaultChoice;

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The window keeps to its layout's size hint: the user cannot resize it, and it grows or
    // shrinks by itself when the detail is shown or hidden.
    root->setSizeConstraint(QLayout::SetFixedSize);

    buildMainArea(root);
    buildCommandArea(root);
    buildFooter(root);
}

// Main area: icon, instruction, content, choices, expander.
void TxxTaskDialog::buildMainArea(QVBoxLayout *root)
{
    QWidget *main = paintedPanel(xxNamedColor(QStringLiteral("clWindow")), this);
    auto *mainRow = new QHBoxLayout(main);
    mainRow->setContentsMargins(12, 12, 16, 12);
    mainRow->setSpacing(12);
    if (m_request.icon != TxxIcon::None) {
        auto *icon = new QLabel(main);
        icon->setObjectName(QStringLiteral("IMG_ICON"));
        icon->setPixmap(iconFor(m_request.icon).pixmap(32, 32));
        icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        mainRow->addWidget(icon, 0, Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    // The texts take all the width left by the icon; without an icon they start at the left
    // margin.
    mainRow->addLayout(texts, 1);

    addTexts(main, texts);
    addChoices(main, texts);
    addDetail(main, texts);
    root->addWidget(main);
}

void TxxTaskDialog::addTexts(QWidget *main, QVBoxLayout *texts)
{
    if (!m_request.instruction.isEmpty()) {
        auto *instruction = new QLabel(main);
        instruction->setObjectName(QStringLiteral("TE_INSTRUCTION"));
        QFont f = font();
        f.setBold(true);
        // The size is relative to the dialog's font: 10 pt gives an instruction of 15 pt.
        f.setPointSizeF(f.pointSizeF() * 1.5);
        instruction->setFont(f);
        QPalette pal = instruction->palette();
        pal.setColor(QPalette::WindowText, QColor(0x1F, 0x3F, 0x7F));
        instruction->setPalette(pal);
        instruction->setWordWrap(true);
        // A wrapping label has no natural width, so a fixed one settles where lines break and how
        // tall the label becomes.
        instruction->setFixedWidth(textWidth);
        setLabelText(instruction, m_request.instruction);
        texts->addWidget(instruction);
    }
    if (!m_request.content.isEmpty()) {
        auto *content = new QLabel(main);
        content->setObjectName(QStringLiteral("TE_CONTENT"));
        content->setWordWrap(true);
        content->setFixedWidth(textWidth);
        setLabelText(content, m_request.content);
        texts->addWidget(content);
    }
}

// Radio buttons answer together with the dialog's buttons; command links close the dialog.
void TxxTaskDialog::addChoices(QWidget *main, QVBoxLayout *texts)
{
    if (m_request.choices.isEmpty())
        return;
    if (m_request.radioChoices) {
        m_radios = new QButtonGroup(this);
        for (int i = 0; i < m_request.choices.size(); ++i) {
            auto *rb = new QRadioButton(m_request.choices.at(i), main);
            rb->setObjectName(QStringLiteral("RB_CHOICE_%1").arg(i));
            // The button's id is its index in the request's list, so checkedId() can be used
            // directly as the answer's choice. It is -1 while nothing is checked, for example when
            // defaultChoice is outside the list.
            m_radios->addButton(rb, i);
            rb->setChecked(i == m_request.defaultChoice);
            texts->addWidget(rb);
        }
        return;
    }
    for (int i = 0; i < m_request.choices.size(); ++i) {
        auto *link = new QCommandLinkButton(m_request.choices.at(i), main);
        link->setObjectName(QStringLiteral("PB_CHOICE_%1").arg(i));
        link->setFixedWidth(textWidth);
        // The index is captured by copy, so each link reports its own position. The request's
        // default button goes with it, as no button was pressed.
        connect(link, &QCommandLinkButton::clicked, this, [this, i] { finishWith(m_request.defaultButton, i); });
        texts->addWidget(link);
        if (i == m_request.defaultChoice) {
            link->setDefault(true);
            link->setFocus();
        }
    }
}

void TxxTaskDialog::addDetail(QWidget *main, QVBoxLayout *texts)
{
    if (m_request.detail.isEmpty())
        return;
    m_expander = new QToolButton(main);
    m_expander->setObjectName(QStringLiteral("PB_EXPANDER"));
    m_expander->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_expander->setAutoRaise(true);
    m_expander->setCheckable(true);
    m_expander->setCursor(Qt::PointingHandCursor);
    m_expander->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: #1f3f7f; }"
                                             "QToolButton:hover { color: #1e6fc8; }"));
    texts->addWidget(m_expander, 0, Qt::AlignLeft);
    m_detail = new QLabel(main);
    m_detail->setObjectName(QStringLiteral("TE_DETAIL"));
    m_detail->setWordWrap(true);
    m_detail->setFixedWidth(textWidth);
    setLabelText(m_detail, m_request.detail);
    texts->addWidget(m_detail);
    // setExpanded also changes m_detail, so the signal is connected only once that label exists.
    connect(m_expander, &QToolButton::toggled, this, &TxxTaskDialog::setExpanded);
    // Called directly because the button is already unchecked and would emit no toggled signal;
    // this sets the first caption and arrow and hides the detail.
    setExpanded(false);
}

// Command area: check box and buttons.
void TxxTaskDialog::buildCommandArea(QVBoxLayout *root)
{
    // With neither a check box nor buttons there is no command area, and the dialog ends through
    // its command links or the close handling.
    if (!m_request.hasCheckBox && m_request.buttons.isEmpty())
        return;
    QWidget *commands = paintedPanel(xxNamedColor(QStringLiteral("clBtnFace")), this);
    auto *row = new QHBoxLayout(commands);
    row->setContentsMargins(12, 10, 12, 10);
    if (m_request.hasCheckBox) {
        m_check = new QCheckBox(m_request.checkText, commands);
        m_check->setObjectName(QStringLiteral("CHK_VERIFY"));
        m_check->setChecked(m_request.checkState);
        row->addWidget(m_check);
    }
    // The stretch keeps the check box at the left and pushes the buttons to the right, even when
    // there is no check box.
    row->addStretch(1);
    if (!m_request.buttons.isEmpty()) {
        addButtons(commands);
        row->addWidget(m_buttons);
    }
    root->addWidget(commands);
}

void TxxTaskDialog::addButtons(QWidget *commands)
{
    m_buttons = new QDialogButtonBox(commands);
    m_buttons->setObjectName(QStringLiteral("OBJ_BUTTONS"));
    for (TxxButton b : m_request.buttons) {
        QPushButton *pb = m_buttons->addButton(standardFor(b));
        pb->setText(frenchText(b));
        pb->setAutoDefault(true);
        pb->setMinimumWidth(80);
        // The radio group is read at the moment of the click, so the answer holds the current
        // selection. Without radio buttons, the choice keeps the value set in the constructor.
        connect(pb, &QPushButton::clicked, this,
            [this, b] { finishWith(b, m_radios ? m_radios->checkedId() : m_answer.choice); });
    }
    // The lookup gives null when the default button is not among those requested, and no button is
    // then made the default here.
    if (QPushButton *def = m_buttons->button(standardFor(m_request.defaultButton))) {
        def->setDefault(true);
        // With command links, the focus stays on the default link chosen by addChoices.
        if (m_request.choices.isEmpty() || m_request.radioChoices)
            def->setFocus();
    }
}

void TxxTaskDialog::buildFooter(QVBoxLayout *root)
{
    // The separating line belongs to the footer, so both are left out together.
    if (m_request.footer.isEmpty())
        return;
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: #d0d0d0;"));
    root->addWidget(line);
    QWidget *footer = paintedPanel(xxNamedColor(QStringLiteral("clBtnFace")), this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 8, 12, 8);
    if (m_request.footerIcon != TxxIcon::None) {
        auto *icon = new QLabel(footer);
        icon->setPixmap(iconFor(m_request.footerIcon).pixmap(16, 16));
        row->addWidget(icon, 0, Qt::AlignTop);
    }
    auto *text = new QLabel(footer);
    text->setObjectName(QStringLiteral("TE_FOOTER"));
    text->setWordWrap(true);
    setLabelText(text, m_request.footer);
    row->addWidget(text, 1);
    root->addWidget(footer);
}

// The check box is read live, so its state is right even when finishWith was not called; the
// button and choice are then the defaults.
TxxTaskAnswer TxxTaskDialog::answer() const
{
    TxxTaskAnswer a = m_answer;
    if (m_check)
        a.checkState = m_check->isChecked();
    return a;
}

void TxxTaskDialog::setExpanded(bool expanded)
{
    // Without a detail text neither the expander nor the label was created, so one test covers
    // both.
    if (!m_expander)
        return;
    m_expander->setText(expanded ? collapseText() : expandText());
    m_expander->setArrowType(expanded ? Qt::UpArrow : Qt::DownArrow);
    // A hidden label takes no room in the layout, so the window shrinks to fit when the detail is
    // collapsed.
    m_detail->setVisible(expanded);
}

// The answer is stored before done(), because done() ends exec() and the caller then reads it. The
// button's numeric value becomes the dialog's result code.
void TxxTaskDialog::finishWith(TxxButton button, int choice)
{
    m_answer.button = button;
    m_answer.choice = choice;
    if (m_check)
        m_answer.checkState = m_check->isChecked();
    done(int(button));
}

// Tells whether Escape and the title bar may close the dialog. It takes a Cancel or No button, or
// Ok as the only button: Yes with No qualifies, Retry alone or Ok with Retry does not. A request
// with choices never qualifies, even with a Cancel button.
bool TxxTaskDialog::closable() const
{
    if (!m_request.choices.isEmpty())
        return false;
    return m_request.buttons.contains(TxxButton::Cancel) || m_request.buttons.contains(TxxButton::No)
        || m_request.buttons == QList<TxxButton> { TxxButton::Ok };
}

void TxxTaskDialog::keyPressEvent(QKeyEvent *event)
{
    // Plain Escape is handled here because QDialog would reject the dialog without recording a
    // button. Cancel is preferred to No, and Ok remains for a plain message. When closing is not
    // allowed, the key is swallowed.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (closable()) {
            if (m_request.buttons.contains(TxxButton::Cancel))
                finishWith(TxxButton::Cancel, m_answer.choice);
            else if (m_request.buttons.contains(TxxButton::No))
                finishWith(TxxButton::No, m_answer.choice);
            else
                finishWith(TxxButton::Ok, m_answer.choice);
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void TxxTaskDialog::closeEvent(QCloseEvent *event)
{
    // A result of 0 on a visible dialog is taken as a close request that no button has answered
    // yet. Ignoring the event keeps the dialog open until the user picks an answer.
    if (result() == 0 && isVisible() && !closable()) {
        event->ignore();
        return;
    }
    if (result() == 0 && isVisible()) {
        // Closed from the title bar: the same answer as Escape.
        event->ignore();
        // The event was ignored above, so it is the key handler that closes the dialog, through
        // finishWith, and a button is recorded: Yes with No answers No.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        keyPressEvent(&esc);
        return;
    }
    QDialog::closeEvent(event);
}
