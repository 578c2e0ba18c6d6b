#pragma once

#include "core/common/result.h"
#include "core/settings/registry_backend.h"

#include <QString>

#include <memory>

// Registry routines shared by the settings object, the update check and the scanning service.
// They work on one process-wide registry object, made on first use and freed at exit.
//
// Reads: a key that does not exist, or a value that does not exist, gives the default and
// xxresOK; a key that exists but cannot be opened for reading assigns nothing and gives
// xxresKO; any other failure (unexpected exception, a stored value of the wrong type) assigns
// nothing and gives xxresERROR. Writes create the key when needed: xxresOK when written,
// xxresKO when the key cannot be opened for writing, xxresERROR on any other failure.
// Booleans are stored as integers 0 or 1, integers as 32-bit integers, strings as strings.
// `error`, when given, receives the reason of a failure.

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

TxxResult RegReadBool(
    const QString &key, const QString &name, bool &value, bool defaultValue, QString *error = nullptr);
TxxResult RegReadInteger(
    const QString &key, const QString &name, int &value, int defaultValue, QString *error = nullptr);
TxxResult RegReadString(
    const QString &key, const QString &name, QString &value, const QString &defaultValue, QString *error = nullptr);

TxxResult RegWriteBool(const QString &key, const QString &name, bool value, QString *error = nullptr);
TxxResult RegWriteInteger(const QString &key, const QString &name, int value, QString *error = nullptr);
TxxResult RegWriteString(const QString &key, const QString &name, const QString &value, QString *error = nullptr);

// xxresOK when the key exists and can be read, xxresKO when it does not exist or cannot be
// read, xxresERROR on failure.
TxxResult RegKeyExists(const QString &key, QString *error = nullptr);
// Opens (creating if needed) the key and deletes the value; a missing value is not an error.
TxxResult RegDeleteValue(const QString &key, const QString &name, QString *error = nullptr);

// Stores the writes made so far (the registry object writes lazily). xxresKO when they could not
// be stored, xxresERROR on failure.
TxxResult RegFlush(QString *error = nullptr);

// Joins a key path and a sub-key with one "\" ("Software\KYP\vellumio\" + "Default").
QString RegJoinKey(const QString &key, const QString &subKey);
