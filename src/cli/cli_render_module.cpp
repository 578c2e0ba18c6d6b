// The entry point of the module vellumio-cli-render (cli_runner.h): the "render" command alone.

#include "cli/cli_command.h"
#include "cli/cli_runner.h"

#include "core/imaging/image_reader.h"

CliCommand renderCommand();

VL_CLI_MODULE_ENTRY int vellumioCliRun(const QStringList *args)
{
    // What the image libraries say goes to the log, not to the terminal.
    imagefile::routeImageLibraryMessagesToLog();
    static const CliCommand render = renderCommand();
    return args && !args->isEmpty() ? render.run(args->mid(1)) : CliRefused;
}
