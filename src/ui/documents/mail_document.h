#pragma once

// "Envoyer par mèl...": the document is attached to a new message of the user's mail client.

#include "core/common/result.h"
#include "ui/documents/document_workspace.h"

#include <QString>
#include <QStringList>

class Document;

// Hands a message to the mail client (see SendMailWithAttachments) and shows the failure to the
// user: "Une erreur est survenue" / "Le mèl n'a pu être envoyé pour la raison suivante :\n%s".
// Returns the send result.
Outcome SendMailAndReport(
    const QString &subject, const QString &body, const QString &recipient, const QStringList &attachments);

// Attaches the file the document's page was last written to (an export, or the file written for
// an earlier mail); when there is none, or that file is gone, the page is written as a temporary
// JPEG (deleted when the program ends) which then counts as the document's last written file. The subject
// is "Envoi d'un document " + the application title. xxresOK when the mail client took the
// message; xxresERROR otherwise (after its message).
TxxResult SendDocumentByMail(Document &document);

// Gives the document windows their mail command.
void AddMailCommands(DocumentWorkspace::Commands &commands);
