/*
 * Asks for a file name, writes a list of scanned pages into one PDF and, in the second function,
 * opens the pages as documents when they were not written. The page list carries the state between
 * the two: a successful write empties it, so whatever is left afterwards still has to be shown.
 * The write runs on a worker thread, yet the call is synchronous, because the job's event loop
 * runs here until the hand-over has stored the outcome.
 */
#include "ui/output/block_assembly.h"

#include "core/common/app_environment.h"
#include "core/output/output_kind.h"
#include "core/settings/app_settings.h"
#include "ui/common/file_prompts.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/document_workspace.h"
#include "ui/output/output_job.h"
#include "ui/scanning/scan_documents.h"

#include <QApplication>

int ConcatenerBloc(TConcatPageList &pages, QString &fileName, QString &message)
{
    AppEnvironment *general = appEnvironment();
    OutputJob job(general ? general->MyGauge() : nullptr);
    // Each return goes through this lambda, so a cancelled or failed run leaves its log as well.
    const auto finish = [&job](int result) {
        job.writeLog(QStringLiteral("concat_bloc.log"));
        return result;
    };
    const int n = int(pages.size());
    if (n < 2) {
        message = QStringLiteral("Aucun document à assembler");
        job.log(message);
        return finish(2);
    }
    job.log(QStringLiteral("%1 documents à assembler").arg(n));
    QString defaultExtension = outputExtension(OutputKind::Pdf);
    fileName.clear();
    if (AskSaveFileName(nullptr, defaultExtension, outputSaveFilter(OutputKind::Pdf), QString(),
            QStringLiteral("Sauvegarder le document"), fileName, true, false)
        != xxresOK) {
        message = QStringLiteral("Traitement abandonné par l'utilisateur");
        job.log(message);
        return finish(1);
    }
    fileName = ApplySaveExtension(fileName, outputExtension(OutputKind::Pdf));
    job.log(QStringLiteral("Nom du document assemblé : %1").arg(fileName));

    // One pass on a worker thread. The windows keep repainting meanwhile; user input waits until
    // the write has ended, so nothing can start under it.
    job.setPages(pages, OutputKind::Pdf);
    job.showGauge(QStringLiteral("Numérisation en bloc"), QStringLiteral("Enregistrement du document..."));
    job.updateGauge(QStringLiteral("-"), fileName, 0, QString());
    // Stays a failure unless the write hands over its success.
    Outcome outcome = fail(FailureKind::Internal);
    // The hand-over stores into a local by reference; this holds because waitForEnd() below keeps
    // the function here until it has run.
    job.writeOneFile(
        fileName,
        [&job, n](int page) {
            // The page is only starting, so the percentage counts the pages before it: with 4
            // pages, page 1 shows 0 and page 4 shows 75.
            job.updateGauge(
                QStringLiteral("-"), QStringLiteral("-"), 100 * (page - 1) / n, QStringLiteral("Page n° %1").arg(page));
        },
        [&outcome](const Outcome &ended) { outcome = ended; });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    job.waitForEnd();
    QApplication::restoreOverrideCursor();
    job.closeGauge();
    if (!outcome.ok()) {
        message = outcome.detail().isEmpty() ? QStringLiteral("L'écriture du document a été interrompue.")
                                             : outcome.detail();
        job.log(message);
        return finish(2);
    }
    // The pages now live in the file.
    pages.clear();
    return finish(0);
}

int ConcatenerBlocOrOpenPages(TConcatPageList &pages, QString &fileName, QString &message, DocumentWorkspace &workspace)
{
    // Result 2 stands both for too few pages and for a failed write. This test tells them apart,
    // so a single page is opened without the error box.
    const bool enoughPages = pages.size() >= 2;
    const int result = ConcatenerBloc(pages, fileName, message);
    if (result == 0 || pages.isEmpty())
        return result;
    if (result == 2 && enoughPages)
        ShowTaskMessage(tmkError, QStringLiteral("Erreur durant la numérisation par bloc !"),
            QStringLiteral("Le document PDF n'a pas pu être enregistré. Les pages numérisées sont ouvertes comme "
                           "documents non enregistrés."),
            message);
    AppSettings *general = appSettings();
    for (int i = 0; i < pages.size(); ++i) {
        // Without settings the number falls back to the position in the list, counted from 1.
        const QString title = QStringLiteral("(")
            + QStringLiteral("Document non enregistré n° %1").arg(general ? general->NumDocument() : i + 1)
            + QStringLiteral(")");
        workspace.OpenBitmapDocument(title, pages[i].second, true, false, i == 0);
    }
    pages.clear();
    return result;
}
