/*
 * Describes the two scanner commands, "devices" and "scan", for the table of commands. Each
 * function only fills a CliCommand with a name, a summary, a help text and the function to run;
 * the work is done by cliDevices and cliScan. runCli() compares the name exactly, lists the
 * summary in the general usage and prints the help text for --help.
 */
#include "cli/cli_command.h"

#include "cli/scan_cli.h"

CliCommand devicesCommand()
{
    return { QStringLiteral("devices"), QStringLiteral("Liste les scanneurs présents"),
        QStringLiteral("Utilisation : vellumio-cli devices\n\n"
                       "Affiche une ligne par scanneur : son nom de périphérique, puis son nom et son type."),
        cliDevices };
}

CliCommand scanCommand()
{
    return { QStringLiteral("scan"), QStringLiteral("Numérise toutes les pages dans un document PDF"),
        QStringLiteral("Utilisation : vellumio-cli scan [--device NOM] [--source vitre|chargeur] [--dpi N]\n"
                       "                          [--mode couleur|gris|nb] -o SORTIE.pdf\n\n"
                       "Numérise une page sur la vitre, ou toutes les feuilles du chargeur, au format A4,\n"
                       "et les écrit dans un seul document PDF. NOM est le nom de périphérique donné par\n"
                       "\"devices\" (par exemple test:0), le nom du scanneur ou son modèle ; sans --device,\n"
                       "le premier scanneur est pris. Par défaut : couleur, 300 ppp. Si la numérisation\n"
                       "s'interrompt (liaison perdue, scanneur occupé), aucun fichier n'est écrit."),
        cliScan };
}
