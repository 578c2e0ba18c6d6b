#include "cli/cli_runner.h"
#include "core/ocr/engine_thread_limit.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    RestartWithEngineThreadLimit(argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellumio-cli"));
    return runCli(QCoreApplication::arguments().mid(1));
}
