// The document window's view and edits: the zoom, the rotations, mirrors, crop, resizing,
// brightness, contrast and filters, and the background work they run (its start, its end and its
// cancelling from the status bar).

#include "ui/documents/document_window.h"

#include "core/cleanup/cleanup_operations.h"
#include "core/common/background_task.h"
#include "ui/documents/document_edits.h"
#include "ui/documents/document_window_settings.h"
#include "ui/documents/free_rotation_dialog.h"
#include "ui/documents/image_view.h"

#include <QShortcut>
#include <QToolButton>

using document_window::autoResizeSetting;

void DocumentWindow::setZoom(int percent)
{
    m_zoom = percent;
    if (SetDocumentZoom(m_view, percent) == xxresOK) {
        RefreshSizeText();
        RefreshZoomText();
    }
}

void DocumentWindow::zoomUp()
{
    hideBalloonForCommand();
    setZoom(NextZoomUp(m_zoom));
}

void DocumentWindow::zoomDown()
{
    hideBalloonForCommand();
    setZoom(NextZoomDown(m_zoom));
}

void DocumentWindow::fitZoom(bool capAt100)
{
    FitDocumentZoom(m_view, capAt100);
}

// The edits hand their result to the document, whose page change the window follows (the view,
// the size text, the history commands).
void DocumentWindow::rotate(int angle)
{
    hideBalloonForCommand();
    RotateDocument(this, angle, finishEdit());
}

void DocumentWindow::mirror(bool topToBottom)
{
    hideBalloonForCommand();
    FlipDocument(this, topToBottom ? TFlipAxis::TopToBottom : TFlipAxis::LeftToRight, finishEdit());
}

void DocumentWindow::crop()
{
    hideBalloonForCommand();
    CropDocument(this, finishEdit());
}

// The cleaning edits keep the page before them in the history (none has an exact inverse); their
// own failures are worded by the cleaning.
void DocumentWindow::straighten()
{
    hideBalloonForCommand();
    ApplyImageTransform(this, straightenOperation(), finishEdit());
}

void DocumentWindow::rotateFreely()
{
    hideBalloonForCommand();
    if (RefuseWhenDocumentBusy(this)) {
        Q_EMIT editFinished(xxresKO);
        return;
    }
    const std::optional<int> tenths = AskFreeRotation(this, m_document->page());
    // Cancelled, or no angle: the page stays as it is and the history has no step.
    if (!tenths || *tenths == 0) {
        Q_EMIT editFinished(xxresKO);
        return;
    }
    ApplyImageTransform(this, freeRotationOperation(*tenths), finishEdit());
}

void DocumentWindow::trimBorders()
{
    hideBalloonForCommand();
    ApplyImageTransform(this, trimBordersOperation(), finishEdit());
}

std::function<void(TxxResult)> DocumentWindow::finishEdit()
{
    return [this](TxxResult r) { Q_EMIT editFinished(r); };
}

void DocumentWindow::afterResize()
{
    fitZoom(m_skin == Skin::Classic);
}

void DocumentWindow::resizeWithDialog()
{
    hideBalloonForCommand();
    ResizeDocument(this, -1, -1, [this](TxxResult r) {
        if (r == xxresOK)
            afterResize();
        Q_EMIT editFinished(r);
    });
}

void DocumentWindow::autoResize()
{
    hideBalloonForCommand();
    const int d = autoResizeSetting();
    if (d <= 0)
        return;
    const int h = (m_document->height() + d - 1) / d;
    const int w = (m_document->width() + d - 1) / d;
    ResizeDocument(this, h, w, [this](TxxResult r) {
        if (r == xxresOK)
            afterResize();
        Q_EMIT editFinished(r);
    });
}

void DocumentWindow::brightness(bool up)
{
    ChangeBrightness(this, up, finishEdit());
}

void DocumentWindow::contrast(bool up)
{
    ChangeContrast(this, up, finishEdit());
}

void DocumentWindow::filter(int f)
{
    ApplyImageTransform(this, TEditFilter(f), finishEdit());
}

void DocumentWindow::beginEdit(BackgroundTask *task)
{
    ++m_editsRunning;
    updateHistoryCommands();
    if (!task)
        return;
    m_task = task;
    m_cancelButton->setEnabled(true);
    m_cancelButton->show();
    m_cancelShortcut->setEnabled(true);
}

void DocumentWindow::endEdit()
{
    --m_editsRunning;
    updateHistoryCommands();
    if (m_task && m_task->isRunning())
        return;
    m_task = nullptr;
    m_cancelButton->hide();
    m_cancelShortcut->setEnabled(false);
}

void DocumentWindow::cancelWork()
{
    if (!m_task || !m_task->isRunning() || m_task->cancelRequested())
        return;
    m_task->cancel();
    m_cancelButton->setEnabled(false);
    SetStatusMessage(QStringLiteral("Annulation du traitement en cours..."));
}

void DocumentWindow::cancelWorkAndWait()
{
    if (!m_task)
        return;
    cancelWork();
    m_task->waitForFinished();
}
