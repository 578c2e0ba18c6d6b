#include "cli/cli_runner.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellumio-cli"));
    return runCli(QCoreApplication::arguments().mid(1));
}
