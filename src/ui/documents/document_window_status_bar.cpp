// The document window's status bar: its message, progress, size and zoom panels, the "Annuler"
// button and Escape key that stop running work, the size text (which also refills the properties
// panel) and the double-click on the zoom panel.

#include "ui/documents/document_window.h"

#include "ui/common/look_helpers.h"
#include "ui/documents/image_view.h"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>

// The order of the add calls gives the bar from left to right: message (panel 0, which takes the
// spare width), progress host, cancel button, zoom (panel 2), size (panel 3).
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
    // QProgressBar replaces %p with the percentage and leaves the last sign as it is: 40 reads "40
    // %".
    m_progress->setFormat(QStringLiteral("%p %"));
    m_progress->setMaximumHeight(16);
    // The first page added to a QStackedWidget becomes the current one, so the bar starts on the
    // text panel and not on the progress.
    m_panel1->addWidget(m_panels[1]);
    m_panel1->addWidget(m_progress);
    // A fixed width keeps the neighbouring panels in place when ShowProgress switches pages.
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
    // The button starts hidden and the Escape shortcut disabled, so neither can call cancelWork
    // until both are turned on elsewhere.
    m_cancelButton->hide();
    m_cancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), m_form);
    // Escape counts only while the focus is in this window's form or its children; several open
    // documents can thus each have the shortcut without making the key ambiguous.
    m_cancelShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    m_cancelShortcut->setEnabled(false);
    connect(m_cancelShortcut, &QShortcut::activated, this, &DocumentWindow::cancelWork);
    m_statusBar->addPermanentWidget(m_panels[2]);
    m_statusBar->addPermanentWidget(m_panels[3]);
    // QLabel has no double-click signal, so the zoom panel's events go through eventFilter.
    m_panels[2]->installEventFilter(this);
    m_panels[2]->setToolTip(QStringLiteral("Double-cliquez pour revenir au zoom 100 %"));
}

QLabel *DocumentWindow::statusPanel(int index) const
{
    // An index outside 0 to 3 gives nullptr, which the caller has to test for.
    return (index >= 0 && index < 4) ? m_panels[index] : nullptr;
}

bool DocumentWindow::progressShown() const
{
    // The stack's current page is the only record of whether progress is showing; ShowProgress
    // sets it.
    return m_panel1->currentWidget() == m_progress;
}

// Call it after the page, its resolution or the file name changes. When the rebuildProperties
// command is given, it takes over the panel entirely and the rows below are not built.
void DocumentWindow::RefreshSizeText()
{
    m_panels[3]->setText(QStringLiteral("%1 x %2").arg(m_document->width()).arg(m_document->height()));
    if (commands().rebuildProperties) {
        commands().rebuildProperties(this);
    } else if (auto *body = m_propPanel->findChild<QWidget *>(QStringLiteral("GB_FLIP_PROP_BODY"))) {
        auto *form = static_cast<QFormLayout *>(body->layout());
        // removeRow also deletes the row's label and field, so repeated refreshes neither pile up
        // rows nor leak widgets. Removing row 0 until none is left avoids indexes that shift.
        while (form->rowCount() > 0)
            form->removeRow(0);
        const TDibGraphic &g = m_document->page();
        form->addRow(QStringLiteral("Largeur :"), new QLabel(QStringLiteral("%1 pixels").arg(g.Width())));
        form->addRow(QStringLiteral("Hauteur :"), new QLabel(QStringLiteral("%1 pixels").arg(g.Height())));
        form->addRow(QStringLiteral("Résolution :"),
            new QLabel(QStringLiteral("%1 x %2 ppp").arg(g.XDotsPerInch()).arg(g.YDotsPerInch())));
        // A document opened from a bitmap has an empty file name and gets no file row. Word wrap
        // lets a long path fit the panel's fixed width.
        if (!m_document->fileName().isEmpty()) {
            auto *file = new QLabel(m_document->fileName());
            file->setWordWrap(true);
            form->addRow(QStringLiteral("Fichier :"), file);
        }
    }
    // Panel widths are fixed, so a longer text would be cut off without a new layout.
    layoutStatusBar();
}

void DocumentWindow::RefreshZoomText()
{
    m_panels[2]->setText(QStringLiteral("%1 %").arg(m_zoom));
    layoutStatusBar();
}

void DocumentWindow::SetStatusMessage(const QString &text)
{
    m_panels[0]->setText(text);
}

// Sizes the zoom and size panels to their current text plus a margin: a text 50 pixels wide gives
// 70 for the zoom and 108 for the size. Every change of either text must be followed by this call.
void DocumentWindow::layoutStatusBar()
{
    const QFontMetrics fm(m_statusBar->font());
    m_panels[2]->setFixedWidth(fm.horizontalAdvance(m_panels[2]->text()) + 20);
    m_panels[3]->setFixedWidth(fm.horizontalAdvance(m_panels[3]->text()) + 58);
}

// A value of 100 or more means the work is over: the bar returns to 0 and the text panel comes
// back. Anything lower shows the bar, with negatives raised to 0: -5 shows 0, 99 shows 99, 100
// hides it.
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

bool DocumentWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panels[2] && event->type() == QEvent::MouseButtonDblClick) {
        setZoom(100);
        // True stops the double-click here. Other events go to QMdiSubWindow, which has an event
        // filter of its own.
        return true;
    }
    return QMdiSubWindow::eventFilter(watched, event);
}
