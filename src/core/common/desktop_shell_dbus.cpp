// The file manager's properties window, asked over the session bus (org.freedesktop.FileManager1).

#include "core/common/desktop_shell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QUrl>

bool TXXDesktopShell::showItemProperties(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnectionInterface *names = bus.interface();
    if (!names)
        return false;
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    if (!names->isServiceRegistered(service).value()
        && !(activatable.isValid() && activatable.value().contains(service)))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/FileManager1"), service, QStringLiteral("ShowItemProperties"));
    call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage;
}
