#pragma once

#include "core/common/result.h"

#include <QString>
#include <QStringList>

// The machine facts the general log records when it opens. Tests derive from it to fix them.
class SystemProbe
{
public:
    virtual ~SystemProbe();
    // IPv4 addresses of the network interfaces, in interface order, loopback included, 0.0.0.0 skipped.
    virtual QStringList IPv4Addresses() const;
    // Whether the session is remote: SSH_CONNECTION, SSH_CLIENT or XRDP_SESSION set. A failure
    // when the probe fails, its detail the system's reason.
    virtual Result<bool> RemoteSession() const;
    // Whether the session is a remote-desktop one: XRDP_SESSION set.
    virtual Result<bool> RDPSession() const;
};

// The Windows version code: on Windows from the system's version table (-1 for a system it does
// not list), elsewhere 62 (8 and later).
int windowsVersionCode();
// Makes windowsVersionCode answer `code` (tests of the older-system paths); -2 restores it.
void setWindowsVersionCode(int code);
