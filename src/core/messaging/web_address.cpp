#include "core/messaging/web_address.h"

#include "core/common/desktop_shell.h"

#include <QNetworkInformation>
#include <QUrl>

bool IsMachineOnline()
{
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    if (QNetworkInformation *info = QNetworkInformation::instance())
        return info->reachability() != QNetworkInformation::Reachability::Disconnected;
    return true;
}

int OpenWebAddress(const QString &address, QString *status, const std::function<bool()> &isOnline)
{
    const auto answer = [&](int result, const QString &text) {
        if (status)
            *status = text;
        return result;
    };
    if (!(isOnline ? isOnline() : IsMachineOnline()))
        return answer(-1, QStringLiteral("Échec : <-1>"));
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return answer(-1, QStringLiteral("L'adresse « %1 » n'est pas une adresse web.").arg(address));
    if (!desktopShell().openUrl(url))
        return answer(-1, QStringLiteral("Aucun navigateur n'a pu ouvrir l'adresse « %1 ».").arg(address));
    return answer(1, QStringLiteral("Réussi"));
}
