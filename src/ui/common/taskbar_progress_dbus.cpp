/*
 * Sends the kept progress as one D-Bus signal per update. Each send() looks the connection up
 * again through bus(), so a change made by useBus() takes effect at the next update.
 */
#include "ui/common/taskbar_progress.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

// The launcher button is reached through the com.canonical.Unity.LauncherEntry signal on the
// session bus.

namespace {
QString g_busName;

QDBusConnection bus()
{
    return g_busName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(g_busName);
}
} // namespace

void TxxTaskbarProgress::useBus(const QString &connectionName)
{
    g_busName = connectionName;
}

bool TxxTaskbarProgress::connected() const
{
    return bus().isConnected();
}

void TxxTaskbarProgress::send()
{
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        return;
    const QString uri = applicationUri();
    // An element of a D-Bus object path allows only letters, digits and underscores, so the path
    // carries the URI's hash in hex and the URI itself travels as an argument.
    const QByteArray hash = QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex();
    QDBusMessage signal
        = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/") + QString::fromLatin1(hash),
            QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap props;
    // The launcher knows no "indeterminate" bar: a marquee shows as an empty bar.
    const bool visible = m_state != NoProgress;
    props.insert(QStringLiteral("progress-visible"), visible);
    props.insert(QStringLiteral("progress"), m_state == Indeterminate ? 0.0 : m_fraction);
    props.insert(QStringLiteral("urgent"), m_state == Error);
    signal << uri << props;
    connection.send(signal);
    // Reached only after a send, so the destructor has nothing to clear when no bus was there.
    m_sentVisible = visible;
}
