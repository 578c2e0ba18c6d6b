// The eSCL emulator as a program of its own, for trying the program or another scanning tool
// by hand: it writes a SANE configuration folder that sees only the emulator, prints the line to
// export, and serves until it is stopped.

#include "escl/escl_emulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        std::fputs("usage: vl_escl_emulator CONFIG_DIR\n", stderr);
        return 1;
    }
    EsclEmulator emulator;
    if (!emulator.start()) {
        std::fputs("vl_escl_emulator: no port on 127.0.0.1\n", stderr);
        return 2;
    }
    const QDir dir(args.first());
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fputs("vl_escl_emulator: cannot create the configuration folder\n", stderr);
        return 2;
    }
    QFile dll(dir.filePath(QStringLiteral("dll.conf")));
    QFile conf(dir.filePath(QStringLiteral("airscan.conf")));
    if (!dll.open(QIODevice::WriteOnly) || !conf.open(QIODevice::WriteOnly)) {
        std::fputs("vl_escl_emulator: cannot write the configuration\n", stderr);
        return 2;
    }
    dll.write("airscan\ntest\n");
    conf.write(
        QStringLiteral("[devices]\n\"Bureau\" = %1, eSCL\n\n[options]\ndiscovery = disable\nws-discovery = off\n")
            .arg(emulator.url())
            .toUtf8());
    dll.close();
    conf.close();
    std::printf("export SANE_CONFIG_DIR=%s\n", QFile::encodeName(dir.absolutePath()).constData());
    std::fflush(stdout);
    return app.exec();
}
