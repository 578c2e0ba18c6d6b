// The freedesktop desktop: files open through the xdg tools, and the file manager's properties
// window is asked over the session bus (org.freedesktop.FileManager1).

#include "core/common/desktop_shell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The desktop file id of the application the desktop opens `mimeType` with, as xdg-mime answers
// (its associations, its caches, then the entries that declare the type); empty when it has none.
QString defaultApplicationFor(const QString &mimeType)
{
    QProcess query;
    query.setStandardInputFile(QProcess::nullDevice());
    query.start(QStringLiteral("xdg-mime"), { QStringLiteral("query"), QStringLiteral("default"), mimeType });
    if (!query.waitForFinished(10000)) {
        query.kill();
        query.waitForFinished();
        return QString();
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(query.readAllStandardOutput()).section(u';', 0, 0).trimmed();
}

// The program named first on the Exec line of the desktop entry `id` in the applications
// folders (the first folder holding the id wins); empty when there is no such entry.
QString entryProgram(const QString &id)
{
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QDirIterator it(dir, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The id is the path below the folder with "/" turned into "-".
            if (QDir(dir).relativeFilePath(path).replace(u'/', u'-') != id)
                continue;
            QFile entry(path);
            if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
                return QString();
            bool inMainGroup = false;
            while (!entry.atEnd()) {
                const QString line = QString::fromUtf8(entry.readLine()).trimmed();
                if (line.startsWith(u'['))
                    inMainGroup = line == QLatin1String("[Desktop Entry]");
                else if (inMainGroup && line.startsWith(QLatin1String("Exec="))) {
                    const QString exec = line.mid(5).trimmed();
                    if (exec.startsWith(u'"'))
                        return exec.mid(1).section(u'"', 0, 0);
                    return exec.section(u' ', 0, 0);
                }
            }
            return QString();
        }
    }
    return QString();
}

// True when `program` (a path or a name looked up on the path) can be run.
bool canRun(const QString &program)
{
    if (program.isEmpty())
        return false;
    if (program.contains(u'/'))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

bool SystemDesktopShell::openUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return QDesktopServices::openUrl(url);
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).exists())
        return false;
    // xdg-open cannot tell: where the desktop has no application for the type it still tries
    // text-mode browsers and mailcap viewers and answers success with nothing shown, and without
    // a desktop session it runs the application itself, its answer known only once the user has
    // closed it. So the desktop is asked which application it would use, and that application
    // must be there to run; xdg-open then hands the file over on its own.
    const QString application = defaultApplicationFor(QMimeDatabase().mimeTypeForFile(path).name());
    if (application.isEmpty() || !canRun(entryProgram(application)))
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), { path });
}

bool SystemDesktopShell::showItemProperties(const QString &path)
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
