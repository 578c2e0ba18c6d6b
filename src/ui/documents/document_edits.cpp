#include "ui/documents/document_edits.h"

#include "ui/common/message_dialogs.h"
#include "ui/documents/edit_transforms.h"
#include "ui/documents/image_view.h"
#include "ui/documents/document_window.h"
#include "ui/documents/resize_dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <exception>

namespace documents {

bool &ProcessingBusy()
{
    static bool busy = false;
    return busy;
}

QString &ApplicationTitle()
{
    static QString title = QStringLiteral("Vellumio");
    return title;
}

QPointer<TVL20WIMG> &ProgressTarget()
{
    static QPointer<TVL20WIMG> target;
    return target;
}

} // namespace documents

namespace {

const QString kErrorTitle = QStringLiteral("Erreur durant le traitement !");
const QString kErrorText = QStringLiteral("Une erreur inattendue est survenue durant le traitement du document.");

TVL20WIMG *documentOf(QWidget *w)
{
    for (QObject *o = w; o; o = o->parent()) {
        if (auto *doc = qobject_cast<TVL20WIMG *>(o))
            return doc;
    }
    return nullptr;
}

bool refuseWhenBusy()
{
    if (!documents::ProcessingBusy())
        return false;
    ShowTaskMessage(tmkError, QStringLiteral("Traitement en cours !"),
        QStringLiteral("Un traitement est déjà en cours. Veuillez patienter avant d'en lancer un nouveau."));
    return true;
}

struct EditOutcome {
    TxxResult result = xxresERROR;
    QString error;
    TDibGraphic image;
};

// Sets the busy flag and the hourglass for one scope, and always clears them.
class BusyScope
{
public:
    explicit BusyScope(TVL20WIMG *doc)
        : m_doc(doc)
    {
        documents::ProcessingBusy() = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (m_doc)
            m_doc->beginEdit();
    }
    ~BusyScope()
    {
        if (m_doc)
            m_doc->endEdit();
        QApplication::restoreOverrideCursor();
        documents::ProcessingBusy() = false;
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    QPointer<TVL20WIMG> m_doc;
};

// Runs the transform on a worker thread and waits for it with the event loop running.
TxxResult runEdit(ImageView *view, TDibGraphic &workImage, const TEditTransform &transform)
{
    TVL20WIMG *doc = documentOf(view);
    BusyScope busy(doc);
    QPointer<TVL20WIMG> progressWindow = doc;

    // The previous work image's buffer receives the result; the work image takes the displayed
    // page (shared pixels, never written), which the transform reads.
    TDibGraphic destination = std::move(workImage);
    workImage = view->graphic();
    const TDibGraphic source = workImage;

    auto lastSent = std::make_shared<std::atomic<int>>(-1);
    TImageProgress progress = [progressWindow, lastSent](int percent) {
        if (lastSent->exchange(percent) != percent && progressWindow) {
            QMetaObject::invokeMethod(
                progressWindow.data(),
                [progressWindow, percent] {
                    if (progressWindow)
                        progressWindow->ShowProgress(std::min(percent, 99));
                },
                Qt::QueuedConnection);
        }
        return true;
    };

    QFutureWatcher<EditOutcome> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<EditOutcome>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([source, destination = std::move(destination), transform, progress]() mutable {
        EditOutcome out;
        try {
            out.result = transform(source, destination, progress, &out.error);
            out.image = std::move(destination);
        } catch (const std::exception &e) {
            out.result = xxresERROR;
            out.error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            out.result = xxresERROR;
            out.error = QStringLiteral("Exception inconnue");
        }
        return out;
    }));
    if (!watcher.isFinished())
        loop.exec(QEventLoop::AllEvents);
    EditOutcome out = watcher.result();

    if (progressWindow)
        progressWindow->ShowProgress(100);
    if (out.result == xxresOK) {
        const QSize before(view->graphic().Width(), view->graphic().Height());
        view->mutableGraphic() = std::move(out.image);
        if (QSize(view->graphic().Width(), view->graphic().Height()) != before)
            view->clearSelection();
        view->imageChanged();
        return xxresOK;
    }
    if (out.result == xxresERROR)
        ShowTaskMessage(tmkError, kErrorTitle, kErrorText, out.error);
    return out.result;
}

} // namespace

TxxResult ApplyImageTransform(ImageView *view, TDibGraphic &workImage, const TEditTransform &transform)
{
    if (refuseWhenBusy())
        return xxresKO;
    return runEdit(view, workImage, transform);
}

TxxResult ApplyImageTransform(ImageView *view, TDibGraphic &workImage, TEditFilter filter)
{
    return ApplyImageTransform(view, workImage, FilterTransform(filter));
}

TxxResult RotateDocument(ImageView *view, TDibGraphic &workImage, int angle)
{
    return ApplyImageTransform(view, workImage, RotateTransform(angle));
}

TxxResult FlipDocument(ImageView *view, TDibGraphic &workImage, TFlipAxis axis)
{
    return ApplyImageTransform(view, workImage, FlipTransform(axis));
}

TxxResult ChangeBrightness(ImageView *view, TDibGraphic &workImage, bool up)
{
    return ApplyImageTransform(view, workImage, BrightnessTransform(up));
}

TxxResult ChangeContrast(ImageView *view, TDibGraphic &workImage, bool up)
{
    return ApplyImageTransform(view, workImage, ContrastTransform(up));
}

TxxResult CropDocument(ImageView *view, TDibGraphic &workImage)
{
    if (refuseWhenBusy())
        return xxresKO;
    TVL20WIMG *doc = documentOf(view);
    BusyScope busy(doc);
    if (view->mouseMode() != ImageView::MouseMode::RubberBand || !view->hasSelection()) {
        ShowTaskMessage(tmkError, QStringLiteral("Massicotage impossible !"),
            QStringLiteral("Aucune zone du document n'est sélectionnée."));
        return xxresKO;
    }
    QApplication::changeOverrideCursor(Qt::ArrowCursor);
    if (AskYesNo(QStringLiteral("Massicoter le document ?"),
            QStringLiteral("Si vous choisissez Oui, ce document va être découpé selon votre sélection.\nVoulez-vous "
                           "continuer ?"),
            QString(), true)
        != xxIdYes) {
        ShowTaskMessage(
            tmkWarning, QStringLiteral("Massicotage annulé !"), QStringLiteral("Le document n'a pas été modifié."));
        return xxresKO;
    }
    QApplication::changeOverrideCursor(Qt::WaitCursor);
    workImage = view->graphic();
    view->cropToSelection();
    return xxresOK;
}

TxxResult ResizeDocument(ImageView *view, TDibGraphic &workImage, int height, int width)
{
    if (refuseWhenBusy())
        return xxresKO;
    if (height == -1 && width == -1) {
        const int h = view->graphic().Height();
        const int w = view->graphic().Width();
        if (h < 1 || w < 1) {
            ShowTaskMessage(tmkError, kErrorTitle, kErrorText, QStringLiteral("Paramètres du document incohérent."));
            return xxresKO;
        }
        const auto asked = AskResizeDimensions(view->window(), h, w);
        if (!asked)
            return xxresKO;
        height = asked->height;
        width = asked->width;
    }
    if (height < 1 || width < 1) {
        ShowTaskMessage(tmkError, kErrorTitle, kErrorText, QStringLiteral("Paramètres du document incohérent."));
        return xxresKO;
    }
    return runEdit(view, workImage, ResizeTransform(width, height));
}

TxxResult SetDocumentZoom(ImageView *view, int percent)
{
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
    if (imageSize.width() < 1 || imageSize.height() < 1)
        return 100;
    const qint64 byHeight = qint64(viewSize.height()) * 100 / imageSize.height();
    const qint64 byWidth = qint64(viewSize.width()) * 100 / imageSize.width();
    int z = int(std::clamp<qint64>(std::min(byHeight, byWidth), 5, 1000));
    if (capAt100)
        z = std::min(z, 100);
    return z;
}

TxxResult FitDocumentZoom(ImageView *view, bool capAt100)
{
    QSize viewSize = view->size();
    TVL20WIMG *doc = documentOf(view);
    if (doc && doc->widget())
        viewSize = viewSize.boundedTo(doc->widget()->size());
    const int z = FitZoomPercent(viewSize, QSize(view->graphic().Width(), view->graphic().Height()), capAt100);
    if (doc) {
        doc->setZoom(z);
        return xxresOK;
    }
    return SetDocumentZoom(view, z);
}

int NextZoomUp(int zoom)
{
    for (int step : { 5, 10, 20, 50, 100, 200, 500 }) {
        if (step > zoom)
            return step;
    }
    return 1000;
}

int NextZoomDown(int zoom)
{
    for (int step : { 1000, 500, 200, 100, 50, 20, 10 }) {
        if (step < zoom)
            return step;
    }
    return 5;
}
