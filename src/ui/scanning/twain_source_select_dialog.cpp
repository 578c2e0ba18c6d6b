/*
 * Lists the sources in the order received, so that a row number is also an index into the caller's
 * list. The constructor builds the widgets and preselects a row; after exec the caller reads the
 * choice through selectedIndex.
 */
#include "ui/scanning/twain_source_select_dialog.h"

#include "ui/common/look_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TwainSourceSelectDialog::TwainSourceSelectDialog(const QList<TwainIdentity> &sources, int current, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TwainSourceSelectDialog"));
    setWindowTitle(QStringLiteral("Sélectionner la source"));
    setFont(GetUIFont());

    TE_SOURCES = new QLabel(sources.isEmpty()
            ? QStringLiteral("Aucun scanneur n'a été trouvé. Vérifiez qu'il est branché et allumé.")
            : QStringLiteral("Sources disponibles :"),
        this);
    TE_SOURCES->setObjectName(QStringLiteral("TE_SOURCES"));
    TE_SOURCES->setWordWrap(true);
    LB_SOURCES = new QListWidget(this);
    LB_SOURCES->setObjectName(QStringLiteral("LB_SOURCES"));
    // Read in step with the sources, so it must hold a name for each of them, in the same order.
    const QStringList names = distinctSourceNames(sources);
    for (qsizetype i = 0; i < sources.size(); ++i) {
        auto *item = new QListWidgetItem(names[i], LB_SOURCES);
        item->setToolTip(QStringLiteral("%1 (%2)").arg(sources[i].productFamily.trimmed(), sources[i].deviceName));
    }
    // An index outside the list, such as -1, falls back to the first row; an empty list keeps no
    // selection.
    if (current >= 0 && current < LB_SOURCES->count())
        LB_SOURCES->setCurrentRow(current);
    else if (LB_SOURCES->count() > 0)
        LB_SOURCES->setCurrentRow(0);

    PB_OK = new QPushButton(QStringLiteral("Sélectionner"), this);
    PB_OK->setObjectName(QStringLiteral("PB_OK"));
    PB_OK->setDefault(true);
    // Set by hand because the row-change connection is made further down, after the initial
    // selection. It keeps an empty list from being accepted through this button.
    PB_OK->setEnabled(LB_SOURCES->count() > 0);
    PB_CANCEL = new QPushButton(QStringLiteral("Annuler"), this);
    PB_CANCEL->setObjectName(QStringLiteral("PB_CANCEL"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PB_OK);
    buttons->addWidget(PB_CANCEL);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TE_SOURCES);
    layout->addWidget(LB_SOURCES);
    layout->addLayout(buttons);
    resize(380, 240);

    connect(PB_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(PB_CANCEL, &QPushButton::clicked, this, &QDialog::reject);
    connect(LB_SOURCES, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Qt reports row -1 when the selection is lost, which disables the button again.
    connect(LB_SOURCES, &QListWidget::currentRowChanged, this, [this](int row) { PB_OK->setEnabled(row >= 0); });
}

int TwainSourceSelectDialog::selectedIndex() const
{
    return LB_SOURCES->currentRow();
}
