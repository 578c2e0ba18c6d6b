/*
 * Opens an address in the browser after two checks made in order: the machine must be online, then
 * the address must be a strictly valid http or https URL with a host.
 */
#include "core/messaging/web_address.h"

#include "core/common/desktop_shell.h"

#include <QNetworkInformation>
#include <QUrl>

bool IsMachineOnline()
{
    // The backend is loaded on first use; without one, instance() stays null and the machine
    // counts as online.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    // Only a definite Disconnected counts as offline; an unknown reachability passes.
    if (QNetworkInformation *info = QNetworkInformation::instance())
        return info->reachability() != QNetworkInformation::Reachability::Disconnected;
    return true;
}

Outcome OpenWebAddress(const QString &address, const std::function<bool()> &isOnline)
{
    if (!(isOnline ? isOnline() : IsMachineOnline()))
        return fail(FailureKind::Unavailable, QStringLiteral("Échec : <-1>"));
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return fail(
            FailureKind::Unsupported, QStringLiteral("L'adresse « %1 » n'est pas une adresse web.").arg(address));
    if (!desktopShell().openUrl(url))
        return fail(
            FailureKind::Unavailable, QStringLiteral("Aucun navigateur n'a pu ouvrir l'adresse « %1 ».").arg(address));
    return Done {};
}
