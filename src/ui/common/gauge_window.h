#pragma once

// The progress gauge window, driven by GaugeController: an operation line, a spinning busy
// indicator, two detail lines and a percentage bar or a marquee. While a gauge runs the window
// refuses to close.

#include "ui/common/taskbar_progress.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QTimer;
class QWidget;
class TxxBusyIndicator;
class TxxFlatBar;

enum TProgressBarState { pbsNormal, pbsError, pbsPaused };

class GaugeWindow : public QDialog
{
    Q_OBJECT
public:
    explicit GaugeWindow(QWidget *parent = nullptr);
    ~GaugeWindow() override;

    void Init();
    void ShowGauge(bool bShowProgress, bool bShowMarquee, bool bShowInTaskBar = true);
    void Refresh(qint16 iNewValue);
    void CloseGauge();
    void SetGaugeState(TProgressBarState MyNewState);
    void SetMarquee(bool bShowMarquee);

    QColor BusyColor() const { return FBusyColor; }
    void SetBusyColor(const QColor &color);
    bool ForceMainForm() const { return FForceMainForm; }
    void SetForceMainForm(bool on) { FForceMainForm = on; }
    // 1: the window may close; 0: a gauge is running.
    int Tag() const { return FTag; }
    bool ShowProgress() const { return FShowProgress; }

    // The texts as given; a text wider than its line is shown shortened (a path loses its
    // middle), the whole text as the line's tip.
    void SetOperation(const QString &text);
    void SetText1(const QString &text);
    void SetText2(const QString &text);
    QString Operation() const;
    QString Text1() const;
    QString Text2() const;

    // What is on screen, for callers and tests.
    int position() const;
    bool marquee() const { return FMarquee; }
    TProgressBarState state() const { return FState; }
    QColor barColor() const;
    const TxxTaskbarProgress &taskbar() const { return *FTaskbar; }

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void TIMERTimer();
    void mirrorTaskbar();
    void setBarColorForState();

    QLabel *TE_DGGOperat;
    TxxBusyIndicator *OBJ_BUSY;
    QWidget *GB_BACK;
    QLabel *TE_DGGText1;
    QLabel *TE_DGGText2;
    TxxFlatBar *OBJ_PROGRESS;
    QProgressBar *OBJ_PROGRESSHIDDEN;
    TxxTaskbarProgress *FTaskbar;
    QString FOperation = QStringLiteral("Opération");
    QString FText1 = QStringLiteral("Texte 1");
    QString FText2 = QStringLiteral("Texte 2");

    bool FShowProgress = false;
    QTimer *FTimer = nullptr;
    QColor FBusyColor;
    bool FForceMainForm = false;
    int FTag = 1;
    bool FMarquee = false;
    TProgressBarState FState = pbsNormal;
};
