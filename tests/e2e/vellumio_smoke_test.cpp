// Starts the real program on a private X server, waits for its main window, closes it as the
// desktop does (SIGTERM) and reads the general log it left.

#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// An Xvfb of our own on a free display, stopped at the end.
class PrivateDisplay
{
public:
    // On failure (no Xvfb, no start within 10 s, no number within a further 15 s) the constructor
    // just leaves m_display empty; the test reads that as "no server".
    PrivateDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        m_server.setProgram(xvfb);
        // -displayfd: the server picks a free display and writes its number on our pipe.
        m_server.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return;
        QElapsedTimer t;
        t.start();
        // canReadLine() is true once the newline has arrived, so a number that comes in two pieces
        // is not parsed by half.
        while (t.elapsed() < 15000 && !m_server.canReadLine())
            m_server.waitForReadyRead(200);
        const QByteArray line = m_server.readLine().trimmed();
        bool ok = false;
        const int n = line.toInt(&ok);
        if (ok)
            m_display = QStringLiteral(":%1").arg(n);
    }
    ~PrivateDisplay()
    {
        if (m_server.state() != QProcess::NotRunning) {
            // SIGTERM first, so that the server can remove its lock and socket files; SIGKILL
            // after 5 s without a reaction.
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(2000);
        }
    }
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

// Runs xwininfo against `display` and returns its standard output. A failed start or a run over 5
// s gives an empty string, which windowShown() takes as "not there".
QString runOn(const QString &display, const QStringList &args)
{
    QProcess info;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    info.setProcessEnvironment(env);
    info.start(QStringLiteral("xwininfo"), args);
    if (!info.waitForFinished(5000))
        return QString();
    return QString::fromLocal8Bit(info.readAllStandardOutput());
}

// A mapped top-level window whose title begins with `title`.
bool windowShown(const QString &display, const QString &title)
{
    const QStringList lines = runOn(display, { QStringLiteral("-root"), QStringLiteral("-tree") }).split(u'\n');
    for (const QString &line : lines) {
        if (!line.contains(QStringLiteral(" \"") + title))
            continue;
        // Tree lines are indented: without trimmed() the first field would be empty instead of the
        // window id.
        const QString id = line.trimmed().section(u' ', 0, 0);
        // The tree lists unmapped windows too, so a second query by id asks for the map state.
        if (runOn(display, { QStringLiteral("-id"), id }).contains(QStringLiteral("IsViewable")))
            return true;
    }
    return false;
}

QStringList generalLogs()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    QStringList logs;
    QDirIterator it(cache, { QStringLiteral("general_*.log") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        logs << it.next();
    return logs;
}

// /proc shows the environment the process was given at its last exec, as NAME=value entries
// separated by NUL bytes; an unreadable file gives an empty array.
QByteArray environOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/environ").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(VellumioSmoke, StartsShowsItsWindowAndClosesCleanly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        FAIL() << "Xvfb or xwininfo is not installed (scripts/setup installs them)";
    // Declared before `app`, so destroyed after it: on an early return the program is killed while
    // its display still exists.
    PrivateDisplay x;
    ASSERT_FALSE(x.display().isEmpty()) << "the private X server did not start";
    // The count of one log at the end means something only if the cache starts without logs.
    ASSERT_TRUE(generalLogs().isEmpty());

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Started without the OCR thread limit, the program must start itself again with it.
    env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(VL_VELLUMIO_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    // Polls with xwininfo for up to 60 s. A failed EXPECT lets the test go on to close the
    // program.
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowShown(x.display(), QStringLiteral("Vellumio")); }, 60000))
        << "no window titled Vellumio appeared";
    // The whole entry is compared, so a limit of 10 would not pass. The pid is the one first
    // started, so the program has to restart itself by exec, not as a child.
    EXPECT_TRUE(environOf(app.processId()).split('\0').contains("OMP_THREAD_LIMIT=1"));
    // A program that has already ended has no process id: kill(0) would stop the whole test run.
    ASSERT_EQ(app.state(), QProcess::Running) << "the program ended on its own";
    const qint64 pid = app.processId();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(30000)) << "the program did not end after SIGTERM";
    // Death by an unhandled SIGTERM would count as CrashExit: the program has to catch the signal
    // and leave with 0.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    const QStringList logs = generalLogs();
    ASSERT_EQ(logs.size(), 1) << logs.join(u' ').toStdString();
    QFile log(logs.first());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Ouverture des traces générales"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Fermeture des traces générales"))) << text.toStdString();
    // A missing text has index -1, so the order says something only together with the two checks
    // above.
    EXPECT_LT(text.indexOf(QStringLiteral("Ouverture des traces générales")),
        text.indexOf(QStringLiteral("Fermeture des traces générales")));
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        EXPECT_FALSE(line.startsWith(QStringLiteral(" X "))) << line.toStdString();
}
