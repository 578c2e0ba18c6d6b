/*
 * Reads the machine's IPv4 addresses, signs of a remote session and Windows version from Qt and
 * the environment. The probe methods keep nothing between calls; the version code alone has state,
 * a process-wide override consulted before the system is asked.
 */
#include "core/common/system_probe.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QOperatingSystemVersion>

SystemProbe::~SystemProbe() = default;

QStringList SystemProbe::IPv4Addresses() const
{
    QStringList out;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &itf : interfaces) {
        for (const QNetworkAddressEntry &entry : itf.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.toIPv4Address() == 0)
                continue;
            out << ip.toString();
        }
    }
    return out;
}

Result<bool> SystemProbe::RemoteSession() const
{
    // Presence alone counts: a variable set to an empty text still makes the session remote.
    return qEnvironmentVariableIsSet("SSH_CONNECTION") || qEnvironmentVariableIsSet("SSH_CLIENT")
        || qEnvironmentVariableIsSet("XRDP_SESSION");
}

Result<bool> SystemProbe::RDPSession() const
{
    return qEnvironmentVariableIsSet("XRDP_SESSION");
}

namespace {
// -2 means nothing is forced; -1 could not serve, being a real answer for an unlisted system.
int g_forcedVersionCode = -2;
}

void setWindowsVersionCode(int code)
{
    g_forcedVersionCode = code;
}

int windowsVersionCode()
{
    if (g_forcedVersionCode != -2)
        return g_forcedVersionCode;
#ifdef Q_OS_WIN
    const QOperatingSystemVersion v = QOperatingSystemVersion::current();
    // Version 6.1 gives 61, returned as is; 10.0 gives 100, matches no case and becomes 62.
    const int code = v.majorVersion() * 10 + v.minorVersion();
    switch (code) {
    case 50:
    case 51:
    case 52:
    case 60:
    case 61:
    case 62:
    case 63:
        return code;
    default:
        return v.majorVersion() >= 10 ? 62 : -1;
    }
#else
    return 62;
#endif
}
