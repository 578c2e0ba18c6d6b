/*
 * Checks a mail request, turns it into an xdg-email argument list and runs that command through
 * the desktop shell. The recipient and the attachments are checked before anything is started.
 * Each refusal, whether from a check or from the exit code, takes the same route: its French
 * reason is written to the note file and returned as the failure's detail.
 */
#include "core/messaging/mail_sender.h"

#include "core/common/app_environment.h"
#include "core/common/desktop_shell.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Negative codes stand for a command that did not start or did not end normally; positive ones are
// xdg-email's own exit codes.
QString exitCodeText(int code)
{
    switch (code) {
    case -2:
        return QStringLiteral("Le programme « xdg-email » est introuvable : aucun programme de messagerie ne peut "
                              "être appelé.");
    case -1:
        return QStringLiteral("Le programme de messagerie ne s'est pas terminé normalement.");
    case 1:
        return QStringLiteral("La commande d'envoi a été refusée par le programme de messagerie.");
    case 2:
        return QStringLiteral("Une des pièces jointes est introuvable.");
    case 3:
        return QStringLiteral("Aucun programme de messagerie n'est configuré sur ce poste.");
    case 4:
        return QStringLiteral("Le programme de messagerie n'a pu ouvrir le message.");
    default:
        return QStringLiteral("Le programme de messagerie a répondu par le code %1.").arg(code);
    }
}

void writeFailureNote(const QString &path, const QString &text)
{
    // An empty path is what MailFailureNotePath returns without a log folder, and means that no
    // note is kept.
    if (path.isEmpty())
        return;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text.toUtf8() + "\r\n");
}

} // namespace

QStringList MailClientArguments(const TMailRequest &request)
{
    QStringList args { QStringLiteral("--utf8"), QStringLiteral("--subject"),
        request.subject.isEmpty() ? QStringLiteral("(Aucun)") : request.subject };
    if (!request.body.isEmpty())
        args << QStringLiteral("--body") << request.body;
    // Paths are made absolute so that they do not depend on the working directory of the program
    // that opens them.
    for (const QString &file : request.attachments)
        args << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
    if (!request.recipient.isEmpty())
        args << request.recipient;
    return args;
}

Outcome SendMailWithAttachments(const TMailRequest &request, const QString &failureNote)
{
    const auto refuse = [&](FailureKind kind, const QString &reason) {
        writeFailureNote(failureNote, reason);
        return fail(kind, reason);
    };
    // The recipient is passed as a bare argument, so a leading "-" would make xdg-email take it
    // for an option.
    if (request.recipient.startsWith(QLatin1Char('-')))
        return refuse(
            FailureKind::Damaged, QStringLiteral("L'adresse « %1 » n'est pas valide.").arg(request.recipient));
    for (const QString &file : request.attachments) {
        if (!QFileInfo(file).isFile())
            return refuse(FailureKind::NotFound, QStringLiteral("La pièce jointe « %1 » est introuvable.").arg(file));
    }
    const int code = desktopShell().execute(QStringLiteral("xdg-email"), MailClientArguments(request));
    if (code == 0)
        return Done {};
    return refuse(FailureKind::Unavailable, exitCodeText(code));
}

QString MailFailureNotePath()
{
    const AppEnvironment *general = appEnvironment();
    if (!general || general->LogDir().isEmpty())
        return QString();
    // The name is appended as it stands, so LogDir must end with its own separator.
    return general->LogDir() + QStringLiteral("kylog.txt");
}
