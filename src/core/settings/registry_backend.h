#pragma once

#include "core/common/result.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

// What a registry key looks like to a reader.
enum class RegistryKeyState {
    Missing, // the key does not exist
    Readable, // the key exists and can be opened for reading
    Unreadable, // the key exists (or may exist) but cannot be opened for reading
};

// Storage under the registry routines. Key paths use "\" between their parts
// ("Software\KYP\vellumio\Default"); a trailing "\" is allowed. A backend may throw on an
// unexpected failure: the routines turn it into a failure of kind Internal.
class RegistryBackend
{
public:
    virtual ~RegistryBackend();

    virtual RegistryKeyState keyState(const QString &key) = 0;
    // The value, or nothing when the key or the value does not exist.
    virtual std::optional<QVariant> readValue(const QString &key, const QString &name) = 0;
    // Creates the key when needed. AccessDenied when the key cannot be opened for writing.
    virtual Outcome writeValue(const QString &key, const QString &name, const QVariant &value) = 0;
    // Deleting a value that does not exist succeeds; AccessDenied when the key cannot be opened
    // for writing.
    virtual Outcome deleteValue(const QString &key, const QString &name) = 0;
    // Writes may be kept in memory for a while ("lazy writes"); this stores them now. WriteFailed
    // when they could not be stored.
    virtual Outcome flush();
};

// A backend over QSettings. With an INI file the groups mirror the key paths
// ("Software/KYP/vellumio/Default"); on Windows the same class runs over NativeFormat.
// Key parts and value names are matched without regard to case, as the registry does: an
// existing spelling is kept and a new part takes the spelling it is first written with.
// Writes are lazy: a write that the file would refuse fails at once, and the values reach the
// file at the next flush, when the event loop next runs, or when the backend is freed.
class SettingsRegistryBackend : public RegistryBackend
{
public:
    explicit SettingsRegistryBackend(std::unique_ptr<QSettings> settings);
    ~SettingsRegistryBackend() override;

    // The INI file of the current user: $XDG_CONFIG_HOME/KYP/registry.ini.
    static std::unique_ptr<SettingsRegistryBackend> currentUserIni();
    static QString currentUserIniPath();
    // A backend over the INI file `path` (tests, other roots).
    static std::unique_ptr<SettingsRegistryBackend> iniFile(const QString &path);

    RegistryKeyState keyState(const QString &key) override;
    std::optional<QVariant> readValue(const QString &key, const QString &name) override;
    Outcome writeValue(const QString &key, const QString &name, const QVariant &value) override;
    Outcome deleteValue(const QString &key, const QString &name) override;
    Outcome flush() override;

    QSettings &settings() { return *m_settings; }

private:
    QString resolveGroup(const QString &key);
    QString resolveName(const QString &group, const QString &name);
    void recoverFromError();
    bool storeReadable() const;
    Outcome canWrite() const;

    std::unique_ptr<QSettings> m_settings;
};
