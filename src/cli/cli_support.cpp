/*
 * Line output, failure reporting and argument splitting for the subcommands. parse() reports a bad
 * command line through Arguments::error and prints nothing itself, so the caller tests that field
 * first and passes it to fail(), whose return value becomes the exit code.
 */
#include "cli/cli_support.h"

#include "cli/cli_command.h"

#include <cstdio>

namespace cli {

void out(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void err(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

int fail(int code, const QString &text)
{
    err(QStringLiteral("vellumio-cli : %1").arg(text));
    return code;
}

Arguments parse(const QStringList &args, bool acceptsOutput)
{
    Arguments a;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            a.help = true;
        } else if (!optionsEnded && acceptsOutput && arg == QLatin1String("-o")) {
            // The next argument is taken as the file name whatever it looks like, even with a
            // leading dash.
            if (i + 1 >= args.size()) {
                a.error = QStringLiteral("l'option -o attend un nom de fichier.");
                return a;
            }
            if (!a.output.isEmpty()) {
                a.error = QStringLiteral("l'option -o est donnée deux fois.");
                return a;
            }
            a.output = args[++i];
        } else if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            // A lone "-" is too short to land here and stays positional, and so does everything
            // after "--".
            a.error = QStringLiteral("option inconnue : %1").arg(arg);
            return a;
        } else {
            a.positional.append(arg);
        }
    }
    return a;
}

} // namespace cli
