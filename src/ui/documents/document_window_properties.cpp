// The document window's properties panel: the vertical "Propriétés" tab at the right edge, the
// panel it slides out and its "Propriétés..." button.

#include "ui/documents/document_window.h"

#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A vertical tab at the window's right edge that slides the properties panel out.
class VerticalTab : public QToolButton
{
public:
    // The tab is checkable, so its checked state is the panel's open state: each click flips it
    // and emits toggled, which buildPropertiesPanel connects.
    explicit VerticalTab(QWidget *parent)
        : QToolButton(parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedWidth(22);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    // The height follows the caption, because the text runs downwards: a caption 60 pixels long
    // asks for 22 x 84, 12 pixels of which lie above the text.
    QSize sizeHint() const override { return QSize(22, fontMetrics().horizontalAdvance(text()) + 24); }

protected:
    // The base class's painting is not called, so the checked, hovered and idle looks exist only
    // through the colours chosen here. Checked wins over hovered.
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

// Has to run before slidePropertiesOut and RefreshSizeText, which use the widgets made here
// without testing them.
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
    // toggled also fires when code changes the state, which is why slidePropertiesOut blocks the
    // tab's signals.
    connect(m_flipTab, &QToolButton::toggled, this, &DocumentWindow::slidePropertiesOut);

    m_propPanel = new QWidget(m_form);
    m_propPanel->setObjectName(QStringLiteral("GB_FLIP_PROP"));
    m_propPanel->setAttribute(Qt::WA_StyledBackground);
    // The #GB_FLIP_PROP selector ties the rule to this object name and keeps the border off the
    // child widgets.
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
    // Left empty here: RefreshSizeText finds the body by its object name, casts its layout to
    // QFormLayout and fills the rows. Another layout type would break that cast.
    new QFormLayout(body);
    pl->addWidget(body);
    pl->addStretch(1);
    m_propButton = new QPushButton(QStringLiteral("Propriétés..."), m_propPanel);
    m_propButton->setObjectName(QStringLiteral("PB_PROPERTIES"));
    m_propButton->setCursor(Qt::PointingHandCursor);
    // Read once, at build time; the click handler tests the command again because calling an empty
    // std::function throws.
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
    // When the call comes from the tab itself, the states already agree. Otherwise the tab is
    // brought into line with its signals blocked, so that toggled does not call this method a
    // second time.
    if (m_flipTab->isChecked() != out) {
        const QSignalBlocker block(m_flipTab);
        m_flipTab->setChecked(out);
    }
    // In print mode the panel stays hidden even when the tab is checked.
    m_propPanel->setVisible(out && !m_printMode);
}
