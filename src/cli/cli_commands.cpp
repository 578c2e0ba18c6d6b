/*
 * Collects the subcommand descriptions into one list, built at the first call of `cliCommands` and
 * shared by later calls. The factories are declared here without a header, so a missing definition
 * shows only when the program is linked.
 */
#include "cli/cli_command.h"

// Each subcommand's description, from its cmd_<name>.cpp.
CliCommand topdfCommand();
CliCommand appendCommand();
CliCommand infoCommand();
CliCommand extractCommand();
CliCommand convertCommand();
CliCommand transformCommand();
CliCommand renderCommand();
CliCommand devicesCommand();
CliCommand scanCommand();
CliCommand ocrCommand();
CliCommand blankCommand();

const QList<CliCommand> &cliCommands()
{
    static const QList<CliCommand> commands {
        topdfCommand(),
        appendCommand(),
        infoCommand(),
        extractCommand(),
        convertCommand(),
        transformCommand(),
        renderCommand(),
        devicesCommand(),
        scanCommand(),
        ocrCommand(),
        blankCommand(),
    };
    return commands;
}
