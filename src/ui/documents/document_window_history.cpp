// The document window's undo history: undo and redo as background work, the recording of each
// edit, the enabling of the undo and redo commands, and whether the document is modified.

#include "ui/documents/document_window.h"

#include "core/common/background_task.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/document_edits.h"
#include "ui/documents/image_view.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>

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
