#pragma once

// The progress gauge as long operations use it: Show, Update, Close. It owns its window
// (GaugeWindow), made on demand; Update lets the message loop run so the program stays alive.

#include "core/common/progress_gauge.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include "ui/common/gauge_window.h"

class GaugeController : public QObject, public ProgressGauge
{
    Q_OBJECT
public:
    explicit GaugeController(QObject *AOwner = nullptr);
    ~GaugeController() override;

    // Makes the window when there is none: caption of the main window (else the application's
    // name), the busy colour, double buffering.
    void CheckCreated();
    void SetTitle(const QString &sNewTitle) override;
    void Show(const QString &sOperation, bool bShowProgress) override;
    // "-" leaves a text unchanged; the value only moves the bar forward, within 0..100.
    void Update(const QString &sOperation, const QString &sText1, const QString &sText2, qint16 iValue) override;
    void UpdateError() override;
    void UpdatePause() override;
    // Switches the window to a marquee; the texts are not used.
    void Wait(const QString &sOperation, const QString &sText1, const QString &sText2);
    void Close() override;

    TColor BusyColor() const override { return FBusyColor; }
    void SetBusyColor(TColor color) override;

    // The window, or null when none exists.
    GaugeWindow *form() const { return FPForm; }
    // How many times Update let the message loop run (for callers measuring responsiveness).
    int messageLoopRuns() const { return FLoopRuns; }

private:
    QPointer<GaugeWindow> FPForm;
    bool FShowProgress = false;
    QString FInitCaption;
    TColor FBusyColor = clBlue;
    int FLoopRuns = 0;
};

// Makes the core's gauges (AppEnvironment's MyGauge, the OCR and dialog gauges) real windows.
void InstallGaugeFactory();
