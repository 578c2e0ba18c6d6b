/*
 * Runs one scan in a modal window and gathers the pages the driver delivers. The calls go
 * Prepare(), StartAcquireTimer(), exec(), then TakePages(). Prepare() wires the driver's signals;
 * the timer slot then loads the library, the source manager and the source, and enables it. From
 * there the signals carry the run: pages are appended to MyListOfTWAINBitmaps, while an error, a
 * cancel or the source's end picks the result. Those outcomes go through endWith(), which raises
 * bTWAINCanClose; until then the window refuses to close. FSourceDisableConnection is cut where
 * the source's end must no longer decide the result.
 */
#include "ui/scanning/acquisition_dialog.h"

#include "core/common/file_utils.h"
#include "core/common/log_file.h"
#include "core/scanning/twain_component.h"
#include "core/settings/app_settings.h"
#include "core/settings/registry.h"
#include "ui/common/look_helpers.h"
#include "ui/common/message_dialogs.h"
#include "ui/scanning/twain_waiting_bar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The end colour of the waiting bar; the system's hot-light colour is #0066CC.
QColor waitingBarColor(TColor color)
{
    const QColor hotLight(0x00, 0x66, 0xCC);
    if (color == clHotLight)
        return hotLight;
    // A colour that does not convert to a valid QColor falls back to the same blue, so the bar
    // always has a usable end colour.
    const QColor c = TColorToQColor(color);
    return c.isValid() ? c : hotLight;
}

} // namespace

AcquisitionDialog::AcquisitionDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("KYXXDTWAIN"));
    setWindowTitle(QStringLiteral("Acquérir un document"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(346, 110);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base)); // clWindow
    setPalette(pal);

    TE_INFO = new QLabel(QStringLiteral("Acquisition en cours... Patience..."), this);
    TE_INFO->setObjectName(QStringLiteral("TE_INFO"));
    QFont bold = TE_INFO->font();
    bold.setBold(true);
    TE_INFO->setFont(bold);
    TE_SOURCE = new QLabel(this);
    TE_SOURCE->setObjectName(QStringLiteral("TE_SOURCE"));
    // Source names come from the device; as plain text, one holding "<" or "&" is shown literally
    // instead of being read as markup.
    TE_SOURCE->setTextFormat(Qt::PlainText);
    OBJ_GAUGE = new TwainWaitingBar(this);
    OBJ_GAUGE->setObjectName(QStringLiteral("OBJ_GAUGE"));
    OBJ_GAUGE->setBlockWidth(50);
    OBJ_GAUGE->setRunning(true);

    GB_BUTTONS = new QWidget(this);
    GB_BUTTONS->setObjectName(QStringLiteral("GB_BUTTONS"));
    PB_CANCEL = new QPushButton(QStringLiteral("Annuler"), GB_BUTTONS);
    PB_CANCEL->setObjectName(QStringLiteral("PB_CANCEL"));
    PB_CANCEL->setToolTip(QStringLiteral("Annuler l'acquisition"));
    PB_CANCEL->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default, so a stray Enter could otherwise trigger the
    // cancel question.
    PB_CANCEL->setAutoDefault(false);
    auto *buttons = new QHBoxLayout(GB_BUTTONS);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(PB_CANCEL);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 8);
    layout->setSpacing(4);
    layout->addWidget(TE_INFO);
    layout->addWidget(TE_SOURCE);
    layout->addWidget(OBJ_GAUGE);
    layout->addStretch();
    layout->addWidget(GB_BUTTONS);

    TIMER_Acquire = new QTimer(this);
    TIMER_Acquire->setObjectName(QStringLiteral("TIMER_Acquire"));
    TIMER_Acquire->setInterval(500);
    // One shot per start: the slot launches the run, and a repeat would load and enable the source
    // again while it is scanning. It fires inside exec()'s event loop, so a failure there can
    // close a dialog that is already running.
    TIMER_Acquire->setSingleShot(true);
    connect(TIMER_Acquire, &QTimer::timeout, this, &AcquisitionDialog::TIMER_AcquireTimer);
    connect(PB_CANCEL, &QPushButton::clicked, this, &AcquisitionDialog::PB_CANCELClick);

    FAppDefaultDir = IncludeTrailingPathDelimiter(QCoreApplication::applicationDirPath());
    // The log folder is the settings' temporary folder, or the system's when there are no settings
    // or the path is empty.
    if (const AppSettings *general = appSettings())
        FLogDefaultDir = general->TempDir();
    if (FLogDefaultDir.isEmpty())
        FLogDefaultDir = GetTempFolder();
    // An empty path stays empty, because Prepare() takes that as "no place for a log" and opens
    // none.
    if (!FLogDefaultDir.isEmpty())
        FLogDefaultDir = IncludeTrailingPathDelimiter(FLogDefaultDir);
}

// MyTWAINDriver is a QPointer, so a component destroyed before the dialog reads as null here and
// is not called.
AcquisitionDialog::~AcquisitionDialog()
{
    // The source stops and closes with the dialog; pages not taken over are dropped.
    if (MyTWAINDriver)
        MyTWAINDriver->disableSource();
    if (FTWAINDebug && FTWAINDebugLogs)
        CloseLogFile(FTWAINDebugLogs);
}

// Needs a non-null driver and must come before the timer starts. Call it once per dialog: the
// connections add up, so a second call with the same driver would append each page twice.
void AcquisitionDialog::Prepare(
    TwainComponent *driver, int index, bool debug, TColor color, TwainTransferMode mode, const QString &name)
{
    bTWAINCanClose = false;
    MyTWAINDriver = driver;
    iTWAINNum = index;
    driver->setTransferMode(mode);
    FTWAINDebug = debug;

    connect(driver, &TwainComponent::acquireCancel, this, &AcquisitionDialog::MyTwainAcquireCancel);
    connect(driver, &TwainComponent::acquireError, this, &AcquisitionDialog::MyTwainAcquireError);
    connect(driver, &TwainComponent::acquireProgress, this, &AcquisitionDialog::MyTwainAcquireProgress);
    // This connection alone is kept in a field, so that a retry or the cancel button can drop the
    // source's end while pages and errors still arrive.
    FSourceDisableConnection
        = connect(driver, &TwainComponent::sourceDisable, this, &AcquisitionDialog::MyTwainSourceDisable);
    connect(driver, &TwainComponent::imageAcquired, this, &AcquisitionDialog::MyTwainTwainAcquire);

    setFont(GetUIFont());
    OBJ_GAUGE->setEndColor(waitingBarColor(color == clNone ? clHotLight : color));

    QString shown = name;
    if (shown.isEmpty()) {
        // The name is looked up only for display and for the registry key below. An index out of
        // range or an exception leaves it blank, and the run goes on; TIMER_AcquireTimer() checks
        // the index again and reports it.
        try {
            if (index >= 0 && index < driver->sourceCount())
                shown = driver->source(index).displayName();
        } catch (const std::exception &) {
            shown.clear();
        }
    }
    TE_SOURCE->setText(QStringLiteral("Numérisation depuis %1...").arg(shown));

    // The setting is per source, keyed by the shown name: a source shown as "Scan A" is read from
    // "Software\KYP\kydwtwain\Scan A". A missing value or a failed read counts as false, so the
    // source's cancel is honoured by default.
    const Result<bool> noCancel
        = RegReadBool(QStringLiteral("Software\\KYP\\%1\\").arg(QStringLiteral("kydwtwain")) + shown,
            QStringLiteral("NoCancelUser"), false);
    FNoCancelUser = noCancel.ok() && noCancel.value();

    // The outcome is dropped on purpose: a log that cannot be created does not stop the scan.
    if (FTWAINDebug && !FLogDefaultDir.isEmpty()) {
        (void)CreateLogFile(FTWAINDebugLogs, QString(), FLogDefaultDir, QStringLiteral("VL20_TWAIN.LOG"));
        log(xxresOK, TwainComponent::version());
    }
}

void AcquisitionDialog::StartAcquireTimer()
{
    TIMER_Acquire->start();
}

TwainPageList AcquisitionDialog::TakePages()
{
    TwainPageList pages;
    pages.swap(MyListOfTWAINBitmaps);
    return pages;
}

// The first entry of the log list is taken as the path; without a list, or with an empty one, the
// result is an empty string.
QString AcquisitionDialog::DebugLogPath() const
{
    return FTWAINDebugLogs && !FTWAINDebugLogs->isEmpty() ? FTWAINDebugLogs->first() : QString();
}

void AcquisitionDialog::log(TxxResult kind, const QString &text)
{
    if (FTWAINDebug && FTWAINDebugLogs)
        (void)AddLogLineAndSave(FTWAINDebugLogs.get(), kind, text);
}

// The flag goes up before done(), so that a close event raised while the dialog closes is not
// ignored by closeEvent().
void AcquisitionDialog::endWith(int modalResult)
{
    bTWAINCanClose = true;
    done(modalResult);
}

// Escape arrives here. While the run lasts it is swallowed, since closing now would end exec()
// without a result chosen by the run.
void AcquisitionDialog::reject()
{
    if (bTWAINCanClose)
        QDialog::reject();
}

void AcquisitionDialog::closeEvent(QCloseEvent *event)
{
    if (bTWAINCanClose)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// The steps depend on one another: library, source manager, index check, source, then enabling.
// The first that fails shows its message and ends with mrAbort.
void AcquisitionDialog::TIMER_AcquireTimer()
{
    TIMER_Acquire->stop();
    TwainComponent *driver = MyTWAINDriver;
    // loadLibrary() is tried only when the library is not loaded yet, so a component already in
    // use is not loaded twice.
    if (!driver || (!driver->isLibraryLoaded() && !driver->loadLibrary())) {
        ShowTaskMessage(tmkError, QStringLiteral("Scanneur non trouvé !"),
            QStringLiteral("Vérifiez s'il y a bien un scanneur installé."));
        log(xxresERROR, QStringLiteral("ERROR : LoadLibrary"));
        endWith(mrAbort);
        return;
    }
    QString kept;
    bool found = false;
    TwainIdentity identity;
    try {
        // A manager already loaded stands for success through the default Outcome. With 2 sources,
        // index 2 or the initial -1 fails the range test and leaves both found false and kept
        // empty, so the message then has no detail.
        if (const Outcome loaded = driver->isSourceManagerLoaded() ? Outcome() : driver->loadSourceManager(); !loaded)
            kept = loaded.detail();
        else if (iTWAINNum >= 0 && iTWAINNum < driver->sourceCount()) {
            identity = driver->source(iTWAINNum);
            found = true;
        }
    } catch (const std::exception &e) {
        kept = QString::fromUtf8(e.what());
    }
    if (!found) {
        ShowTaskMessage(tmkError, QStringLiteral("Scanneur non trouvé !"),
            QStringLiteral("Le scanneur est actuellement indisponible."), kept);
        log(xxresERROR, QStringLiteral("ERROR : Source non trouvée"));
        endWith(mrAbort);
        return;
    }
    log(xxresOK, QStringLiteral("Numérisation sur \"%1\" (#%2)").arg(identity.displayName()).arg(iTWAINNum));
    if (!driver->loadSource(iTWAINNum)) {
        ShowTaskMessage(tmkError, QStringLiteral("Scanneur non trouvé !"),
            QStringLiteral("La connexion au scanneur est impossible."));
        log(xxresERROR, QStringLiteral("ERROR : Chargement impossible"));
        endWith(mrAbort);
        return;
    }
    try {
        // True on the first start; restartSource() passes false to go again with the settings
        // already chosen.
        driver->enableSource(true);
    } catch (const std::exception &e) {
        ShowTaskMessage(tmkError, QStringLiteral("Échec de l'accès au scanneur !"),
            QStringLiteral("L'accès au scanneur est impossible."), QString::fromUtf8(e.what()));
        // Tested through the QPointer rather than the local copy, as the component may have been
        // destroyed while the message was open.
        if (MyTWAINDriver)
            MyTWAINDriver->disableSource();
        endWith(mrAbort);
    }
}

void AcquisitionDialog::MyTwainTwainAcquire(int index, const QImage &image)
{
    // QImage stores dots per metre: 11811 × 0.0254 = 299.9994, rounded to 300 dpi. The clamp keeps
    // the value within quint16, and an image without a resolution (0) gets 1 rather than 0.
    const quint16 xdpi = quint16(std::clamp(qRound(image.dotsPerMeterX() * 0.0254), 1, 65535));
    const quint16 ydpi = quint16(std::clamp(qRound(image.dotsPerMeterY() * 0.0254), 1, 65535));
    MyListOfTWAINBitmaps.append(qMakePair(QString::number(index), TDibGraphic::fromImage(image, xdpi, ydpi)));
    log(xxresOK, QStringLiteral("ACQUIRE : %1").arg(index));
}

void AcquisitionDialog::MyTwainAcquireProgress(int index, qint64 current, qint64 total)
{
    // The figures go only to the log; the waiting bar is not set from them.
    update();
    log(xxresOK, QStringLiteral("PROGRESS : %1 (%2 / %3)").arg(index).arg(current).arg(total));
}

void AcquisitionDialog::MyTwainAcquireCancel(int index)
{
    log(xxresKO, QStringLiteral("CANCEL : %1").arg(index));
    // For such a source a cancel is not final: the run goes on until its end, an error or the
    // cancel button closes it.
    if (FNoCancelUser) {
        log(xxresKO, QStringLiteral("CANCEL non pris en charge (NoCancelUser activé)"));
        return;
    }
    ShowTaskMessage(tmkWarning, QStringLiteral("Acquisition interrompue !"),
        QStringLiteral("L'acquisition a été stoppée par l'utilisateur."));
    // mrAbort even when pages have arrived: unlike the button, a cancel from the source does not
    // keep them.
    endWith(mrAbort);
}

void AcquisitionDialog::MyTwainAcquireError(int index, int errorCode, int additionalCode)
{
    log(xxresERROR, QStringLiteral("ERROR : %1 (%2-%3)").arg(index).arg(errorCode).arg(additionalCode));
    // The count decides the wording, the result and whether a retry is offered. In the plural text
    // one arg() call fills both %1 markers.
    const qsizetype kept = MyListOfTWAINBitmaps.size();
    if (additionalCode == int(ScanDeviceStatus::LinkLost)) {
        // The pages already received stay: the user keeps them and scans the rest again.
        const QString content = kept == 0
            ? QStringLiteral(
                "La liaison avec le scanner a été perdue avant la première page ; aucune page n'a été reçue.")
            : kept == 1
            ? QStringLiteral("La liaison avec le scanner a été perdue après 1 page ; la page reçue est conservée.")
            : QStringLiteral("La liaison avec le scanner a été perdue après %1 pages ; les %1 pages reçues sont "
                             "conservées.")
                  .arg(kept);
        ShowTaskMessage(tmkWarning, QStringLiteral("Liaison avec le scanner perdue !"), content,
            QStringLiteral(
                "Vérifiez que le scanner est allumé et relié au réseau, puis numérisez les pages suivantes."));
        // Lost after 3 pages gives mrOk, so the caller takes them like a complete run; lost before
        // the first gives mrAbort.
        endWith(kept == 0 ? mrAbort : mrOk);
        return;
    }
    // A retry is offered only before the first page. Busy after a page falls through to the
    // general error below.
    if (additionalCode == int(ScanDeviceStatus::Busy) && kept == 0) {
        // The refused run's end, still on its way, must not close the dialog under the question.
        disconnect(FSourceDisableConnection);
        const int answer = AskYesNo(QStringLiteral("Scanner occupé !"),
            QStringLiteral("Le scanner est occupé par une autre tâche (une copie, une impression ou un autre "
                           "ordinateur).\nSouhaitez-vous réessayer ?"),
            QString(), false);
        // On success the dialog stays open for the new run; if the scanner refuses again,
        // acquireError comes back here and the question is asked again.
        if (answer == xxIdYes && restartSource())
            return;
        endWith(mrAbort);
        return;
    }
    ShowTaskMessage(tmkError, QStringLiteral("Erreur durant l'acquisition !"),
        QStringLiteral("Une erreur inattendue est survenue durant l'acquisition."),
        QStringLiteral("Erreur TWAIN %1-%2").arg(errorCode).arg(additionalCode));
    endWith(mrAbort);
}

// Expects the earlier sourceDisable connection to be cut already; otherwise the slot would run
// twice for one end, and the first handle would be lost.
bool AcquisitionDialog::restartSource()
{
    TwainComponent *driver = MyTWAINDriver;
    if (!driver)
        return false;
    if (const Outcome loaded = driver->loadSource(iTWAINNum); !loaded) {
        ShowTaskMessage(tmkError, QStringLiteral("Scanneur non trouvé !"),
            QStringLiteral("La connexion au scanneur est impossible."), loaded.detail());
        return false;
    }
    // Reconnected before enabling, so that an end signalled during enableSource() is not missed.
    FSourceDisableConnection
        = connect(driver, &TwainComponent::sourceDisable, this, &AcquisitionDialog::MyTwainSourceDisable);
    try {
        driver->enableSource(false); // the settings just chosen
    } catch (const std::exception &e) {
        ShowTaskMessage(tmkError, QStringLiteral("Échec de l'accès au scanneur !"),
            QStringLiteral("L'accès au scanneur est impossible."), QString::fromUtf8(e.what()));
        return false;
    }
    log(xxresOK, QStringLiteral("RETRY : %1").arg(iTWAINNum));
    return true;
}

void AcquisitionDialog::MyTwainSourceDisable(int index)
{
    log(xxresKO, QStringLiteral("DISABLE : %1").arg(index));
    // The normal end of a run: mrOk needs a first page with a real image. An empty list or a null
    // first image counts as no page and gives mrCancel.
    const bool noPage = MyListOfTWAINBitmaps.isEmpty() || MyListOfTWAINBitmaps.first().second.isNull();
    endWith(noPage ? mrCancel : mrOk);
}

void AcquisitionDialog::PB_CANCELClick()
{
    const int answer = AskYesNo(QStringLiteral("Annuler l'acquisition ?"),
        QStringLiteral("Souhaitez-vous vraiment annuler l'acquisition en cours ?"), QString(), true);
    if (answer != xxIdYes)
        return;
    // ForceClose: the end of the source no longer decides the result. The pages already
    // received are kept.
    disconnect(FSourceDisableConnection);
    // The list is read after the answer, so pages that came in under the question count. None
    // gives mrUserCancel, 2 pages give mrOk. FNoCancelUser plays no part here.
    endWith(MyListOfTWAINBitmaps.isEmpty() ? mrUserCancel : mrOk);
}
