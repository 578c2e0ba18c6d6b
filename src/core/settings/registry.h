#pragma once

#include "core/common/result.h"
#include "core/settings/registry_backend.h"

#include <QString>

#include <memory>

// Registry routines shared by the settings object, the update check and the scanning service.
// They work on one process-wide registry object, made on first use and freed at exit.
//
// Reads: a key that does not exist, or a value that does not exist, gives the default. The
// failures, each with a detail for the log:
// - AccessDenied: the key exists but cannot be opened for reading (RegKeyExists too).
// - Damaged: the stored value is not of the type read (a text where a number is expected).
// - Internal: the storage threw.
// Writes create the key when needed; a write, a deletion or a flush the storage refuses gives the
// storage's failure: AccessDenied when the key cannot be opened for writing, WriteFailed when the
// values could not be stored; Internal when the storage threw.
// Where these routines gave xxresKO (a key not opened, a refused write) the failure is now
// AccessDenied or WriteFailed, and where they gave xxresERROR it is Damaged or Internal. The
// legacyResult() of all four is xxresERROR: a caller that needs the older xxresKO tells them
// apart by kind.
// Booleans are stored as integers 0 or 1, integers as 32-bit integers, strings as strings.

enum RegistryRootKey {
    xxrkCurrentUser, // HKEY_CURRENT_USER
    xxrkLocalMachine, // HKEY_LOCAL_MACHINE
};

// Selects the root key of the following calls (xxrkCurrentUser at start).
void RegSetRootKey(RegistryRootKey root);
RegistryRootKey RegRootKey();

// Replaces the storage of a root (tests; Windows may plug the native registry here).
// Passing nothing restores the default storage of that root on next use.
void RegSetBackend(RegistryRootKey root, std::unique_ptr<RegistryBackend> backend);
// The storage of the current root.
RegistryBackend &RegBackend();

Result<bool> RegReadBool(const QString &key, const QString &name, bool defaultValue);
Result<int> RegReadInteger(const QString &key, const QString &name, int defaultValue);
Result<QString> RegReadString(const QString &key, const QString &name, const QString &defaultValue);

Outcome RegWriteBool(const QString &key, const QString &name, bool value);
Outcome RegWriteInteger(const QString &key, const QString &name, int value);
Outcome RegWriteString(const QString &key, const QString &name, const QString &value);

// True when the key exists and can be read, false when it does not exist; AccessDenied when it
// exists but cannot be opened for reading.
Result<bool> RegKeyExists(const QString &key);
// Opens (creating if needed) the key and deletes the value; a missing value is not an error.
Outcome RegDeleteValue(const QString &key, const QString &name);

// Stores the writes made so far (the registry object writes lazily).
Outcome RegFlush();

// Joins a key path and a sub-key with one "\" ("Software\KYP\vellumio\" + "Default").
QString RegJoinKey(const QString &key, const QString &subKey);
