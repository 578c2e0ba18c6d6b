/*
 * Gives access to the process-wide desktop shell and runs programs or opens files through it.
 * OpenFileWithShell checks the file and the action first, then goes through desktopShell(), so a
 * replaced shell sees its request. Refusals come back as outcomes with a French detail, whereas
 * execute folds its failures into negative codes.
 */
#include "core/common/desktop_shell.h"

#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>

DesktopShell::~DesktopShell() = default;

bool DesktopShell::showItemProperties(const QString &)
{
    return false;
}

bool SystemDesktopShell::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

int SystemDesktopShell::execute(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    // The child shares this process's input and output, so nothing it prints is collected here.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setInputChannelMode(QProcess::ForwardedInputChannel);
    p.start(program, arguments);
    if (!p.waitForStarted())
        return -2;
    if (!p.waitForFinished(timeoutMs)) {
        // Past the time limit the child is killed, then waited for again so that it has ended
        // before p is destroyed.
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

namespace {
std::shared_ptr<DesktopShell> &shellSlot()
{
    static std::shared_ptr<DesktopShell> shell = std::make_shared<SystemDesktopShell>();
    return shell;
}
} // namespace

DesktopShell &desktopShell()
{
    return *shellSlot();
}

void setDesktopShell(std::shared_ptr<DesktopShell> shell)
{
    shellSlot() = shell ? std::move(shell) : std::make_shared<SystemDesktopShell>();
}

Outcome OpenFileWithShell(const QString &file, const QString &action)
{
    const QFileInfo fi(file);
    if (file.isEmpty() || !fi.exists())
        return fail(FailureKind::NotFound, QStringLiteral("Le fichier \"%1\" n'existe pas").arg(file));
    const QString verb = action.trimmed().toLower();
    // Case and outer blanks don't count: " Open " passes as "open".
    if (!verb.isEmpty() && verb != QLatin1String("open"))
        return fail(FailureKind::Unsupported,
            QStringLiteral("L'action \"%1\" n'est pas disponible pour le fichier \"%2\"").arg(action, file));
    // The path is made absolute because a file URL carries no working folder.
    if (!desktopShell().openUrl(QUrl::fromLocalFile(fi.absoluteFilePath())))
        return fail(
            FailureKind::Unavailable, QStringLiteral("Aucune application n'a pu ouvrir le fichier \"%1\"").arg(file));
    return Done {};
}

QString FormatWindowsError(int code)
{
    // errno is read before the strings are built, since those calls may change it.
    const int c = code == -1 ? errno : code;
    return QStringLiteral("Erreur système n° %1 : %2").arg(c).arg(QString::fromLocal8Bit(std::strerror(c)));
}
