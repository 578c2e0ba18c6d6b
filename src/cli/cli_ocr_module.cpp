// The entry point of the module vellumio-cli-ocr (cli_runner.h): the "ocr" command alone, with
// the engine and the image readers but neither the PDF library's renderer nor the scanner.

#include "cli/cli_command.h"
#include "cli/cli_runner.h"

#include "core/imaging/image_reader.h"

CliCommand ocrCommand();

VL_CLI_MODULE_ENTRY int vellumioCliRun(const QStringList *args)
{
    // What the image libraries say goes to the log, not to the terminal.
    imagefile::routeImageLibraryMessagesToLog();
    static const CliCommand ocr = ocrCommand();
    return args && !args->isEmpty() ? ocr.run(args->mid(1)) : CliRefused;
}
