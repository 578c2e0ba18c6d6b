/*
 * Sends a document, or any given files, as mail attachments and reports failures to the user.
 * SendDocumentByMail() first settles on a file, either the one last written or a new temporary
 * JPEG, then passes it to SendMailAndReport(). Writing and sending both run on the calling thread
 * under a wait cursor, so the windows do not respond meanwhile.
 */
#include "ui/documents/mail_document.h"

#include "core/common/app_environment.h"
#include "core/imaging/image_writer_registry.h"
#include "core/messaging/mail_sender.h"
#include "core/output/output_kind.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/document_edits.h"
#include "ui/documents/document_window.h"

#include <QApplication>
#include <QFileInfo>

namespace {

void showMailError(const QString &reason)
{
    ShowTaskMessage(tmkError, QStringLiteral("Une erreur est survenue"),
        QStringLiteral("Le mèl n'a pu être envoyé pour la raison suivante :\n%1").arg(reason));
}

} // namespace

Outcome SendMailAndReport(
    const QString &subject, const QString &body, const QString &recipient, const QStringList &attachments)
{
    TMailRequest request;
    request.subject = subject;
    request.body = body;
    request.recipient = recipient;
    request.attachments = attachments;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Outcome sent = SendMailWithAttachments(request, MailFailureNotePath());
    // Restored before the error box opens, so that the box does not appear under the wait cursor.
    // Each override needs its own restore, as Qt keeps them on a stack.
    QApplication::restoreOverrideCursor();
    if (!sent)
        showMailError(sent.detail());
    return sent;
}

TxxResult SendDocumentByMail(Document &document)
{
    QString attachment = document.lastWrittenPath();
    // A remembered path is not enough: the file may have been moved or deleted since, and a folder
    // does not count.
    if (attachment.isEmpty() || !QFileInfo(attachment).isFile()) {
        AppEnvironment *general = appEnvironment();
        const QString temp
            = general ? general->GetTempFilename(QString(), outputExtension(OutputKind::Jpeg)) : QString();
        // Empty both when there is no application environment and when no temporary name could be
        // given.
        if (temp.isEmpty()) {
            showMailError(QStringLiteral("Le dossier temporaire n'est pas disponible pour y écrire la pièce jointe."));
            return xxresERROR;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const Outcome written = SaveImageToFile(document.page(), temp);
        QApplication::restoreOverrideCursor();
        if (!written) {
            showMailError(QStringLiteral("La pièce jointe n'a pu être écrite : %1").arg(written.detail()));
            return xxresERROR;
        }
        // Recorded after a successful write, so a failed one leaves the old path in place and a
        // later send can find this file.
        document.setLastWrittenPath(temp);
        attachment = temp;
    }
    const Outcome sent = SendMailAndReport(
        QStringLiteral("Envoi d'un document ") + documents::ApplicationTitle(), QString(), QString(), { attachment });
    return sent ? xxresOK : xxresERROR;
}

void AddMailCommands(DocumentWorkspace::Commands &commands)
{
    commands.sendMail = [](DocumentWindow *window) { SendDocumentByMail(*window->document()); };
}
