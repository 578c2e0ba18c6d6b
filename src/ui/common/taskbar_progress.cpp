#include "ui/common/taskbar_progress.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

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

TxxTaskbarProgress::TxxTaskbarProgress(QObject *parent)
    : QObject(parent)
{
}

TxxTaskbarProgress::~TxxTaskbarProgress()
{
    if (m_sentVisible)
        clear();
}

QString TxxTaskbarProgress::applicationUri()
{
    QString id = QCoreApplication::applicationName().toLower();
    if (id.isEmpty())
        id = QStringLiteral("vellumio");
    return QStringLiteral("application://%1.desktop").arg(id);
}

bool TxxTaskbarProgress::connected() const
{
    return bus().isConnected();
}

void TxxTaskbarProgress::mirror(int minimum, int maximum, int position, State barState, bool marquee)
{
    m_position = position;
    if (!marquee && maximum > minimum)
        m_fraction = qBound(0.0, double(position - minimum) / double(maximum - minimum), 1.0);
    if (!marquee && position == minimum)
        m_state = NoProgress;
    else
        m_state = (barState == Error || barState == Paused) ? barState : Normal;
    if (marquee)
        m_state = Indeterminate;
    send();
}

void TxxTaskbarProgress::clear()
{
    m_position = 0;
    m_fraction = 0.0;
    m_state = NoProgress;
    send();
}

void TxxTaskbarProgress::send()
{
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        return;
    const QString uri = applicationUri();
    const QByteArray hash = QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex();
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/") + QString::fromLatin1(hash),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap props;
    // The launcher knows no "indeterminate" bar: a marquee shows as an empty bar.
    const bool visible = m_state != NoProgress;
    props.insert(QStringLiteral("progress-visible"), visible);
    props.insert(QStringLiteral("progress"), m_state == Indeterminate ? 0.0 : m_fraction);
    props.insert(QStringLiteral("urgent"), m_state == Error);
    signal << uri << props;
    connection.send(signal);
    m_sentVisible = visible;
}
