/*
 * Checks that a progress gauge is mirrored as launcher-entry signals on D-Bus, and how the
 * application URI in them is formed. The test starts its own dbus-daemon and opens a connection
 * named "launcher-test", which the progress code is then told to use. The gauge's calls come back
 * to a listener as maps of properties. Signals arrive through the event loop, so each step waits
 * for its effect before the next one starts.
 */
#include "ui/common/taskbar_progress.h"

#include "ui/common/gauge_controller.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// Collects the launcher-entry signals seen on a bus.
class LauncherListener : public QObject
{
    Q_OBJECT
public:
    QList<QVariantMap> updates;
    QStringList uris;

public Q_SLOTS:
    void onUpdate(const QDBusMessage &message)
    {
        const QList<QVariant> args = message.arguments();
        // The signal carries the application URI and a map of properties; a message of another
        // shape is ignored. Both lists grow together, so the same index in each belongs to the
        // same signal.
        if (args.size() == 2) {
            uris << args[0].toString();
            // A map inside a D-Bus message arrives still packed, and qdbus_cast unpacks it.
            updates << qdbus_cast<QVariantMap>(args[1]);
        }
    }
};

// A private message bus for the length of a test.
class PrivateBus
{
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        // If the daemon does not start, the address stays empty, and the test checks for that
        // before connecting.
        if (!m_daemon.waitForStarted(5000))
            return;
        // The daemon prints its address on standard output. The loop waits up to 50 times 100 ms,
        // about 5 s, for a complete line, so that no half-written address is read.
        for (int i = 0; i < 50 && !m_daemon.canReadLine(); ++i)
            m_daemon.waitForReadyRead(100);
        m_address = QString::fromLocal8Bit(m_daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        // The connection is dropped while its daemon is still running, and only then is the daemon
        // stopped.
        QDBusConnection::disconnectFromBus(QStringLiteral("launcher-test"));
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace

TEST(TaskbarProgress, GaugeIsMirroredOnTheLauncherEntry)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty());
    PrivateBus privateBus;
    ASSERT_FALSE(privateBus.address().isEmpty());
    QDBusConnection bus = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("launcher-test"));
    ASSERT_TRUE(bus.isConnected());
    LauncherListener listener;
    ASSERT_TRUE(bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
        QStringLiteral("Update"), &listener, SLOT(onUpdate(QDBusMessage))));
    TxxTaskbarProgress::useBus(QStringLiteral("launcher-test"));

    {
        GaugeController gauge;
        gauge.Show(QStringLiteral("Op"), true);
        gauge.Update(QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), 40);
        // 40 percent is sent as 0.4. Waiting for more than 0.39 lets any earlier, lower value go
        // by.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !listener.updates.isEmpty() && listener.updates.last().value("progress").toDouble() > 0.39; },
            5000));
        EXPECT_DOUBLE_EQ(listener.updates.last().value("progress").toDouble(), 0.4);
        EXPECT_TRUE(listener.updates.last().value("progress-visible").toBool());
        EXPECT_FALSE(listener.updates.last().value("urgent").toBool());
        EXPECT_TRUE(listener.uris.last().startsWith(QStringLiteral("application://")));

        gauge.UpdateError();
        ASSERT_TRUE(QTest::qWaitFor([&] { return listener.updates.last().value("urgent").toBool(); }, 5000));

        gauge.Close();
        // Closing has to withdraw the progress and also clear the urgent mark that UpdateError
        // set.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !listener.updates.last().value("progress-visible").toBool(); }, 5000));
        EXPECT_FALSE(listener.updates.last().value("urgent").toBool());
    }
    // useBus is static and outlives the gauge, so the name of the private connection must not stay
    // in use once its daemon is gone.
    TxxTaskbarProgress::useBus(QString());
}

TEST(TaskbarProgress, LauncherEntryIsTheInstalledDesktopFile)
{
    // Both names belong to the whole application; they are kept here and put back at the end for
    // the other tests.
    const QString desktopFile = QGuiApplication::desktopFileName();
    const QString name = QCoreApplication::applicationName();
    QGuiApplication::setDesktopFileName(QStringLiteral("fr.vellumio.Vellumio"));
    EXPECT_EQ(TxxTaskbarProgress::applicationUri(), QStringLiteral("application://fr.vellumio.Vellumio.desktop"));
    // Without a desktop file name the URI falls back to the application name in lower case:
    // "Vellumio" gives vellumio.desktop.
    QGuiApplication::setDesktopFileName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Vellumio"));
    EXPECT_EQ(TxxTaskbarProgress::applicationUri(), QStringLiteral("application://vellumio.desktop"));
    QCoreApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(desktopFile);
}

#include "taskbar_progress_test.moc"
