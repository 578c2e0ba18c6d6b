#include "core/settings/registry_backend.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

RegistryBackend::~RegistryBackend() = default;

Outcome RegistryBackend::flush()
{
    return {};
}

namespace {

QString cannotWrite(const QString &file)
{
    return QStringLiteral("Impossible d'écrire dans \"%1\"").arg(file);
}

// Accepts both separators and drops empty parts, so "Software\KYP\" and "Software/KYP" both give
// "Software" and "KYP".
QStringList keyParts(const QString &key)
{
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return k.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

} // namespace

SettingsRegistryBackend::SettingsRegistryBackend(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{
    m_settings->setFallbacksEnabled(false);
}

SettingsRegistryBackend::~SettingsRegistryBackend()
{
    m_settings->sync();
}

QString SettingsRegistryBackend::currentUserIniPath()
{
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/KYP/registry.ini");
}

std::unique_ptr<SettingsRegistryBackend> SettingsRegistryBackend::currentUserIni()
{
    return iniFile(currentUserIniPath());
}

std::unique_ptr<SettingsRegistryBackend> SettingsRegistryBackend::iniFile(const QString &path)
{
    return std::make_unique<SettingsRegistryBackend>(std::make_unique<QSettings>(path, QSettings::IniFormat));
}

void SettingsRegistryBackend::recoverFromError()
{
    // QSettings keeps its first error for good: start again from the stored file so that each
    // operation is judged on the state of the file at that time.
    if (m_settings->status() == QSettings::NoError)
        return;
    const QString file = m_settings->fileName();
    const QSettings::Format format = m_settings->format();
    m_settings = std::make_unique<QSettings>(file, format);
    m_settings->setFallbacksEnabled(false);
}

bool SettingsRegistryBackend::storeReadable() const
{
    if (m_settings->status() == QSettings::AccessError)
        return false;
    if (m_settings->format() != QSettings::IniFormat)
        return true;
    const QFileInfo fi(m_settings->fileName());
    return !fi.exists() || fi.isReadable();
}

QString SettingsRegistryBackend::resolveGroup(const QString &key)
{
    // Walks the parts from the root, taking the stored spelling of each part that exists.
    QString group;
    bool exists = true;
    for (const QString &part : keyParts(key)) {
        QString spelled = part;
        if (exists) {
            m_settings->beginGroup(group);
            const QStringList children = m_settings->childGroups();
            m_settings->endGroup();
            exists = false;
            for (const QString &c : children) {
                if (c.compare(part, Qt::CaseInsensitive) == 0) {
                    spelled = c;
                    exists = true;
                    break;
                }
            }
        }
        group = group.isEmpty() ? spelled : group + QLatin1Char('/') + spelled;
    }
    return group;
}

QString SettingsRegistryBackend::resolveName(const QString &group, const QString &name)
{
    m_settings->beginGroup(group);
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    for (const QString &k : keys) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return k;
    }
    return name;
}

RegistryKeyState SettingsRegistryBackend::keyState(const QString &key)
{
    recoverFromError();
    if (!storeReadable())
        return RegistryKeyState::Unreadable;
    const QString group = resolveGroup(key);
    if (group.isEmpty())
        return RegistryKeyState::Readable; // the root always exists
    m_settings->beginGroup(group);
    const bool exists = !m_settings->childKeys().isEmpty() || !m_settings->childGroups().isEmpty();
    m_settings->endGroup();
    return exists ? RegistryKeyState::Readable : RegistryKeyState::Missing;
}

std::optional<QVariant> SettingsRegistryBackend::readValue(const QString &key, const QString &name)
{
    recoverFromError();
    const QString group = resolveGroup(key);
    const QString full = (group.isEmpty() ? QString() : group + QLatin1Char('/')) + resolveName(group, name);
    if (!m_settings->contains(full))
        return std::nullopt;
    return m_settings->value(full);
}

Outcome SettingsRegistryBackend::canWrite() const
{
    if (m_settings->format() != QSettings::IniFormat)
        return {};
    const QFileInfo fi(m_settings->fileName());
    const bool ok = fi.exists() ? fi.isFile() && fi.isWritable()
                                : QDir().mkpath(fi.absolutePath()) && QFileInfo(fi.absolutePath()).isWritable();
    if (!ok)
        return fail(FailureKind::AccessDenied, cannotWrite(m_settings->fileName()));
    return {};
}

Outcome SettingsRegistryBackend::flush()
{
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return {};
    return fail(FailureKind::WriteFailed, cannotWrite(m_settings->fileName()));
}

Outcome SettingsRegistryBackend::writeValue(const QString &key, const QString &name, const QVariant &value)
{
    recoverFromError();
    if (Outcome writable = canWrite(); !writable)
        return writable;
    const QString group = resolveGroup(key);
    const QString full = (group.isEmpty() ? QString() : group + QLatin1Char('/')) + resolveName(group, name);
    m_settings->setValue(full, value);
    return {};
}

Outcome SettingsRegistryBackend::deleteValue(const QString &key, const QString &name)
{
    recoverFromError();
    const QString group = resolveGroup(key);
    const QString full = (group.isEmpty() ? QString() : group + QLatin1Char('/')) + resolveName(group, name);
    if (!m_settings->contains(full))
        return {};
    if (Outcome writable = canWrite(); !writable)
        return writable;
    m_settings->remove(full);
    return {};
}
