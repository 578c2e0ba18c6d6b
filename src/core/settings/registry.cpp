#include "core/settings/registry.h"

#include <QSettings>
#include <QStandardPaths>

#include <array>
#include <exception>

namespace {

struct RegistryState {
    RegistryRootKey root = xxrkCurrentUser;
    std::array<std::unique_ptr<RegistryBackend>, 2> backends;
};

RegistryState &registry()
{
    static RegistryState reg;
    return reg;
}

std::unique_ptr<RegistryBackend> defaultBackend(RegistryRootKey root)
{
#ifdef Q_OS_WIN
    const QString path
        = root == xxrkCurrentUser ? QStringLiteral("HKEY_CURRENT_USER") : QStringLiteral("HKEY_LOCAL_MACHINE");
    return std::make_unique<SettingsRegistryBackend>(std::make_unique<QSettings>(path, QSettings::NativeFormat));
#else
    if (root == xxrkCurrentUser)
        return SettingsRegistryBackend::currentUserIni();
    // The machine-wide root: the first system configuration folder of the XDG list.
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    const QString dir = dirs.size() > 1 ? dirs.last() : QStringLiteral("/etc/xdg");
    return SettingsRegistryBackend::iniFile(dir + QStringLiteral("/KYP/registry.ini"));
#endif
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString typeError(const QString &key, const QString &name)
{
    return QStringLiteral("Type de donnée incorrect pour la valeur \"%1\" de la clé \"%2\"").arg(name, key);
}

QString unreadableError(const QString &key)
{
    return QStringLiteral("La clé \"%1\" ne peut être ouverte en lecture").arg(key);
}

// Reads one value: xxresOK with `out` set (or not, when missing), xxresKO for an unreadable key.
template <typename Convert>
TxxResult readValue(const QString &key, const QString &name, QString *error, Convert convert)
{
    try {
        RegistryBackend &b = RegBackend();
        switch (b.keyState(key)) {
        case RegistryKeyState::Missing:
            return convert(std::nullopt) ? xxresOK : xxresERROR;
        case RegistryKeyState::Unreadable:
            setError(error, unreadableError(key));
            return xxresKO;
        case RegistryKeyState::Readable:
            break;
        }
        if (!convert(b.readValue(key, name))) {
            setError(error, typeError(key, name));
            return xxresERROR;
        }
        return xxresOK;
    } catch (const std::exception &e) {
        setError(error, QString::fromLocal8Bit(e.what()));
        return xxresERROR;
    } catch (...) {
        setError(error, QStringLiteral("Erreur inconnue du registre"));
        return xxresERROR;
    }
}

TxxResult writeValue(const QString &key, const QString &name, const QVariant &value, QString *error)
{
    try {
        QString why;
        if (RegBackend().writeValue(key, name, value, why))
            return xxresOK;
        setError(error, why);
        return xxresKO;
    } catch (const std::exception &e) {
        setError(error, QString::fromLocal8Bit(e.what()));
        return xxresERROR;
    } catch (...) {
        setError(error, QStringLiteral("Erreur inconnue du registre"));
        return xxresERROR;
    }
}

// Integers are read strictly: a stored text that is not a whole 32-bit number is a type error.
std::optional<int> toInt(const QVariant &v)
{
    bool ok = false;
    int i = 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::LongLong)
        i = v.toInt(&ok);
    else
        i = v.toString().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return i;
}

} // namespace

void RegSetRootKey(RegistryRootKey root)
{
    registry().root = root;
}

RegistryRootKey RegRootKey()
{
    return registry().root;
}

void RegSetBackend(RegistryRootKey root, std::unique_ptr<RegistryBackend> backend)
{
    registry().backends[root] = std::move(backend);
}

RegistryBackend &RegBackend()
{
    RegistryState &reg = registry();
    auto &b = reg.backends[reg.root];
    if (!b)
        b = defaultBackend(reg.root);
    return *b;
}

TxxResult RegReadBool(const QString &key, const QString &name, bool &value, bool defaultValue, QString *error)
{
    return readValue(key, name, error, [&](const std::optional<QVariant> &v) {
        if (!v) {
            value = defaultValue;
            return true;
        }
        const QString text = v->toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            value = true;
            return true;
        }
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            value = false;
            return true;
        }
        const std::optional<int> i = toInt(*v);
        if (!i)
            return false;
        value = *i != 0;
        return true;
    });
}

TxxResult RegReadInteger(const QString &key, const QString &name, int &value, int defaultValue, QString *error)
{
    return readValue(key, name, error, [&](const std::optional<QVariant> &v) {
        if (!v) {
            value = defaultValue;
            return true;
        }
        const std::optional<int> i = toInt(*v);
        if (!i)
            return false;
        value = *i;
        return true;
    });
}

TxxResult RegReadString(
    const QString &key, const QString &name, QString &value, const QString &defaultValue, QString *error)
{
    return readValue(key, name, error, [&](const std::optional<QVariant> &v) {
        if (!v) {
            value = defaultValue;
            return true;
        }
        if (v->typeId() == QMetaType::QStringList) {
            // QSettings reads a text holding "," back as a list when it was not quoted.
            value = v->toStringList().join(QLatin1String(", "));
            return true;
        }
        if (!v->canConvert<QString>())
            return false;
        value = v->toString();
        return true;
    });
}

TxxResult RegWriteBool(const QString &key, const QString &name, bool value, QString *error)
{
    return writeValue(key, name, QVariant(value ? 1 : 0), error);
}

TxxResult RegWriteInteger(const QString &key, const QString &name, int value, QString *error)
{
    return writeValue(key, name, QVariant(value), error);
}

TxxResult RegWriteString(const QString &key, const QString &name, const QString &value, QString *error)
{
    return writeValue(key, name, QVariant(value), error);
}

TxxResult RegKeyExists(const QString &key, QString *error)
{
    try {
        switch (RegBackend().keyState(key)) {
        case RegistryKeyState::Readable:
            return xxresOK;
        case RegistryKeyState::Unreadable:
            setError(error, unreadableError(key));
            return xxresKO;
        case RegistryKeyState::Missing:
            return xxresKO;
        }
        return xxresKO;
    } catch (const std::exception &e) {
        setError(error, QString::fromLocal8Bit(e.what()));
        return xxresERROR;
    }
}

TxxResult RegDeleteValue(const QString &key, const QString &name, QString *error)
{
    try {
        QString why;
        if (RegBackend().deleteValue(key, name, why))
            return xxresOK;
        setError(error, why);
        return xxresKO;
    } catch (const std::exception &e) {
        setError(error, QString::fromLocal8Bit(e.what()));
        return xxresERROR;
    }
}

TxxResult RegFlush(QString *error)
{
    try {
        QString why;
        if (RegBackend().flush(why))
            return xxresOK;
        setError(error, why);
        return xxresKO;
    } catch (const std::exception &e) {
        setError(error, QString::fromLocal8Bit(e.what()));
        return xxresERROR;
    }
}

QString RegJoinKey(const QString &key, const QString &subKey)
{
    QString k = key;
    while (k.endsWith(QLatin1Char('\\')))
        k.chop(1);
    QString s = subKey;
    while (s.startsWith(QLatin1Char('\\')))
        s.remove(0, 1);
    if (k.isEmpty())
        return s;
    if (s.isEmpty())
        return k + QLatin1Char('\\');
    return k + QLatin1Char('\\') + s;
}
