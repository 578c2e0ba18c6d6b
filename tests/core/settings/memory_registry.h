#pragma once

#include "core/settings/registry_backend.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <stdexcept>

// A registry kept in memory for tests: keys can be made unreadable, unwritable or throwing, and
// every write is recorded as "key|name=value".
class MemoryRegistry : public RegistryBackend
{
public:
    QMap<QString, QMap<QString, QVariant>> keys; // key path in lower case -> values
    QSet<QString> unreadable, unwritable, throwing; // key paths in lower case
    QStringList writes;

    static QString norm(const QString &key)
    {
        QString k = key.toLower();
        k.replace(QLatin1Char('/'), QLatin1Char('\\'));
        while (k.endsWith(QLatin1Char('\\')))
            k.chop(1);
        return k;
    }

    void set(const QString &key, const QString &name, const QVariant &v) { keys[norm(key)][name.toLower()] = v; }

    RegistryKeyState keyState(const QString &key) override
    {
        const QString k = norm(key);
        if (throwing.contains(k))
            throw std::runtime_error("registre en panne");
        if (unreadable.contains(k))
            return RegistryKeyState::Unreadable;
        return keys.contains(k) ? RegistryKeyState::Readable : RegistryKeyState::Missing;
    }
    std::optional<QVariant> readValue(const QString &key, const QString &name) override
    {
        const auto k = keys.constFind(norm(key));
        if (k == keys.cend() || !k->contains(name.toLower()))
            return std::nullopt;
        return k->value(name.toLower());
    }
    bool writeValue(const QString &key, const QString &name, const QVariant &value, QString &error) override
    {
        const QString k = norm(key);
        if (throwing.contains(k))
            throw std::runtime_error("registre en panne");
        writes << QStringLiteral("%1|%2=%3").arg(key, name, value.toString());
        if (unwritable.contains(k)) {
            error = QStringLiteral("accès refusé");
            return false;
        }
        keys[k][name.toLower()] = value;
        return true;
    }
    bool deleteValue(const QString &key, const QString &name, QString &error) override
    {
        const QString k = norm(key);
        if (unwritable.contains(k)) {
            error = QStringLiteral("accès refusé");
            return false;
        }
        keys[k].remove(name.toLower());
        return true;
    }
};
