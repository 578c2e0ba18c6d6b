// vellumio-cli: runs "info" itself, and loads the module of every other command (cli_runner.h).

#include "cli/cli_command.h"
#include "cli/cli_runner.h"
#include "cli/cli_support.h"
#include "core/common/shared_library.h"
#include "core/ocr/engine_thread_limit.h"

#include "install_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstring>

CliCommand infoCommand();

namespace {

QString moduleFileName(const QString &module)
{
#ifdef Q_OS_WIN
    return module + QStringLiteral(".dll");
#else
    return module + QStringLiteral(".so");
#endif
}

bool asksForHelp(const QStringList &args)
{
    const QStringList rest = args.mid(1);
    return rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"));
}

// Beside the program (a build tree), then in the install tree's libexec/vellumio.
QStringList moduleCandidates(const QString &fileName)
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    return { programFolder.filePath(fileName),
        QDir::cleanPath(programFolder.filePath(QStringLiteral(VL_LIBEXEC_DIR_FROM_BINDIR "/") + fileName)) };
}

// Whether the command line runs the OCR engine: "ocr", and "topdf" given its option --ocr.
bool runsTheOcrEngine(int argc, char **argv)
{
    if (argc < 2)
        return false;
    const bool ocr = std::strcmp(argv[1], "ocr") == 0;
    const bool topdf = std::strcmp(argv[1], "topdf") == 0;
    bool givenOcr = false;
    for (int i = 2; i < argc && (ocr || topdf); ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return false;
        if (std::strcmp(argv[i], "--") == 0)
            break;
        givenOcr = givenOcr || std::strcmp(argv[i], "--ocr") == 0;
    }
    return ocr || (topdf && givenOcr);
}

int runModule(const QString &name, const QStringList &args)
{
    const QString fileName = moduleFileName(name);
    // Never unloaded, not even at the exit: what the module installs (the message handler) lasts
    // as long as the process.
    auto *module = new SharedLibrary;
    for (const QString &candidate : moduleCandidates(fileName)) {
        if (QFileInfo::exists(candidate)) {
            const Outcome loaded = module->load(candidate);
            if (loaded)
                break;
            return cli::fail(CliError,
                QStringLiteral("le module des commandes %1 n'a pas pu être chargé : %2")
                    .arg(candidate, loaded.detail()));
        }
    }
    const auto entry = reinterpret_cast<CliModuleEntry>(module->symbol(kCliModuleEntry));
    if (!entry)
        return cli::fail(CliError,
            QStringLiteral("le module des commandes %1 est introuvable. Réinstallez Vellumio.").arg(fileName));
    return entry(&args);
}

} // namespace

int main(int argc, char **argv)
{
    // Only the commands that recognise text start again with the engine's thread limit; the
    // program holds none of the large libraries, so that costs it a few milliseconds.
    if (runsTheOcrEngine(argc, argv))
        RestartWithEngineThreadLimit(argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellumio-cli"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.first();
    if (!asksForHelp(args)) {
        if (command == QLatin1String("info")) {
            // It reads no image: the image libraries have nothing to say.
            static const CliCommand info = infoCommand();
            return info.run(args.mid(1));
        }
        if (command == QLatin1String("render"))
            return runModule(QStringLiteral("vellumio-cli-render"), args);
        if (command == QLatin1String("ocr"))
            return runModule(QStringLiteral("vellumio-cli-ocr"), args);
    }
    return runModule(QStringLiteral("vellumio-cli-commands"), args);
}
