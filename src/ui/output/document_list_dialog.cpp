/*
 * Builds a checkable, reorderable list of open documents and runs one job at a time over the
 * checked ones. Each item carries an index into m_documents, which is only appended to, so rows
 * can move and the index still finds its document. Derived dialogs fill the list, take
 * checkedEntries(), get a job from newJob() and pass their hand-over through whileRunning(), which
 * disables the controls until the write ends.
 */
#include "ui/output/document_list_dialog.h"

#include "core/documents/document.h"
#include "ui/common/shared_look.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/image_formats.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TDocumentListDialog::TDocumentListDialog(DocumentWorkspace &workspace, const QString &formName, const QString &caption,
    const QSize &clientSize, bool withOrderButtons, QWidget *parent)
    : EditingDialog(formName, caption, clientSize, parent)
    , m_list(new QListWidget(content()))
    , m_column(new QVBoxLayout)
    , m_bottom(new QWidget(content()))
    , m_workspace(workspace)
{
    m_list->setObjectName(QStringLiteral("LB_PAGES"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_bottom->setObjectName(QStringLiteral("GB_BOTTOM"));

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(6);
    top->addWidget(m_list, 1);
    top->addLayout(m_column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(4);

    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(8, 8, 8, 4);
    layout->setSpacing(6);
    layout->addLayout(top, 1);
    layout->addWidget(m_bottom);

    QStyle *s = style();
    if (withOrderButtons) {
        connect(addListButton(QStringLiteral("PB_CHECKALL"),
                    QStringLiteral("Sélectionner / dé-sélectionner tous les documents"),
                    s->standardIcon(QStyle::SP_DialogApplyButton)),
            &QToolButton::clicked, this, [this] { checkAll(); });
        connect(addListButton(QStringLiteral("PB_INVERT"), QStringLiteral("Inverser l'ordre des documents"),
                    s->standardIcon(QStyle::SP_BrowserReload)),
            &QToolButton::clicked, this, [this] { invertOrder(); });
    }
    connect(addListButton(QStringLiteral("PB_UP"), QStringLiteral("Assembler le document sélectionné avant"),
                s->standardIcon(QStyle::SP_ArrowUp)),
        &QToolButton::clicked, this, [this] { moveSelected(-1); });
    connect(addListButton(QStringLiteral("PB_DOWN"), QStringLiteral("Assembler le document sélectionné après"),
                s->standardIcon(QStyle::SP_ArrowDown)),
        &QToolButton::clicked, this, [this] { moveSelected(1); });
    // Buttons stack in the order they are added, so this stretch pushes PB_FOCUS to the bottom; a
    // button added later by a derived dialog lands below it.
    m_column->addStretch(1);
    connect(
        addListButton(QStringLiteral("PB_FOCUS"), QStringLiteral("Afficher le document sélectionné au premier plan"),
            s->standardIcon(QStyle::SP_TitleBarNormalButton)),
        &QToolButton::clicked, this, [this] { focusSelected(); });

    // Serves the boxes the user ticks by hand. The list commands block the list's signals and call
    // MarkModified() themselves.
    connect(m_list, &QListWidget::itemChanged, this, [this] { MarkModified(); });

    searchButton()->hide();
    newButton()->hide();
    deleteButton()->hide();
    SetAskForConfirmation(sharedLook().DVAskForConfirmation);
    SetAskForCancel(sharedLook().DVAskForCancel);
}

TDocumentListDialog::~TDocumentListDialog()
{
    // A running write is stopped and waited for while the dialog is whole; its hand-over does not
    // run.
    m_job.reset();
}

QToolButton *TDocumentListDialog::addListButton(const QString &name, const QString &hint, const QIcon &icon)
{
    auto *b = new QToolButton(content());
    b->setObjectName(name);
    b->setToolTip(hint);
    // A picture only: a screen reader says the hint.
    b->setAccessibleName(hint);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(32, 32);
    b->setAutoRaise(true);
    m_column->addWidget(b);
    return b;
}

void TDocumentListDialog::addDocument(Document *document)
{
    auto *item = new QListWidgetItem(document->caption());
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // Read before the append below, so the first document gets index 0, which is its own place in
    // m_documents.
    item->setData(Qt::UserRole, int(m_documents.size()));
    m_documents.append(document);
    const QSignalBlocker quiet(m_list);
    m_list->addItem(item);
}

// Goes through the index stored in the item and not the row, since the two differ once items have
// moved. A row outside the list gives null too.
Document *TDocumentListDialog::documentAt(int row) const
{
    const QListWidgetItem *item = m_list->item(row);
    if (!item)
        return nullptr;
    const int index = item->data(Qt::UserRole).toInt();
    return index >= 0 && index < m_documents.size() ? m_documents[index].data() : nullptr;
}

int TDocumentListDialog::checkedCount() const
{
    int n = 0;
    for (int i = 0; i < m_list->count(); ++i)
        n += m_list->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return n;
}

// A checked item whose document was closed still gives an entry, with a null document, so
// positions in the result keep matching the list the user saw.
QList<TDocumentListDialog::Entry> TDocumentListDialog::checkedEntries() const
{
    QList<Entry> entries;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            entries.append({ m_list->item(i)->text(), documentAt(i) });
    return entries;
}

void TDocumentListDialog::moveSelected(int delta)
{
    MarkModified();
    const int row = m_list->currentRow();
    // An item can stay current without being selected, so both are tested before the item counts
    // as the user's choice.
    if (row < 0 || !m_list->currentItem()->isSelected())
        return;
    const int target = row + delta;
    if (target < 0 || target >= m_list->count())
        return;
    const QSignalBlocker quiet(m_list);
    // The item itself is moved, so its check state and document index travel with it. The target
    // needs no correction for the removal: in a list of 3, moving row 1 down inserts at row 2 of
    // the remaining two, which is the end.
    QListWidgetItem *item = m_list->takeItem(row);
    m_list->insertItem(target, item);
    m_list->setCurrentItem(item);
}

// Flips each box on its own instead of setting them all alike: with 1 and 3 checked out of three,
// only 2 is checked afterwards.
void TDocumentListDialog::checkAll()
{
    MarkModified();
    const QSignalBlocker quiet(m_list);
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void TDocumentListDialog::invertOrder()
{
    MarkModified();
    const QSignalBlocker quiet(m_list);
    // Taking the first item each time and prepending it turns A, B, C into C, B, A. Between
    // takeItem() and addItem() the list does not own the items, so each one has to be put back.
    QList<QListWidgetItem *> items;
    while (m_list->count() > 0)
        items.prepend(m_list->takeItem(0));
    for (QListWidgetItem *item : items) {
        item->setCheckState(Qt::Unchecked);
        m_list->addItem(item);
    }
}

void TDocumentListDialog::focusSelected()
{
    const int row = m_list->currentRow();
    if (row < 0 || !m_list->currentItem()->isSelected())
        return;
    m_workspace.activate(documentAt(row));
}

// Touches only the content and the validate button: closing must stay possible during a run, as
// formCloseQuery() turns it into a stop.
void TDocumentListDialog::setControlsEnabled(bool enabled)
{
    content()->setEnabled(enabled);
    validateButton()->setEnabled(enabled);
}

// The reference lasts until the next call or the end of the dialog. Replacing a job whose write
// still runs would stop that write without its hand-over, so callers test isRunning() first.
OutputJob &TDocumentListDialog::newJob()
{
    m_job = std::make_unique<OutputJob>();
    return *m_job;
}

// The controls go off at once, not when the write starts, so the result has to be passed to a
// write; otherwise they stay disabled. They come back before `finished` runs, which may then show
// messages or close the dialog.
OutputJob::Finished TDocumentListDialog::whileRunning(OutputJob::Finished finished)
{
    setControlsEnabled(false);
    return [this, finished = std::move(finished)](const Outcome &outcome) {
        setControlsEnabled(true);
        finished(outcome);
    };
}

void TDocumentListDialog::cancelRun()
{
    if (m_job)
        m_job->cancel();
}

bool TDocumentListDialog::formCloseQuery()
{
    // The stop is only requested here, so the dialog has to stay until the hand-over has run;
    // closing it then takes a new request.
    if (isRunning()) {
        cancelRun();
        return false;
    }
    return EditingDialog::formCloseQuery();
}

void TDocumentListDialog::markSavedAndClose(const QList<Entry> &entries, bool close) const
{
    // All documents are marked before the first one is closed, so closeDocument() meets them
    // already marked as saved. The second loop tests the pointers again, since a document may have
    // gone in the meantime.
    for (const Entry &e : entries)
        if (e.document)
            DocumentWorkspace::MarkDocumentSaved(e.document);
    if (!close)
        return;
    for (const Entry &e : entries)
        if (e.document)
            m_workspace.closeDocument(e.document);
}
