#pragma once

// Opens a web address in the user's browser when the machine is online.

#include <QString>

#include <functional>

// 1 when the browser was asked to open `address` (status "Réussi"); -1 when the machine is
// offline ("Échec : <-1>"), when the address is not an http or https address, or when the
// desktop could not open it (status: the reason). `isOnline` defaults to the system's
// reachability where Qt knows it, else online.
int OpenWebAddress(const QString &address, QString *status = nullptr, const std::function<bool()> &isOnline = {});

// The system's answer to "is the machine online?", online when nobody can tell.
bool IsMachineOnline();
