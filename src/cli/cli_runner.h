#pragma once

#include <QStringList>

// Runs vellumio-cli with its arguments (without the program name); returns the exit code.
int runCli(const QStringList &args);
