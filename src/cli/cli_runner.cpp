/*
 * Turns a command line into one call of a subcommand and hands back its exit code. The exported
 * entry point sets up the logging, then runCli() looks the first argument up among cliCommands()
 * and passes the remaining ones to the command found. Help is answered here, before the command
 * runs.
 */
#include "cli/cli_runner.h"

#include "cli/cli_command.h"
#include "cli/cli_support.h"

#include "core/imaging/image_reader.h"

namespace {

void printUsage()
{
    cli::out(QStringLiteral("Utilisation : vellumio-cli COMMANDE [ARGUMENTS...]"));
    cli::out(QString());
    cli::out(QStringLiteral("Commandes :"));
    // Names are padded to ten columns so that the summaries line up: "info" gets six spaces.
    for (const CliCommand &c : cliCommands())
        cli::out(QStringLiteral("  %1 %2").arg(c.name.leftJustified(10), c.summary));
    cli::out(QString());
    cli::out(QStringLiteral("« vellumio-cli COMMANDE --help » décrit une commande."));
    cli::out(QStringLiteral(
        "Codes de retour : 0 terminé, 1 refusé, 2 erreur (la raison est donnée sur la sortie d'erreur)."));
}

} // namespace

int runCli(const QStringList &args)
{
    // Without a command the usage is shown but the call counts as refused, unlike an explicit
    // request for help.
    if (args.isEmpty()) {
        printUsage();
        return CliRefused;
    }
    const QString &name = args.first();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        printUsage();
        return CliDone;
    }
    for (const CliCommand &c : cliCommands()) {
        if (c.name != name)
            continue;
        const QStringList rest = args.mid(1);
        if (rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"))) {
            cli::out(c.help);
            return CliDone;
        }
        return c.run(rest);
    }
    return cli::fail(CliRefused, QStringLiteral("commande inconnue : %1 (voir « vellumio-cli --help »).").arg(name));
}

VL_CLI_MODULE_ENTRY int vellumioCliRun(const QStringList *args)
{
    // What the image libraries say goes to the log, not to the terminal.
    imagefile::routeImageLibraryMessagesToLog();
    // A null pointer is treated as an empty command line.
    return runCli(args ? *args : QStringList());
}
