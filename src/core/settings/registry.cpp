/*
 * Reads and writes typed settings through a replaceable storage backend, one for each root key.
 * The selected root and both backends live in one process-wide state, and RegBackend() creates the
 * default backend when a root is first used. Reads go through readValue(), which settles missing
 * and unreadable keys before a converter checks the stored type. Storage calls run inside
 * guarded(), so that an exception reaches the caller as a failure result.
 */
#include "core/settings/registry.h"

#include <QSettings>
#include <QStandardPaths>

#include <array>
#include <exception>

namespace {

// The array is indexed by the RegistryRootKey value, 0 for the current user and 1 for the local
// machine; another root would need a larger array.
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
    // The list starts with the user's own configuration folder, so a system folder is present only
    // when there is more than one entry; otherwise the fixed path is used.
    const QString dir = dirs.size() > 1 ? dirs.last() : QStringLiteral("/etc/xdg");
    return SettingsRegistryBackend::iniFile(dir + QStringLiteral("/KYP/registry.ini"));
#endif
}

QString typeError(const QString &key, const QString &name)
{
    return QStringLiteral("Type de donnée incorrect pour la valeur \"%1\" de la clé \"%2\"").arg(name, key);
}

QString unreadableError(const QString &key)
{
    return QStringLiteral("La clé \"%1\" ne peut être ouverte en lecture").arg(key);
}

// Runs `step` on the storage; what it throws becomes a failure of kind Internal.
template <typename Step> auto guarded(Step step) -> decltype(step())
{
    try {
        return step();
    } catch (const std::exception &e) {
        // The failure converts to whatever result type the step returns, so the same wrapper
        // serves reads, writes and flushes.
        return fail(FailureKind::Internal, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return fail(FailureKind::Internal, QStringLiteral("Erreur inconnue du registre"));
    }
}

// Reads one value: the default when the key or the value is missing, otherwise what `convert`
// makes of the stored value (nothing when it is of the wrong type).
template <typename T, typename Convert>
Result<T> readValue(const QString &key, const QString &name, const T &defaultValue, Convert convert)
{
    return guarded([&]() -> Result<T> {
        // The backend is fetched inside the guarded step, so an exception thrown while creating it
        // is caught as well.
        RegistryBackend &b = RegBackend();
        switch (b.keyState(key)) {
        case RegistryKeyState::Missing:
            return defaultValue;
        case RegistryKeyState::Unreadable:
            return fail(FailureKind::AccessDenied, unreadableError(key));
        case RegistryKeyState::Readable:
            break;
        }
        const std::optional<QVariant> stored = b.readValue(key, name);
        // Only an absent value gives the default. One that is present but does not convert is
        // reported as Damaged below, so that the caller can tell the two apart.
        if (!stored)
            return defaultValue;
        std::optional<T> value = convert(*stored);
        if (!value)
            return fail(FailureKind::Damaged, typeError(key, name));
        return std::move(*value);
    });
}

Outcome writeValue(const QString &key, const QString &name, const QVariant &value)
{
    return guarded([&] { return RegBackend().writeValue(key, name, value); });
}

// Integers are read strictly: a stored text that is not a whole 32-bit number is a type error.
std::optional<int> toInt(const QVariant &v)
{
    bool ok = false;
    int i = 0;
    // Handled apart because the text of a boolean is "true" or "false", which the number parsing
    // below would reject.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    // Other types go through their text, read in base 10: " 12 " gives 12, while "1.5", "0x1F", an
    // empty text and "4294967296" give nothing.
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
    // The choice holds for the whole process and for every later call, so code that switches root
    // for a few calls has to restore the previous one, which RegRootKey() returns.
    registry().root = root;
}

RegistryRootKey RegRootKey()
{
    return registry().root;
}

void RegSetBackend(RegistryRootKey root, std::unique_ptr<RegistryBackend> backend)
{
    // The previous backend of that root is destroyed here, which ends any reference RegBackend()
    // returned for it. The selected root does not change.
    registry().backends[root] = std::move(backend);
}

RegistryBackend &RegBackend()
{
    RegistryState &reg = registry();
    // Taken by reference so that the backend made below stays in the array and serves the
    // following calls.
    auto &b = reg.backends[reg.root];
    if (!b)
        b = defaultBackend(reg.root);
    return *b;
}

Result<bool> RegReadBool(const QString &key, const QString &name, bool defaultValue)
{
    return readValue(key, name, defaultValue, [](const QVariant &v) -> std::optional<bool> {
        // The words are tried before the numbers, in any letter case: " TRUE " gives true, 0 gives
        // false, 2 gives true, and "yes" is a type error.
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        const std::optional<int> i = toInt(v);
        if (!i)
            return std::nullopt;
        return *i != 0;
    });
}

Result<int> RegReadInteger(const QString &key, const QString &name, int defaultValue)
{
    return readValue(key, name, defaultValue, toInt);
}

Result<QString> RegReadString(const QString &key, const QString &name, const QString &defaultValue)
{
    return readValue(key, name, defaultValue, [](const QVariant &v) -> std::optional<QString> {
        // Lists have to be caught before the general conversion, because toString() returns text
        // only for a list of exactly one item. The items "Paris" and "France" become "Paris,
        // France".
        if (v.typeId() == QMetaType::QStringList) {
            // QSettings reads a text holding "," back as a list when it was not quoted.
            return v.toStringList().join(QLatin1String(", "));
        }
        if (!v.canConvert<QString>())
            return std::nullopt;
        return v.toString();
    });
}

Outcome RegWriteBool(const QString &key, const QString &name, bool value)
{
    // Stored as an integer rather than a boolean variant, so that RegReadInteger() can read it
    // too.
    return writeValue(key, name, QVariant(value ? 1 : 0));
}

Outcome RegWriteInteger(const QString &key, const QString &name, int value)
{
    return writeValue(key, name, QVariant(value));
}

Outcome RegWriteString(const QString &key, const QString &name, const QString &value)
{
    return writeValue(key, name, QVariant(value));
}

Result<bool> RegKeyExists(const QString &key)
{
    return guarded([&]() -> Result<bool> {
        // An unreadable key is a failure and not false, since false would tell the caller that the
        // key does not exist.
        switch (RegBackend().keyState(key)) {
        case RegistryKeyState::Readable:
            return true;
        case RegistryKeyState::Unreadable:
            return fail(FailureKind::AccessDenied, unreadableError(key));
        case RegistryKeyState::Missing:
            break;
        }
        return false;
    });
}

Outcome RegDeleteValue(const QString &key, const QString &name)
{
    return guarded([&] { return RegBackend().deleteValue(key, name); });
}

Outcome RegFlush()
{
    return guarded([] { return RegBackend().flush(); });
}

QString RegJoinKey(const QString &key, const QString &subKey)
{
    QString k = key;
    // Every trailing backslash goes, and every leading one of the sub-key below, so that exactly
    // one is put between the two parts.
    while (k.endsWith(QLatin1Char('\\')))
        k.chop(1);
    QString s = subKey;
    while (s.startsWith(QLatin1Char('\\')))
        s.remove(0, 1);
    // With no key left, the sub-key is returned without a leading backslash; with no sub-key, the
    // key is returned ending in a single one. Two empty parts give an empty text.
    if (k.isEmpty())
        return s;
    if (s.isEmpty())
        return k + QLatin1Char('\\');
    return k + QLatin1Char('\\') + s;
}
