#pragma once

// Hand-over of a message to the user's own mail client: the program speaks no mail protocol; the
// client's compose window opens with the subject, body, recipient and attached files, and the
// user sends from there. Here the client is reached through xdg-email, started with an argument
// list (never through a shell).

#include "core/common/result.h"

#include <QString>
#include <QStringList>

struct TMailRequest {
    QString subject; // empty: "(Aucun)"
    QString body; // one line; empty: none
    QString recipient; // optional address, also used as display name
    QStringList attachments; // file paths, each attached
    bool showDialog = true; // the client's compose window is shown (always the case here)
};

// The xdg-email arguments for a request: "--utf8", "--subject" and its text, "--body" and its
// text when there is one, "--attach" and a path for each attachment, then the recipient.
QStringList MailClientArguments(const TMailRequest &request);

// Hands the request to the mail client. Done when it took the message; otherwise a failure whose
// detail is the reason (in French, as the mail-failure note keeps it), that reason also written as
// the only line of `failureNote` (replaced at every failure; a failure to write it is ignored;
// none when empty): Damaged for a recipient that could be read as an option (starting with "-"),
// NotFound for a missing attachment, Unavailable when the client could not be started or refused.
Outcome SendMailWithAttachments(const TMailRequest &request, const QString &failureNote);

// The mail-failure note of the program: "kylog.txt" in the log folder of the settings object;
// empty when there is no log folder.
QString MailFailureNotePath();
