#include "ui/output/block_assembly.h"

#include "core/common/app_environment.h"
#include "core/common/background_task.h"
#include "core/common/progress_gauge.h"
#include "core/output/output_files.h"
#include "core/settings/app_settings.h"
#include "ui/common/file_prompts.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/document_workspace.h"
#include "ui/scanning/scan_documents.h"

#include <QApplication>
#include <QEventLoop>

namespace {

// Runs the one-pass write on a worker thread. The windows keep repainting meanwhile; user input
// waits until the write has ended, so nothing can start under it.
TxxResult writeWithGauge(const TConcatPageList &pages, const QString &fileName, QString *error)
{
    AppEnvironment *general = appEnvironment();
    ProgressGauge *gauge = general ? general->MyGauge() : nullptr;
    const int count = int(pages.size());
    if (gauge) {
        gauge->SetTitle(QStringLiteral("Numérisation en bloc"));
        gauge->Show(QStringLiteral("Enregistrement du document..."), true);
        gauge->Update(QStringLiteral("-"), fileName, QString(), 0);
    }
    BackgroundTask task;
    QEventLoop loop;
    QObject::connect(&task, &BackgroundTask::progressChanged, &task, [gauge, count](int page) {
        if (gauge)
            gauge->Update(QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("Page n° %1").arg(page),
                qint16(100 * (page - 1) / count));
    });
    QObject::connect(&task, &BackgroundTask::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    task.start([pages, fileName](BackgroundTask::Control &control, QString *workError) {
        return WritePagesToPdf(
            fileName, pages, [&control](int page) { return control.report(page); }, workError);
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
    if (gauge)
        gauge->Close();
    const BackgroundTask::Outcome &outcome = task.outcome();
    if (outcome.result != xxresOK && error)
        *error = outcome.error;
    return outcome.result;
}

} // namespace

int ConcatenerBloc(TConcatPageList &pages, QString &fileName, QString &message)
{
    QStringList log;
    const auto finish = [&log](int result) {
        const AppEnvironment *general = appEnvironment();
        output::WriteOutputLog(general ? general->LogDir() : QString(), QStringLiteral("concat_bloc.log"), log);
        return result;
    };
    const int n = int(pages.size());
    if (n < 2) {
        message = QStringLiteral("Aucun document à assembler");
        log << message;
        return finish(2);
    }
    log << QStringLiteral("%1 documents à assembler").arg(n);
    QString defaultExtension = QStringLiteral(".PDF");
    fileName.clear();
    if (AskSaveFileName(nullptr, defaultExtension, QStringLiteral("Documents PDF (*.PDF)|*.PDF|"), QString(),
            QStringLiteral("Sauvegarder le document"), fileName, true, false)
        != xxresOK) {
        message = QStringLiteral("Traitement abandonné par l'utilisateur");
        log << message;
        return finish(1);
    }
    fileName = ApplySaveExtension(fileName, QStringLiteral(".PDF"));
    log << QStringLiteral("Nom du document assemblé : %1").arg(fileName);
    QString error;
    if (writeWithGauge(pages, fileName, &error) != xxresOK) {
        message = error.isEmpty() ? QStringLiteral("L'écriture du document a été interrompue.") : error;
        log << message;
        return finish(2);
    }
    // The pages now live in the file.
    pages.clear();
    return finish(0);
}

int ConcatenerBlocOrOpenPages(TConcatPageList &pages, QString &fileName, QString &message, DocumentWorkspace &workspace)
{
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
        const QString title = QStringLiteral("(")
            + QStringLiteral("Document non enregistré n° %1").arg(general ? general->NumDocument() : i + 1)
            + QStringLiteral(")");
        workspace.OpenBitmapDocument(title, pages[i].second, true, false, i == 0);
    }
    pages.clear();
    return result;
}
