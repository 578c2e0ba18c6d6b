// The document window's view and edits: the zoom, the rotations, mirrors, crop, resizing,
// brightness, contrast and filters, and the background work they run (its start, its end and its
// cancelling from the status bar).

#include "ui/documents/document_window.h"

#include "core/common/background_task.h"
#include "ui/documents/document_edits.h"
#include "ui/documents/document_window_settings.h"
#include "ui/documents/image_view.h"

#include <QShortcut>
#include <QToolButton>

using document_window::autoResizeSetting;

void DocumentWindow::setZoom(int percent)
{
    ZoomLevel = percent;
    if (SetDocumentZoom(m_view, percent) == xxresOK) {
        RefreshSizeText();
        RefreshZoomText();
    }
}

void DocumentWindow::zoomUp()
{
    hideBalloonForCommand();
    setZoom(NextZoomUp(ZoomLevel));
}

void DocumentWindow::zoomDown()
{
    hideBalloonForCommand();
    setZoom(NextZoomDown(ZoomLevel));
}

void DocumentWindow::fitZoom(bool capAt100)
{
    FitDocumentZoom(m_view, capAt100);
}

void DocumentWindow::rotate(int angle)
{
    hideBalloonForCommand();
    RotateDocument(m_view, WorkImage, angle, [this](TxxResult r) {
        if (r == xxresOK) {
            DocumentHeight = m_view->graphic().Height();
            DocumentWidth = m_view->graphic().Width();
            RefreshSizeText();
        }
        Q_EMIT editFinished(r);
    });
}

void DocumentWindow::mirror(bool topToBottom)
{
    hideBalloonForCommand();
    FlipDocument(m_view, WorkImage, topToBottom ? TFlipAxis::TopToBottom : TFlipAxis::LeftToRight, finishEdit());
}

void DocumentWindow::crop()
{
    hideBalloonForCommand();
    CropDocument(m_view, WorkImage, [this](TxxResult r) {
        if (r == xxresOK) {
            DocumentHeight = m_view->graphic().Height();
            DocumentWidth = m_view->graphic().Width();
            RefreshSizeText();
        }
        Q_EMIT editFinished(r);
    });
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
    ResizeDocument(m_view, WorkImage, -1, -1, [this](TxxResult r) {
        if (r == xxresOK) {
            DocumentHeight = m_view->graphic().Height();
            DocumentWidth = m_view->graphic().Width();
            afterResize();
        }
        Q_EMIT editFinished(r);
    });
}

void DocumentWindow::autoResize()
{
    hideBalloonForCommand();
    const int d = autoResizeSetting();
    if (d <= 0)
        return;
    const int h = (DocumentHeight + d - 1) / d;
    const int w = (DocumentWidth + d - 1) / d;
    ResizeDocument(m_view, WorkImage, h, w, [this, h, w](TxxResult r) {
        if (r == xxresOK) {
            DocumentHeight = h;
            DocumentWidth = w;
            afterResize();
        }
        Q_EMIT editFinished(r);
    });
}

void DocumentWindow::brightness(bool up)
{
    ChangeBrightness(m_view, WorkImage, up, finishEdit());
}

void DocumentWindow::contrast(bool up)
{
    ChangeContrast(m_view, WorkImage, up, finishEdit());
}

void DocumentWindow::filter(int f)
{
    ApplyImageTransform(m_view, WorkImage, TEditFilter(f), finishEdit());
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
