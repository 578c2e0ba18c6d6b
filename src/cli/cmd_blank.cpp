/*
 * Tells for each image given whether it is a blank page. run() reads the files one after the
 * other, passes each image to DetectBlankPage() and writes the path and the verdict, separated by
 * a tab, to standard output. Failures go to standard error, so the output holds verdict lines
 * only.
 */
#include "cli/cli_command.h"
#include "cli/cli_support.h"

#include "core/cleanup/blank_page_detection.h"
#include "core/cleanup/cleanup_operations.h"

namespace {

int run(const QStringList &args)
{
    const cli::Arguments a = cli::parse(args, false);
    if (!a.error.isEmpty())
        return cli::fail(CliRefused, a.error);
    if (a.positional.isEmpty())
        return cli::fail(CliRefused, QStringLiteral("blank attend au moins un fichier image."));
    // Every image is looked at; one that cannot be read is reported and makes the exit code 2.
    int code = CliDone;
    // `code` is never set back to CliDone, so one failure marks the whole run. With three files of
    // which the second is unreadable, two verdicts and one error are written and CliError is
    // returned.
    for (const QString &path : a.positional) {
        TDibGraphic image;
        QString error;
        if (!cli::readImage(path, image, &error)) {
            code = cli::fail(CliError, error);
            continue;
        }
        const Result<TBlankPageVerdict> verdict = DetectBlankPage(image);
        if (!verdict) {
            code = cli::fail(CliError, QStringLiteral("%1 : %2").arg(path, cleanupFailureText(verdict.failure())));
            continue;
        }
        cli::out(QStringLiteral("%1\t%2").arg(
            path, verdict->blank ? QStringLiteral("vierge") : QStringLiteral("non vierge")));
    }
    return code;
}

} // namespace

CliCommand blankCommand()
{
    return { QStringLiteral("blank"), QStringLiteral("Dit si des pages numérisées sont vierges"),
        QStringLiteral("Utilisation : vellumio-cli blank IMAGE...\n\n"
                       "Écrit pour chaque image une ligne « FICHIER<tabulation>vierge » ou\n"
                       "« FICHIER<tabulation>non vierge ». Le grain du papier, les poussières, les trous de\n"
                       "perforation, les bords du scanner et ce qui transparaît du verso ne comptent pas ;\n"
                       "une signature ou une ligne manuscrite, si. Une image illisible est signalée sur la\n"
                       "sortie d'erreur et le code de retour est alors 2."),
        run };
}
