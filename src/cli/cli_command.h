#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Exit codes of vellumio-cli.
enum CliExit : int {
    CliDone = 0, // done
    CliRefused = 1, // refused: bad arguments, unknown command or operation, nothing to do
    CliError = 2, // failed: the reason is on standard error
};

// One subcommand: its name, a one-line summary for the command list, its help text and the
// function that runs it with the arguments that follow its name.
struct CliCommand {
    QString name;
    QString summary;
    QString help;
    int (*run)(const QStringList &args);
};

// The subcommands, in the order of the command list. Adding one is one entry in
// cli_commands.cpp and one cmd_<name>.cpp file holding its function and texts.
const QList<CliCommand> &cliCommands();
