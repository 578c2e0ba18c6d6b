/*
 * Appends the page shown in a document window to a PDF the user picks, with the work on a
 * BackgroundTask. Refusal and cancelling leave before any state is changed. After that, the
 * running mark, the hourglass, the edit state and the progress set here are undone by the handler
 * of the task's finished signal, which also tells the user the result and then calls `done`.
 */
#include "ui/documents/append_to_pdf_command.h"

#include "core/common/background_task.h"
#include "core/output/output_kind.h"
#include "core/pdf/pdf_graphic.h"
#include "ui/common/file_prompts.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/open_file_on_desktop.h"
#include "ui/dialogs/balloon_hint.h"
#include "ui/documents/document_window.h"

#include <QApplication>
#include <QPointer>
#include <QStatusBar>

TxxResult AppendDocumentToPdf(DocumentWindow *window, const std::function<void(TxxResult)> &done)
{
    const auto notStarted = [&](TxxResult result) {
        if (done)
            done(result);
        return result;
    };
    if (window->appendRunning()) {
        window->balloonHint()->ShowBalloonLater(window->statusBar(),
            QStringLiteral("Un traitement est déjà en cours. Veuillez patienter avant d'en lancer un nouveau."),
            QStringLiteral("Traitement en cours"), -1);
        return notStarted(xxresKO);
    }
    QString defaultExtension = outputExtension(OutputKind::Pdf);
    QString fileName;
    if (AskSaveFileName(window, defaultExtension, outputSaveFilter(OutputKind::Pdf), QString(),
            QStringLiteral("Sélectionnez le PDF auquel ajouter"), fileName, false, false)
        != xxresOK)
        return notStarted(xxresKO);

    window->setAppendRunning(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->beginEdit();
    window->ShowProgress(0);

    // The page as it is now is appended; the window keeps working meanwhile.
    const TDibGraphic image = window->document()->page();
    auto *task = new BackgroundTask(window);
    QPointer<DocumentWindow> guard = window;
    // 100 is held back here; the finished handler shows it once the task has really ended.
    QObject::connect(task, &BackgroundTask::progressChanged, window, [guard](int percent) {
        if (guard && percent < 100)
            guard->ShowProgress(percent);
    });
    QObject::connect(task, &BackgroundTask::finished, window, [guard, task, fileName, done] {
        // The outcome is read before the task is given up. The task is the sender of the signal
        // being handled, so it is released with deleteLater() and not deleted on the spot.
        const Outcome outcome = task->outcome();
        task->deleteLater();
        QApplication::restoreOverrideCursor();
        TxxResult result = outcome.legacyResult();
        // The cursor and the edit state are restored before any box opens, so the user does not
        // answer under an hourglass.
        if (guard) {
            guard->ShowProgress(100);
            guard->endEdit();
        }
        if (result == xxresOK) {
            if (AskYesNo(QStringLiteral("Afficher le fichier PDF résultant ?"),
                    QStringLiteral("Le traitement a été réalisé avec succès.\nSouhaitez-vous afficher le fichier PDF "
                                   "résultant ?"),
                    fileName, false)
                == xxIdYes)
                OpenFileOnDesktop(fileName);
        } else {
            // Whatever is not xxresOK ends in this box, and `done` then receives xxresERROR.
            ShowTaskMessage(tmkError, QStringLiteral("Erreur durant le traitement !"),
                QStringLiteral("Une erreur inattendue est survenue durant le traitement du document."),
                outcome.detail().isEmpty() ? QStringLiteral("Le traitement a été interrompu.") : outcome.detail());
            result = xxresERROR;
        }
        // The guard is tested again because the window may have gone while a box was open.
        // Clearing the mark this late also refuses a second append until the box is answered.
        if (guard)
            guard->setAppendRunning(false);
        if (done)
            done(result);
    });
    // The page and the path are captured by value, since the work outlives this function.
    task->start([image, fileName](BackgroundTask::Control &control) -> Outcome {
        return AppendImageToPdfFile(image, fileName, [&control](int percent) { control.report(percent); });
    });
    return xxresOK;
}

void AddAppendToPdfCommands(DocumentWorkspace::Commands &commands)
{
    commands.appendToPdf = [](DocumentWindow *window) { AppendDocumentToPdf(window); };
}
