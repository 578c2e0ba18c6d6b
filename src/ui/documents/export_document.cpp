#include "ui/documents/export_document.h"

#include "core/imaging/image_writer_registry.h"
#include "core/settings/app_settings.h"
#include "ui/common/file_prompts.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/image_view.h"
#include "ui/documents/document_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kFailInstruction = QStringLiteral("Echec de l'exportation !");
const QString kFailContent = QStringLiteral("L'exportation du document a échoué.");

TVL20WIMG *windowOf(QWidget *widget)
{
    for (QObject *o = widget; o; o = o->parent())
        if (auto *window = qobject_cast<TVL20WIMG *>(o))
            return window;
    return nullptr;
}

struct WriteOutcome {
    TxxResult result = xxresERROR;
    QString error;
};

// Writes on a worker thread; the window keeps painting and shows the progress in its status
// bar, while user input waits until the file is written.
WriteOutcome writeImage(ImageView *view, const TDibGraphic &image, const QString &path)
{
    QPointer<TVL20WIMG> window = windowOf(view);
    if (window)
        window->beginEdit();
    const TImageProgress progress = [window](int percent) {
        QMetaObject::invokeMethod(
            qApp,
            [window, percent] {
                if (window)
                    window->ShowProgress(percent);
            },
            Qt::QueuedConnection);
        return true;
    };

    QFutureWatcher<WriteOutcome> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<WriteOutcome>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([image, path, progress] {
        WriteOutcome outcome;
        outcome.result = SaveImageToFile(image, path, &outcome.error, progress);
        return outcome;
    }));
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const WriteOutcome outcome = watcher.result();

    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    if (window) {
        window->ShowProgress(100);
        window->endEdit();
    }
    return outcome;
}

} // namespace

TxxResult ExportDocument(ImageView *view, const QString &extension, QString &path)
{
    const QString formatName = extension.mid(1);
    const QString label = QStringLiteral("Fichier %1").arg(formatName);
    const QString filter = QStringLiteral("%1 (*%2)|*%2|").arg(label, extension);
    QString fileName = QStringLiteral("Mon document") + extension;
    QString defaultExtension = extension;

    QWidget *owner = windowOf(view);
    const TxxResult asked = AskSaveFileName(owner ? owner : view, defaultExtension, filter, QString(),
        QStringLiteral("Exporter le document"), fileName, true, false);
    if (asked != xxresOK)
        return xxresKO;

    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const WriteOutcome outcome = writeImage(view, view->graphic(), fileName);
    QApplication::restoreOverrideCursor();

    if (outcome.result != xxresOK) {
        ShowTaskMessage(tmkError, kFailInstruction, kFailContent,
            outcome.error.isEmpty() ? QStringLiteral("L'écriture du fichier a été interrompue.") : outcome.error);
        return xxresERROR;
    }
    view->setLastSavedPath(fileName);
    path = fileName;
    return xxresOK;
}

QString DefaultExportExtension(const QString &defaultSaveFormat)
{
    for (const char *ext : { ".JPG", ".BMP", ".PNG", ".PDF", ".TIF" })
        if (defaultSaveFormat == QLatin1String(ext))
            return defaultSaveFormat;
    return QStringLiteral(".JPG");
}

TxxResult ExportDocumentAs(TVL20WIMG *window, const QString &extension)
{
    QString path;
    const TxxResult result = ExportDocument(window->IMG_DOCUMENT(), extension, path);
    if (result != xxresOK) {
        ShowTaskMessage(tmkError, kFailInstruction, kFailContent);
        return result;
    }
    if (window->skin() == TVL20WIMG::Skin::Modern && !window->DocumentSaved)
        window->SetDocumentTitle(path);
    window->DocumentSaved = true;
    ShowTaskMessage(tmkInformation, QStringLiteral("Exportation réussie !"),
        QStringLiteral("L'exportation du document a été réalisée avec succès."), path);
    return xxresOK;
}

TxxResult SaveDocumentInDefaultFormat(TVL20WIMG *window)
{
    const TVLGeneral *settings = VLGeneral();
    return ExportDocumentAs(window, DefaultExportExtension(settings ? settings->DefaultSaveFormat() : QString()));
}

void InstallExportCommands()
{
    TVL20WIMG::Commands &commands = TVL20WIMG::commands();
    commands.saveDefault = [](TVL20WIMG *window) { SaveDocumentInDefaultFormat(window); };
    commands.exportAs = [](TVL20WIMG *window, const QString &extension) { ExportDocumentAs(window, extension); };
}
