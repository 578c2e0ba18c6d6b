#pragma once

#include "core/common/color.h"
#include "core/imaging/dib_graphic.h"
#include "core/scanning/twain_types.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

class QLabel;
class QPushButton;
class QWidget;
class TwainComponent;
class TwainWaitingBar;

// Modal results of the acquisition dialog.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrUserCancel = 8, // the "Annuler" button
};

// The acquisition dialog: runs one source and collects the pages it delivers.
class AcquisitionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AcquisitionDialog(QWidget *parent = nullptr);
    ~AcquisitionDialog() override;

    // Prepares the run: the component (not owned), the source index, the debug log, the waiting
    // bar's end colour, the transfer mode and the source name shown (the display name of the
    // index when empty).
    void Prepare(
        TwainComponent *driver, int index, bool debug, TColor color, TwainTransferMode mode, const QString &name);
    // Starts the timer that launches the acquisition 500 ms after the dialog shows.
    void StartAcquireTimer();

    // Hands the received pages over (the list is left empty).
    TwainPageList TakePages();
    const TwainPageList &Pages() const { return MyListOfTWAINBitmaps; }

    // The path of the debug log, when one is open.
    QString DebugLogPath() const;

    // Controls, by name.
    QLabel *TE_INFO = nullptr;
    QLabel *TE_SOURCE = nullptr;
    TwainWaitingBar *OBJ_GAUGE = nullptr;
    QWidget *GB_BUTTONS = nullptr;
    QPushButton *PB_CANCEL = nullptr;
    QTimer *TIMER_Acquire = nullptr;

    bool CanClose() const { return bTWAINCanClose; }
    bool NoCancelUser() const { return FNoCancelUser; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void TIMER_AcquireTimer();
    void PB_CANCELClick();
    void MyTwainTwainAcquire(int index, const QImage &image);
    void MyTwainAcquireProgress(int index, qint64 current, qint64 total);
    void MyTwainAcquireCancel(int index);
    void MyTwainAcquireError(int index, int errorCode, int additionalCode);
    void MyTwainSourceDisable(int index);
    void endWith(int modalResult);
    // Starts the source again with the settings of the run (after a refusal); false when it
    // could not (told to the user).
    bool restartSource();
    void log(TxxResult kind, const QString &text);

    TwainPageList MyListOfTWAINBitmaps;
    QPointer<TwainComponent> MyTWAINDriver;
    int iTWAINNum = -1;
    bool bTWAINCanClose = false;
    bool FTWAINDebug = false;
    std::unique_ptr<QStringList> FTWAINDebugLogs;
    QString FAppDefaultDir;
    QString FLogDefaultDir;
    bool FNoCancelUser = false;
    QMetaObject::Connection FSourceDisableConnection;
};
