/*
 * Takes an export from the window command to the written file. The commands installed on the
 * workspace lead through ExportDocumentAs() into ExportDocument(), which asks for a file name on
 * the calling thread and hands the writing to a background task. The outcome comes back through
 * the `done` callback, where ExportDocumentAs() updates the document, shows the result box and
 * emits exportFinished. Document and window are held through QPointer across the task, since
 * either may be destroyed before it ends.
 */
#include "ui/documents/export_document.h"

#include "core/imaging/image_writer_registry.h"
#include "core/output/page_assembly.h"
#include "core/settings/app_settings.h"
#include "ui/common/file_prompts.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/document_edits.h"
#include "ui/documents/document_window.h"

#include <QPointer>

namespace {

const QString kFailInstruction = QStringLiteral("Echec de l'exportation !");
const QString kFailContent = QStringLiteral("L'exportation du document a échoué.");

// What a searchable export is doing at `percent`: its one page recognised (unless its words are
// known), then the file written.
std::function<QString(int)> searchableExportStep(bool wordsKnown)
{
    // With the words unknown, 40 % gives the recognition text and 100 % the writing text; with the
    // words known, the writing text shows throughout.
    return [wordsKnown](int percent) {
        return !wordsKnown && percent < 100 ? QStringLiteral("Reconnaissance des caractères de la page 1...")
                                            : QStringLiteral("Écriture du fichier PDF...");
    };
}

} // namespace

TxxResult ExportDocument(DocumentWindow *window, OutputKind kind, const TExportDone &done)
{
    // Used for the endings before the task starts: `done` is called at once, on the caller's
    // stack, before ExportDocument() returns. An empty `done` is allowed, as it is the default
    // argument.
    const auto notStarted = [&](TxxResult result) {
        if (done)
            done(result, QString());
        return result;
    };
    if (RefuseWhenDocumentBusy(window))
        return notStarted(xxresKO);

    // The searchable PDF is a PDF file whose page also carries its recognised text.
    const bool searchable = outputNeedsOcr(kind);
    const QString fileExtension = outputExtension(kind);
    // Drops the leading dot, ".PDF" giving "PDF". For the searchable kind the filter below then
    // reads "Fichier PDF avec texte (*.PDF)|*.PDF|".
    const QString formatName = fileExtension.mid(1);
    const QString label
        = searchable ? QStringLiteral("Fichier PDF avec texte") : QStringLiteral("Fichier %1").arg(formatName);
    const QString filter = QStringLiteral("%1 (*%2)|*%2|").arg(label, fileExtension);
    QString fileName = QStringLiteral("Mon document") + fileExtension;
    QString defaultExtension = fileExtension;

    // `fileName` carries the proposed name in and the user's choice out; the task and the callback
    // both use it afterwards.
    const TxxResult asked = AskSaveFileName(
        window, defaultExtension, filter, QString(), QStringLiteral("Exporter le document"), fileName, true, false);
    if (asked != xxresOK)
        return notStarted(xxresKO);

    // The page as it is now is written; the window keeps working meanwhile.
    Document *document = window->document();
    // The worker captures this image and the words by value and never touches the Document, which
    // belongs to the user-interface thread.
    const TDibGraphic image = document->page();
    // Words from an OCR run on this very page are used again; otherwise the page is recognised
    // in the background, its progress shown.
    TSearchablePage page { image, std::nullopt };
    // Left empty for the other kinds. For a searchable export, empty words also select the
    // recognition text in the progress panel.
    if (searchable)
        page.words = document->recognizedWords();
    QPointer<Document> target = document;
    StartDocumentTask(
        window,
        [image, page, searchable, fileName](BackgroundTask::Control &control) {
            return searchable ? WriteSearchablePdf(fileName, { page }, control.progress())
                              : SaveImageToFile(image, fileName, control.progress());
        },
        [target, fileName, done](const Outcome &outcome) {
            // Cancellation is tested before failure, so that a stop by the user ends as xxresKO
            // without a message, while a real failure shows its box and ends as xxresERROR. If the
            // document has gone meanwhile, the path is simply not recorded and `done` still runs.
            TxxResult result = outcome.legacyResult();
            if (outcome.cancelled()) {
                // Stopped by the user: the target is as it was and no temporary file is left.
                result = xxresKO;
            } else if (result != xxresOK) {
                ShowTaskMessage(tmkError, kFailInstruction, kFailContent,
                    outcome.detail().isEmpty() ? QStringLiteral("L'écriture du fichier a été interrompue.")
                                               : outcome.detail());
                result = xxresERROR;
            } else if (target) {
                target->setLastWrittenPath(fileName);
            }
            if (done)
                done(result, result == xxresOK ? fileName : QString());
        },
        searchable ? searchableExportStep(page.words.has_value()) : std::function<QString(int)>());
    return xxresOK;
}

OutputKind DefaultExportKind(const QString &defaultSaveFormat)
{
    return outputKindOfSetting(defaultSaveFormat).value_or(OutputKind::Jpeg);
}

TxxResult ExportDocumentAs(DocumentWindow *window, OutputKind kind)
{
    // Checked here although ExportDocument() checks again: its refusal would arrive through the
    // callback below as xxresKO and add the failure box to the busy message.
    if (RefuseWhenDocumentBusy(window)) {
        Q_EMIT window->exportFinished(xxresKO);
        return xxresKO;
    }
    // The callback may run long after this function has returned; a closed window makes the guard
    // null and the result is dropped.
    QPointer<DocumentWindow> guard = window;
    return ExportDocument(window, kind, [guard](TxxResult result, const QString &path) {
        if (!guard)
            return;
        DocumentWindow *window = guard.data();
        if (result != xxresOK) {
            ShowTaskMessage(tmkError, kFailInstruction, kFailContent);
        } else {
            Document *document = window->document();
            // wasSaved() is read before the document is marked saved below, because the caption
            // takes the path on the first export alone.
            if (window->skin() == DocumentWindow::Skin::Modern && !document->wasSaved())
                document->setCaption(path);
            DocumentWorkspace::MarkDocumentSaved(document);
            ShowTaskMessage(tmkInformation, QStringLiteral("Exportation réussie !"),
                QStringLiteral("L'exportation du document a été réalisée avec succès."), path);
        }
        Q_EMIT window->exportFinished(result);
    });
}

TxxResult SaveDocumentInDefaultFormat(DocumentWindow *window)
{
    const AppSettings *settings = appSettings();
    return ExportDocumentAs(window, DefaultExportKind(settings ? settings->DefaultSaveFormat() : QString()));
}

void AddExportCommands(DocumentWorkspace::Commands &commands)
{
    // The returned code is dropped: the outcome reaches the window through exportFinished.
    commands.saveDefault = [](DocumentWindow *window) { SaveDocumentInDefaultFormat(window); };
    commands.exportAs = [](DocumentWindow *window, OutputKind kind) { ExportDocumentAs(window, kind); };
}
