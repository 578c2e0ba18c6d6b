#pragma once

#include <QStringList>

// Runs vellumio-cli with its arguments (without the program name); returns the exit code.
int runCli(const QStringList &args);

// The subcommands live in modules that the program loads for the commands it does not run itself,
// so that each command starts with only the libraries it needs: "info" runs in the program (the
// PDF reader alone), "render" in vellumio-cli-render (the image writers and vlcnv), every other
// command and every help text in vellumio-cli-commands (which brings the OCR engine, the scanner
// and network libraries). Each module has one entry point, found by this name, which runs the
// command line given after routing the image libraries' messages to the log.
inline constexpr char kCliModuleEntry[] = "vellumioCliRun";
using CliModuleEntry = int (*)(const QStringList *args);

#if defined(_WIN32)
#define VL_CLI_MODULE_ENTRY extern "C" __declspec(dllexport)
#else
#define VL_CLI_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
#endif
