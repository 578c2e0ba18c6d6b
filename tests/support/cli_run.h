#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One run of the batch tool (VL_CLI_PATH) in `folder`: its exit code (-1 when it did not start,
// did not end within two minutes or crashed) and what it wrote.
struct CliRun {
    int code = -1;
    QString out;
    QString err;
};

inline CliRun runCli(const QString &program, const QStringList &args, const QString &folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    CliRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
