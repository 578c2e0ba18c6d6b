#pragma once

// Opens a web address in the user's browser when the machine is online.

#include "core/common/result.h"

#include <QString>

#include <functional>

// Done when the browser was asked to open `address`. Otherwise Unavailable when the machine is
// offline (detail "Échec : <-1>") or when the desktop could not open it, Unsupported when the
// address is not an http or https address; the detail then says why. `isOnline` defaults to the
// system's reachability where Qt knows it, else online.
Outcome OpenWebAddress(const QString &address, const std::function<bool()> &isOnline = {});

// The system's answer to "is the machine online?", online when nobody can tell.
bool IsMachineOnline();
