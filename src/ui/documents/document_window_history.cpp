// The document window's undo history: undo and redo as background work whose result the document
// records, and the enabling of the undo and redo commands.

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

// Undo and redo share this path: the check, the background work, then `finishHistoryStep`. A
// refused step still emits `editFinished` with `xxresKO`, and it is refused before the edit buffer
// is taken.
void DocumentWindow::stepHistory(bool back)
{
    hideBalloonForCommand();
    if (!(back ? canUndo() : canRedo()) || RefuseWhenDocumentBusy(this)) {
        Q_EMIT editFinished(xxresKO);
        return;
    }
    // As an edit: the step reads the page as it is and writes into the document's edit buffer.
    const TEditHistory &history = m_document->history();
    const TEditStep step = back ? history.undoStep() : history.redoStep();
    // The work fills this page and the completion callback moves it into the document, so both
    // hold the same object. The step and the current page are captured by value, so the work does
    // not go back to the document for them.
    auto page = std::make_shared<TDibGraphic>(m_document->takeEditBuffer());
    const TDibGraphic current = m_document->page();
    // The window may be gone when the work ends; the callback then drops the result.
    QPointer<DocumentWindow> self = this;
    StartDocumentTask(
        this,
        [step, current, page, back](BackgroundTask::Control &control) {
            return back ? step.undoInto(current, *page, control.progress())
                        : step.redoInto(current, *page, control.progress());
        },
        [self, page, back](const Outcome &outcome) {
            if (self)
                self->finishHistoryStep(back, outcome, *page);
        });
}

void DocumentWindow::finishHistoryStep(bool back, const Outcome &outcome, TDibGraphic &page)
{
    const TxxResult result = outcome.legacyResult();
    if (result == xxresOK) {
        // The document changes only on `xxresOK`. A result that is neither `xxresOK` nor
        // `xxresERROR` leaves the page alone and shows no message.
        if (back)
            m_document->applyUndo(std::move(page));
        else
            m_document->applyRedo(std::move(page));
    } else if (result == xxresERROR) {
        ShowTaskMessage(tmkError, QStringLiteral("Erreur durant le traitement !"),
            QStringLiteral("Une erreur inattendue est survenue durant le traitement du document."), outcome.detail());
    }
    Q_EMIT editFinished(result);
}

// `beginEdit` and `endEdit` call this after changing their counter, so all four commands go grey
// while an edit runs. The pointers are null until the toolbar and menu are built.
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
