#include "ui/documents/export_document.h"

#include "core/imaging/image_writer_registry.h"
#include "core/settings/app_settings.h"
#include "ui/common/file_prompts.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/document_edits.h"
#include "ui/documents/document_window.h"
#include "ui/documents/image_view.h"

#include <QPointer>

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

} // namespace

TxxResult ExportDocument(ImageView *view, const QString &extension, const TExportDone &done)
{
    const auto notStarted = [&](TxxResult result) {
        if (done)
            done(result, QString());
        return result;
    };
    if (RefuseWhenDocumentBusy(view))
        return notStarted(xxresKO);

    const QString formatName = extension.mid(1);
    const QString label = QStringLiteral("Fichier %1").arg(formatName);
    const QString filter = QStringLiteral("%1 (*%2)|*%2|").arg(label, extension);
    QString fileName = QStringLiteral("Mon document") + extension;
    QString defaultExtension = extension;

    QWidget *owner = windowOf(view);
    const TxxResult asked = AskSaveFileName(owner ? owner : view, defaultExtension, filter, QString(),
        QStringLiteral("Exporter le document"), fileName, true, false);
    if (asked != xxresOK)
        return notStarted(xxresKO);

    // The page as shown now is written; the window keeps working meanwhile.
    const TDibGraphic image = view->graphic();
    QPointer<ImageView> target = view;
    StartDocumentTask(
        view,
        [image, fileName](BackgroundTask::Control &control, QString *error) {
            return SaveImageToFile(image, fileName, error, control.progress());
        },
        [target, fileName, done](const BackgroundTask::Outcome &outcome) {
            TxxResult result = outcome.result;
            if (outcome.cancelled) {
                // Stopped by the user: the target is as it was and no temporary file is left.
                result = xxresKO;
            } else if (result != xxresOK) {
                ShowTaskMessage(tmkError, kFailInstruction, kFailContent,
                    outcome.error.isEmpty() ? QStringLiteral("L'écriture du fichier a été interrompue.")
                                            : outcome.error);
                result = xxresERROR;
            } else if (target) {
                target->setLastSavedPath(fileName);
            }
            if (done)
                done(result, result == xxresOK ? fileName : QString());
        });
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
    if (RefuseWhenDocumentBusy(window->IMG_DOCUMENT())) {
        Q_EMIT window->exportFinished(xxresKO);
        return xxresKO;
    }
    QPointer<TVL20WIMG> guard = window;
    return ExportDocument(window->IMG_DOCUMENT(), extension, [guard](TxxResult result, const QString &path) {
        if (!guard)
            return;
        TVL20WIMG *window = guard.data();
        if (result != xxresOK) {
            ShowTaskMessage(tmkError, kFailInstruction, kFailContent);
        } else {
            if (window->skin() == TVL20WIMG::Skin::Modern && !window->DocumentSaved)
                window->SetDocumentTitle(path);
            DocumentWorkspace::MarkDocumentSaved(window);
            ShowTaskMessage(tmkInformation, QStringLiteral("Exportation réussie !"),
                QStringLiteral("L'exportation du document a été réalisée avec succès."), path);
        }
        Q_EMIT window->exportFinished(result);
    });
}

TxxResult SaveDocumentInDefaultFormat(TVL20WIMG *window)
{
    const TVLGeneral *settings = VLGeneral();
    return ExportDocumentAs(window, DefaultExportExtension(settings ? settings->DefaultSaveFormat() : QString()));
}

void AddExportCommands(DocumentWorkspace::Commands &commands)
{
    commands.saveDefault = [](TVL20WIMG *window) { SaveDocumentInDefaultFormat(window); };
    commands.exportAs = [](TVL20WIMG *window, const QString &extension) { ExportDocumentAs(window, extension); };
}
