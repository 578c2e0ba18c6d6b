#pragma once

#include "core/settings/registry_backend.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <stdexcept>

// A registry kept in memory for tests: keys can be made unreadable, unwritable or throwing (a
// std::exception), the flush can throw something else, and every write is recorded as
// "key|name=value".
class MemoryRegistry : public RegistryBackend
{
public:
    QMap<QString, QMap<QString, QVariant>> keys; // key path in lower case -> values
    QSet<QString> unreadable, unwritable, throwing; // key paths in lower case
    QStringList writes;
    bool flushThrows = false; // flush() throws something other than a std::exception

    // Gives "Software/KYP/Default/" and "software\kyp\default" the same form, the second one.
    static QString norm(const QString &key)
    {
        QString k = key.toLower();
        k.replace(QLatin1Char('/'), QLatin1Char('\\'));
        while (k.endsWith(QLatin1Char('\\')))
            k.chop(1);
        return k;
    }

    // Seeds a value directly: it is not logged in `writes` and ignores the failure sets.
    void set(const QString &key, const QString &name, const QVariant &v) { keys[norm(key)][name.toLower()] = v; }

    RegistryKeyState keyState(const QString &key) override
    {
        const QString k = norm(key);
        fault(k);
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
    Outcome writeValue(const QString &key, const QString &name, const QVariant &value) override
    {
        const QString k = norm(key);
        fault(k);
        writes << QStringLiteral("%1|%2=%3").arg(key, name, value.toString());
        if (unwritable.contains(k))
            return fail(FailureKind::AccessDenied, QStringLiteral("accès refusé"));
        keys[k][name.toLower()] = value;
        return {};
    }
    Outcome deleteValue(const QString &key, const QString &name) override
    {
        const QString k = norm(key);
        fault(k);
        if (unwritable.contains(k))
            return fail(FailureKind::AccessDenied, QStringLiteral("accès refusé"));
        keys[k].remove(name.toLower());
        return {};
    }
    Outcome flush() override
    {
        if (flushThrows)
            throw 1;
        return {};
    }

private:
    void fault(const QString &k) const
    {
        if (throwing.contains(k))
            throw std::runtime_error("registre en panne");
    }
};
