/*
 * Shows scanner sources in a list whose rows match the indexes of the list it was given. Both
 * public constructors build the widgets through the private one and end in showSources(), either
 * at once or when a running listing finishes. Until then the list is disabled and a busy bar
 * shows. The OK button follows the current row, so the dialog cannot be accepted through it
 * without a source.
 */
#include "ui/scanning/twain_source_select_dialog.h"

#include "ui/common/look_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TwainSourceSelectDialog::TwainSourceSelectDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TwainSourceSelectDialog"));
    setWindowTitle(QStringLiteral("Sélectionner la source"));
    setFont(GetUIFont());

    TE_SOURCES = new QLabel(this);
    TE_SOURCES->setObjectName(QStringLiteral("TE_SOURCES"));
    TE_SOURCES->setWordWrap(true);
    // A bar that runs for as long as the sources are being read.
    PG_SEARCH = new QProgressBar(this);
    PG_SEARCH->setObjectName(QStringLiteral("PG_SEARCH"));
    // An empty range makes Qt draw a busy bar without a percentage, as the length of the search is
    // unknown.
    PG_SEARCH->setRange(0, 0);
    PG_SEARCH->setTextVisible(false);
    PG_SEARCH->setMaximumHeight(PG_SEARCH->fontMetrics().height());
    PG_SEARCH->hide();
    LB_SOURCES = new QListWidget(this);
    LB_SOURCES->setObjectName(QStringLiteral("LB_SOURCES"));

    PB_OK = new QPushButton(QStringLiteral("Sélectionner"), this);
    PB_OK->setObjectName(QStringLiteral("PB_OK"));
    PB_OK->setDefault(true);
    PB_OK->setEnabled(false);
    PB_CANCEL = new QPushButton(QStringLiteral("Annuler"), this);
    PB_CANCEL->setObjectName(QStringLiteral("PB_CANCEL"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PB_OK);
    buttons->addWidget(PB_CANCEL);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TE_SOURCES);
    layout->addWidget(PG_SEARCH);
    layout->addWidget(LB_SOURCES);
    layout->addLayout(buttons);
    resize(380, 240);

    connect(PB_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(PB_CANCEL, &QPushButton::clicked, this, &QDialog::reject);
    connect(LB_SOURCES, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Clearing the list gives row -1, which disables the button again.
    connect(LB_SOURCES, &QListWidget::currentRowChanged, this, [this](int row) { PB_OK->setEnabled(row >= 0); });
}

TwainSourceSelectDialog::TwainSourceSelectDialog(const QList<TwainIdentity> &sources, int current, QWidget *parent)
    : TwainSourceSelectDialog(parent)
{
    showSources(sources, current);
}

TwainSourceSelectDialog::TwainSourceSelectDialog(SourceListing &listing, int current, QWidget *parent)
    : TwainSourceSelectDialog(parent)
{
    // A finished listing is shown without the searching state. sourcesShown() is then emitted
    // inside the constructor, before a caller can connect to it, so isSearching() is what tells
    // the two cases apart.
    if (listing.isFinished()) {
        const SourceListing::Sources sources = listing.sources();
        showSources(sources ? *sources : QList<TwainIdentity>(), current);
        return;
    }
    m_searching = true;
    TE_SOURCES->setText(QStringLiteral("Recherche des scanneurs…"));
    PG_SEARCH->show();
    LB_SOURCES->setEnabled(false);
    // Unreadable sources show as none, as a list read at once does.
    listing.whenFinished(this, [this, current](const SourceListing::Sources &sources) {
        showSources(sources ? *sources : QList<TwainIdentity>(), current);
    });
}

// Ends the searching state and replaces whatever the list held.
void TwainSourceSelectDialog::showSources(const QList<TwainIdentity> &sources, int current)
{
    m_searching = false;
    PG_SEARCH->hide();
    TE_SOURCES->setText(sources.isEmpty()
            ? QStringLiteral("Aucun scanneur n'a été trouvé. Vérifiez qu'il est branché et allumé.")
            : QStringLiteral("Sources disponibles :"));
    LB_SOURCES->clear();
    LB_SOURCES->setEnabled(true);
    // Names are read by the same index as the sources, and rows are added in that order without
    // sorting; selectedIndex() depends on it.
    const QStringList names = distinctSourceNames(sources);
    for (qsizetype i = 0; i < sources.size(); ++i) {
        auto *item = new QListWidgetItem(names[i], LB_SOURCES);
        item->setToolTip(QStringLiteral("%1 (%2)").arg(sources[i].productFamily.trimmed(), sources[i].deviceName));
    }
    // A preset outside the list falls back to the first row: index 3 with two sources selects row
    // 0.
    if (current >= 0 && current < LB_SOURCES->count())
        LB_SOURCES->setCurrentRow(current);
    else if (LB_SOURCES->count() > 0)
        LB_SOURCES->setCurrentRow(0);
    // Set directly as well, since an empty list stays at row -1 and may send no change signal.
    PB_OK->setEnabled(LB_SOURCES->currentRow() >= 0);
    if (LB_SOURCES->count() > 0)
        LB_SOURCES->setFocus();
    Q_EMIT sourcesShown();
}

// The row stays current after a cancel too, so the dialog's result must be looked at first.
int TwainSourceSelectDialog::selectedIndex() const
{
    return LB_SOURCES->currentRow();
}
