#include "cli/cli_runner.h"
#include "core/imaging/image_reader.h"
#include "core/ocr/engine_thread_limit.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    RestartWithEngineThreadLimit(argv);
    QCoreApplication app(argc, argv);
    // What the image libraries say goes to the log, not to the terminal.
    imagefile::routeImageLibraryMessagesToLog();
    QCoreApplication::setApplicationName(QStringLiteral("vellumio-cli"));
    return runCli(QCoreApplication::arguments().mid(1));
}
