/*
 * Carries out the edit and zoom commands of document windows. A background edit passes the busy
 * check, then runEdit() prepares the source page, the destination and the history step, and
 * StartDocumentTask() runs the transform on a worker and brings the outcome back to the
 * user-interface thread, where the document takes the result. Crop works at once, inside a
 * BusyScope. The busy flag belongs to the workspace, so a task in one window also refuses edits in
 * its other windows. The zoom commands do not look at that flag.
 */
#include "ui/documents/document_edits.h"

#include "ui/common/message_dialogs.h"
#include "ui/documents/document_window.h"
#include "ui/documents/edit_transforms.h"
#include "ui/documents/image_view.h"
#include "ui/documents/resize_dialog.h"

#include <QApplication>

#include <memory>

namespace documents {

// Returns a reference to one shared string, so a caller can change the title for everyone. It is
// built on first use.
QString &ApplicationTitle()
{
    static QString title = QStringLiteral("Vellumio");
    return title;
}

} // namespace documents

namespace {

const QString kErrorTitle = QStringLiteral("Erreur durant le traitement !");
const QString kErrorText = QStringLiteral("Une erreur inattendue est survenue durant le traitement du document.");

// Climbs from the widget itself through its parents; gives null when no document window is found
// or `w` is null.
DocumentWindow *documentOf(QWidget *w)
{
    for (QObject *o = w; o; o = o->parent()) {
        if (auto *doc = qobject_cast<DocumentWindow *>(o))
            return doc;
    }
    return nullptr;
}

// The busy flag of the workspace the widget's document window lives in (the workspace outlives
// its windows). A widget outside any document window has a flag of its own.
class BusyFlag
{
public:
    explicit BusyFlag(QWidget *view)
    {
        // One static workspace stands in for the views outside a document window, so those views
        // share a single flag.
        static DocumentWorkspace bareViews;
        DocumentWindow *doc = documentOf(view);
        m_workspace = doc ? &doc->workspace() : &bareViews;
    }
    bool isSet() const { return m_workspace->busy(); }
    void set(bool busy) { m_workspace->setBusy(busy); }

private:
    DocumentWorkspace *m_workspace;
};

// Sets the busy flag and the hourglass, and marks the window's work running, for as long as it
// lives; always clears them.
class BusyScope
{
public:
    explicit BusyScope(QWidget *view, BackgroundTask *task = nullptr)
        : m_doc(documentOf(view))
        , m_flag(view)
    {
        m_flag.set(true);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (m_doc)
            m_doc->beginEdit(task);
    }
    ~BusyScope()
    {
        // m_doc becomes null if the window dies first, in which case only the cursor and the flag
        // remain to be restored.
        if (m_doc)
            m_doc->endEdit();
        QApplication::restoreOverrideCursor();
        m_flag.set(false);
    }
    // A copy would end the edit and pop the override cursor a second time.
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    QPointer<DocumentWindow> m_doc;
    BusyFlag m_flag;
};

void report(const TEditDone &done, TxxResult result)
{
    if (done)
        done(result);
}

// Runs the transform in the background from the document's page; the result and the step that
// undoes it go to the document when it ends: `inverse` when given, otherwise the page before the
// edit, put aside (compressed when large) on the worker after the transform.
TxxResult runEdit(
    DocumentWindow *window, const TEditTransform &transform, const TEditTransform &inverse, const TEditDone &done)
{
    Document &document = *window->document();
    // The page the last edit replaced receives the result (its buffer reused); the transform
    // reads the page as it is (shared pixels, never written).
    auto destination = std::make_shared<TDibGraphic>(document.takeEditBuffer());
    const TDibGraphic source = document.page();
    QPointer<Document> target = &document;
    // Shared by both callbacks: the worker fills in `before`, and the finishing one moves the step
    // into the document after the work has ended.
    auto step = std::make_shared<TEditStep>();
    step->redo = transform;
    step->inverse = inverse;
    const bool keepPage = !inverse;

    StartDocumentTask(
        window,
        [source, destination, transform, step, keepPage](BackgroundTask::Control &control) -> Outcome {
            const TImageProgress progress = control.progress();
            if (!keepPage)
                return transform(source, *destination, progress);
            // The transform takes the first 80 percent and putting the page aside the last 20:
            // half of the transform shows 40, half of the capture shows 90. The callback's answer
            // is passed on, so a stop request reaches either stage.
            if (Outcome edited = transform(source, *destination, [&progress](int p) { return progress(p * 4 / 5); });
                !edited)
                return edited;
            auto kept = TPageSnapshot::capture(source, [&progress](int p) { return progress(80 + p / 5); });
            // An empty snapshot means the capture was stopped; the edit then counts as cancelled
            // and its finished result is dropped.
            if (!kept)
                return fail(FailureKind::Cancelled);
            step->before = std::make_shared<const TPageSnapshot>(std::move(*kept));
            return {};
        },
        [target, destination, step, done](const Outcome &outcome) {
            // A cancelled edit takes neither branch: the page stays as it was and only `done`
            // hears of it. The document is checked because it may have gone meanwhile.
            if (outcome.ok() && target)
                target->applyEdit(std::move(*destination), std::move(*step));
            else if (outcome.legacyResult() == xxresERROR)
                ShowTaskMessage(tmkError, kErrorTitle, kErrorText, outcome.detail());
            report(done, outcome.legacyResult());
        });
    return xxresOK;
}

} // namespace

bool RefuseWhenDocumentBusy(QWidget *view)
{
    if (!BusyFlag(view).isSet())
        return false;
    ShowTaskMessage(tmkError, QStringLiteral("Traitement en cours !"),
        QStringLiteral("Un traitement est déjà en cours. Veuillez patienter avant d'en lancer un nouveau."));
    return true;
}

void StartDocumentTask(DocumentWindow *window, BackgroundTask::Work work,
    std::function<void(const Outcome &outcome)> finished, const std::function<QString(int percent)> &stepText)
{
    auto *task = new BackgroundTask(window);
    // Held by the hand-over below: released when it runs, or with the task if it never does.
    auto busy = std::make_shared<BusyScope>(window, task);
    if (stepText) {
        window->ShowProgress(0);
        window->SetStatusMessage(stepText(0));
    }
    // The task goes with the window: these run only while it is there.
    QObject::connect(task, &BackgroundTask::progressChanged, task, [window, task, stepText](int percent) {
        // Stops at 99, as 100 is shown by the finished handler.
        window->ShowProgress(std::min(percent, 99));
        // A stop asked keeps its own notice.
        if (stepText && !task->cancelRequested())
            window->SetStatusMessage(stepText(percent));
    });
    const bool stepsShown = bool(stepText);
    QObject::connect(task, &BackgroundTask::finished, task,
        [task, window, stepsShown, busy = std::move(busy), finished = std::move(finished)]() mutable {
            const Outcome outcome = task->outcome();
            task->deleteLater();
            window->ShowProgress(100);
            // The cancel notice replaces whatever the status bar said; otherwise the step text is
            // erased, if this task wrote any.
            if (outcome.cancelled())
                window->SetStatusMessage(QStringLiteral("Traitement annulé."));
            else if (stepsShown)
                window->SetStatusMessage(QString());
            // The flag and the hourglass go before `finished` runs, since it may open a box or
            // start another edit, which a flag still set would refuse.
            busy.reset();
            if (finished)
                finished(outcome);
        });
    // Started last, with both signals already connected, so no progress or ending is missed.
    task->start(std::move(work));
}

TxxResult ApplyImageTransform(DocumentWindow *window, const TEditTransform &transform, const TEditDone &done)
{
    // A refusal is both reported and returned, so callers using either way learn of it.
    if (RefuseWhenDocumentBusy(window)) {
        report(done, xxresKO);
        return xxresKO;
    }
    return runEdit(window, transform, {}, done);
}

TxxResult ApplyImageTransform(DocumentWindow *window, TEditFilter filter, const TEditDone &done)
{
    return ApplyImageTransform(window, FilterTransform(filter), done);
}

// `angle` must be 90 or 270: the undo turn is 270 for 90, and 90 for anything else.
TxxResult RotateDocument(DocumentWindow *window, int angle, const TEditDone &done)
{
    if (RefuseWhenDocumentBusy(window)) {
        report(done, xxresKO);
        return xxresKO;
    }
    // A quarter turn is undone by the opposite one.
    return runEdit(window, RotateTransform(angle), RotateTransform(angle == 90 ? 270 : 90), done);
}

TxxResult FlipDocument(DocumentWindow *window, TFlipAxis axis, const TEditDone &done)
{
    if (RefuseWhenDocumentBusy(window)) {
        report(done, xxresKO);
        return xxresKO;
    }
    // A mirror is its own inverse.
    return runEdit(window, FlipTransform(axis), FlipTransform(axis), done);
}

TxxResult ChangeBrightness(DocumentWindow *window, bool up, const TEditDone &done)
{
    return ApplyImageTransform(window, BrightnessTransform(up), done);
}

TxxResult ChangeContrast(DocumentWindow *window, bool up, const TEditDone &done)
{
    return ApplyImageTransform(window, ContrastTransform(up), done);
}

TxxResult CropDocument(DocumentWindow *window, const TEditDone &done)
{
    // The lambda gathers the different exits so that `done` is called in one place, after the
    // BusyScope inside has been destroyed. A callback can therefore start another edit.
    const TxxResult result = [&] {
        if (RefuseWhenDocumentBusy(window))
            return xxresKO;
        BusyScope busy(window);
        const ImageView *view = window->IMG_DOCUMENT();
        // A selection counts only in rubber-band mode; one left over from another mouse mode is
        // refused.
        if (view->mouseMode() != ImageView::MouseMode::RubberBand || !view->hasSelection()) {
            ShowTaskMessage(tmkError, QStringLiteral("Massicotage impossible !"),
                QStringLiteral("Aucune zone du document n'est sélectionnée."));
            return xxresKO;
        }
        // Replaces the cursor on top of the stack without pushing another, so the single restore
        // in BusyScope still balances.
        QApplication::changeOverrideCursor(Qt::ArrowCursor);
        if (AskYesNo(QStringLiteral("Massicoter le document ?"),
                QStringLiteral(
                    "Si vous choisissez Oui, ce document va être découpé selon votre sélection.\nVoulez-vous "
                    "continuer ?"),
                QString(), true)
            != xxIdYes) {
            ShowTaskMessage(
                tmkWarning, QStringLiteral("Massicotage annulé !"), QStringLiteral("Le document n'a pas été modifié."));
            return xxresKO;
        }
        QApplication::changeOverrideCursor(Qt::WaitCursor);
        Document &document = *window->document();
        // The edit buffer now holds the whole page, kept as it is (no copy) for the undo.
        document.takeEditBuffer();
        const TDibGraphic whole = document.page();
        const QRect rect = view->selection();
        TEditStep step;
        // The step keeps the rectangle by value, so a redo cuts the same area whatever is selected
        // by then.
        step.redo = [rect](const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &) -> Outcome {
            dest = source.copyRect(rect);
            return {};
        };
        step.before = std::make_shared<const TPageSnapshot>(TPageSnapshot::keep(whole));
        document.applyEdit(whole.copyRect(rect), std::move(step));
        return xxresOK;
    }();
    report(done, result);
    return result;
}

TxxResult ResizeDocument(DocumentWindow *window, int height, int width, const TEditDone &done)
{
    const auto refuse = [&](TxxResult result) {
        report(done, result);
        return result;
    };
    if (RefuseWhenDocumentBusy(window))
        return refuse(xxresKO);
    // Only both at -1 open the dialog. A single -1 falls through to the check below and is
    // refused.
    if (height == -1 && width == -1) {
        const int h = window->document()->height();
        const int w = window->document()->width();
        if (h < 1 || w < 1) {
            ShowTaskMessage(tmkError, kErrorTitle, kErrorText, QStringLiteral("Paramètres du document incohérent."));
            return refuse(xxresKO);
        }
        // No answer means the dialog was cancelled, which is reported without an error box.
        const auto asked = AskResizeDimensions(window->window(), h, w);
        if (!asked)
            return refuse(xxresKO);
        height = asked->height;
        width = asked->width;
    }
    if (height < 1 || width < 1) {
        ShowTaskMessage(tmkError, kErrorTitle, kErrorText, QStringLiteral("Paramètres du document incohérent."));
        return refuse(xxresKO);
    }
    // ResizeTransform takes the width first, while this command and the dialog take the height
    // first. There is no inverse, so the old page is kept for the undo.
    return runEdit(window, ResizeTransform(width, height), {}, done);
}

TxxResult SetDocumentZoom(ImageView *view, int percent)
{
    // A percentage out of range is refused silently with xxresKO; one in range that the view
    // rejects gets the error box and xxresERROR.
    if (percent != 100 && (percent < 5 || percent > 1000))
        return xxresKO;
    if (!view->setZoomPercent(percent)) {
        ShowTaskMessage(tmkError, QStringLiteral("Zoom invalide !"),
            QStringLiteral("Le coefficient de zoom demandé est invalide."),
            QStringLiteral("Zoom de %1 % refusé par la vue.").arg(percent));
        return xxresERROR;
    }
    return xxresOK;
}

int FitZoomPercent(const QSize &viewSize, const QSize &imageSize, bool capAt100)
{
    // An image without pixels gives 100, which also keeps the divisions below from dividing by
    // zero.
    if (imageSize.width() < 1 || imageSize.height() < 1)
        return 100;
    // The smaller ratio wins so that both sides fit. A view of 800 by 600 and an image of 2480 by
    // 3508 give 32 by width and 17 by height, so 17. Division rounds down, and the product is
    // taken in 64 bits so that it cannot overflow.
    const qint64 byHeight = qint64(viewSize.height()) * 100 / imageSize.height();
    const qint64 byWidth = qint64(viewSize.width()) * 100 / imageSize.width();
    int z = int(std::clamp<qint64>(std::min(byHeight, byWidth), 5, 1000));
    // A 200 by 100 image in the same view would get 400; the cap keeps it at its natural size.
    if (capAt100)
        z = std::min(z, 100);
    return z;
}

TxxResult FitDocumentZoom(ImageView *view, bool capAt100)
{
    QSize viewSize = view->size();
    DocumentWindow *doc = documentOf(view);
    // The smaller of the view and the window's inner widget counts, in each direction separately.
    if (doc && doc->widget())
        viewSize = viewSize.boundedTo(doc->widget()->size());
    const int z = FitZoomPercent(viewSize, QSize(view->graphic().Width(), view->graphic().Height()), capAt100);
    // Inside a document window the zoom goes through the window; a view on its own is set directly
    // and can report a refusal.
    if (doc) {
        doc->setZoom(z);
        return xxresOK;
    }
    return SetDocumentZoom(view, z);
}

// Takes the first step strictly above the present zoom: 75 gives 100, 100 gives 200, and 500 or
// more gives 1000.
int NextZoomUp(int zoom)
{
    for (int step : { 5, 10, 20, 50, 100, 200, 500 }) {
        if (step > zoom)
            return step;
    }
    return 1000;
}

// The mirror of NextZoomUp(), with the steps in falling order: 75 gives 50, and 10 or less gives
// 5.
int NextZoomDown(int zoom)
{
    for (int step : { 1000, 500, 200, 100, 50, 20, 10 }) {
        if (step < zoom)
            return step;
    }
    return 5;
}
