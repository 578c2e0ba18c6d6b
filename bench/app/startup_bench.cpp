// The real program started from exec to its main window shown, on a private X server with a
// session bus of its own: each iteration starts it (VELLUMIO_REPORT_SHOWN makes it say when its
// window is first exposed), waits for that line and closes it as the desktop does. The first
// start, which writes the settings, is left out: the figure is a second start.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// A helper process whose first line of output is what it was started for (a display number, a
// bus address); stopped at the end.
class Helper
{
public:
    Helper(const QString &name, const QStringList &args)
    {
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty())
            return;
        m_process.start(program, args);
        if (!m_process.waitForStarted(10000))
            return;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 15000 && !m_process.canReadLine())
            m_process.waitForReadyRead(200);
        m_line = QString::fromLocal8Bit(m_process.readLine().trimmed());
    }
    ~Helper()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    QString line() const { return m_line; }

private:
    QProcess m_process;
    QString m_line;
};

// Starts the program, returns the seconds until its window showed (negative when it did not).
double startOnce(const QProcessEnvironment &env)
{
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    // VL_STARTUP_PROGRAM: another build of the program, to compare with.
    const QString other = qEnvironmentVariable("VL_STARTUP_PROGRAM");
    program.start(other.isEmpty() ? QStringLiteral(VL_VELLUMIO_BINARY) : other, {});
    QByteArray err;
    double shown = -1;
    while (t.elapsed() < 30000 && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(5);
        err += program.readAllStandardError();
        if (err.contains("vellumio: main window shown")) {
            shown = double(t.nsecsElapsed()) / 1e9;
            break;
        }
    }
    program.terminate();
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    return shown;
}

void BM_StartToMainWindow(benchmark::State &state)
{
    Helper display(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    Helper bus(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (display.line().isEmpty() || bus.line().isEmpty()) {
        state.SkipWithError("no Xvfb or no session bus");
        return;
    }
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + display.line());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.line());
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("VELLUMIO_REPORT_SHOWN"), QStringLiteral("1"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (startOnce(env) < 0) {
        state.SkipWithError("the first start showed no window");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const double seconds = startOnce(env);
        if (seconds < 0) {
            state.SkipWithError("no window shown");
            return;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1000;
    state.counters["min_ms"] = times.front() * 1000;
}

} // namespace

BENCHMARK(BM_StartToMainWindow)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
