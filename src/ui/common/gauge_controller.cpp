/*
 * Drives one GaugeWindow on behalf of a long operation: Show resets and displays it, Update feeds
 * it texts and a value and lets pending events run, Close destroys it. CheckCreated builds the
 * window when there is none, so SetTitle and Show work again after Close, while Update and Close
 * do nothing without a window. Update also depends on FShowProgress, set by the last Show, and on
 * the window's Tag, which is 0 from ShowGauge to CloseGauge.
 */
#include "ui/common/gauge_controller.h"

#include "ui/common/gauge_window.h"
#include "ui/common/look_helpers.h"

#include <QApplication>
#include <QMainWindow>

namespace {

QMainWindow *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *mw = qobject_cast<QMainWindow *>(w))
            return mw;
    return nullptr;
}

} // namespace

GaugeController::GaugeController(QObject *AOwner)
    : QObject(AOwner)
{
    CheckCreated();
}

GaugeController::~GaugeController()
{
    // A window made as a child of the main window is destroyed with it; the QPointer is then null,
    // so it is not deleted a second time here.
    if (FPForm) {
        if (FPForm->isVisible())
            FPForm->CloseGauge();
        delete FPForm.data();
    }
}

void GaugeController::CheckCreated()
{
    if (FPForm)
        return;
    QMainWindow *main = mainWindow();
    FPForm = new GaugeWindow(main);
    if (main)
        FPForm->setWindowTitle(main->windowTitle());
    else
        FPForm->setWindowTitle(QApplication::applicationDisplayName());
    // The colour is kept in the controller so that a window rebuilt after Close gets it again.
    FPForm->SetBusyColor(xxColor(FBusyColor));
    FPForm->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void GaugeController::SetTitle(const QString &sNewTitle)
{
    CheckCreated();
    FPForm->setWindowTitle(sNewTitle.isEmpty() ? FInitCaption : sNewTitle);
}

void GaugeController::Show(const QString &sOperation, bool bShowProgress)
{
    CheckCreated();
    FPForm->SetOperation(sOperation);
    FPForm->SetText1(QString());
    FPForm->SetText2(QString());
    FShowProgress = bShowProgress;
    FPForm->ShowGauge(true, !bShowProgress, true);
}

void GaugeController::Update(const QString &sOperation, const QString &sText1, const QString &sText2, qint16 iValue)
{
    // Nothing runs before Show or after Close.
    if (!FPForm || FPForm->Tag() != 0)
        return;
    const QString keep = QStringLiteral("-");
    bool done = false;
    if (sOperation != keep) {
        FPForm->SetOperation(sOperation);
        done = true;
    }
    if (sText1 != keep) {
        FPForm->SetText1(sText1);
        done = true;
    }
    if (sText2 != keep) {
        FPForm->SetText2(sText2);
        done = true;
    }
    // With a progress bar, `done` becomes true on every call, so the message loop runs even when
    // all three texts are "-" and the bar stays where it is.
    if (FShowProgress) {
        FPForm->Refresh(iValue);
        done = true;
    }
    // activeWindow() is null while another program has the focus, so the gauge comes forward only
    // over windows of this application.
    if (QApplication::activeWindow() && QApplication::activeWindow() != FPForm) {
        FPForm->raise();
        FPForm->activateWindow();
    }
    if (!done)
        return;
    FPForm->repaint();
    FPForm->update();
    ++FLoopRuns;
    try {
        QCoreApplication::processEvents();
    } catch (...) {
        // An error raised by a handler that ran meanwhile does not stop the operation.
    }
}

void GaugeController::UpdateError()
{
    if (FPForm)
        FPForm->SetGaugeState(pbsError);
}

void GaugeController::UpdatePause()
{
    if (FPForm)
        FPForm->SetGaugeState(pbsPaused);
}

void GaugeController::Wait(const QString &, const QString &, const QString &)
{
    if (FPForm)
        FPForm->SetMarquee(true);
}

void GaugeController::Close()
{
    if (!FPForm)
        return;
    FPForm->CloseGauge();
    delete FPForm.data();
    FPForm = nullptr;
}

void GaugeController::SetBusyColor(TColor color)
{
    FBusyColor = color;
    if (FPForm)
        FPForm->SetBusyColor(xxColor(color));
}

void InstallGaugeFactory()
{
    setProgressGaugeFactory([]() -> std::unique_ptr<ProgressGauge> { return std::make_unique<GaugeController>(); });
}
