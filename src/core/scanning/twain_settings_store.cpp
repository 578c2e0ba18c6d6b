/*
 * Turns scan settings into registry values and back, with one subkey per source under the base
 * key. load() starts from the caller's defaults and replaces a field when its stored value can be
 * read and passes its check, so one bad value does not spoil the others. save() writes the formats
 * that load() parses.
 */
#include "core/scanning/twain_settings_store.h"

#include "core/settings/registry.h"

namespace {

// An unset value becomes an empty text, which numberFrom() reads back as the caller's fallback.
// Ten significant digits are kept.
QString numberText(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'g', 10) : QString();
}

std::optional<double> numberFrom(const QString &text, const std::optional<double> &fallback)
{
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? std::optional<double>(v) : fallback;
}

} // namespace

TwainSettingsStore::TwainSettingsStore(QString baseKey)
    : m_baseKey(std::move(baseKey))
{
}

QString TwainSettingsStore::sourceKey(const QString &displayName) const
{
    return RegJoinKey(m_baseKey, displayName);
}

bool TwainSettingsStore::readChosenSource(int &index, QString &name) const
{
    index = -1;
    name.clear();
    // A missing key and a failed check both count as no choice. Once the key exists the answer is
    // true even if neither value can be read, which leaves -1 and an empty name.
    const Result<bool> exists = RegKeyExists(m_baseKey);
    if (!exists.ok() || !exists.value())
        return false;
    if (const Result<int> stored = RegReadInteger(m_baseKey, QStringLiteral("NumScanner"), -1); stored.ok())
        index = stored.value();
    if (const Result<QString> stored = RegReadString(m_baseKey, QStringLiteral("LibScanner"), QString()); stored.ok())
        name = stored.value();
    return true;
}

void TwainSettingsStore::writeChosenSource(int index, const QString &name) const
{
    // A refused write only loses the memory of the choice.
    (void)RegWriteInteger(m_baseKey, QStringLiteral("NumScanner"), index);
    (void)RegWriteString(m_baseKey, QStringLiteral("LibScanner"), name);
}

ScanSettings TwainSettingsStore::load(const QString &displayName, const ScanSettings &defaults) const
{
    ScanSettings s = defaults;
    const QString key = sourceKey(displayName);
    // The bounds are those of ScanColorMode and are checked before the cast: a stored 3 keeps the
    // default. Adding a mode means raising the upper bound.
    if (const Result<int> v = RegReadInteger(key, QStringLiteral("ScanMode"), int(defaults.colorMode));
        v.ok() && *v >= 0 && *v <= 2)
        s.colorMode = ScanColorMode(*v);
    if (const Result<int> v = RegReadInteger(key, QStringLiteral("ScanResolution"), qRound(defaults.resolution));
        v.ok() && *v > 0)
        s.resolution = *v;
    if (const Result<int> v = RegReadInteger(key, QStringLiteral("ScanSource"), int(defaults.paperSource));
        v.ok() && *v >= 0 && *v <= 2)
        s.paperSource = ScanPaperSource(*v);
    if (const Result<QString> text = RegReadString(key, QStringLiteral("ScanArea"), QString());
        text.ok() && !text->isEmpty()) {
        // The four parts are left, top, right and bottom in millimetres: "0;0;210;297" is an A4
        // sheet. A wrong number of parts, a part that is not a number, or a right or bottom edge
        // not beyond its opposite keeps the default area.
        const QStringList parts = text->split(QLatin1Char(';'));
        bool ok = parts.size() == 4;
        double n[4] = {};
        for (int i = 0; ok && i < 4; ++i)
            n[i] = parts[i].toDouble(&ok);
        if (ok && n[2] > n[0] && n[3] > n[1])
            s.areaMm = QRectF(QPointF(n[0], n[1]), QPointF(n[2], n[3]));
    }
    if (const Result<QString> text = RegReadString(key, QStringLiteral("ScanBrightness"), QString()); text.ok())
        s.brightness = numberFrom(*text, defaults.brightness);
    if (const Result<QString> text = RegReadString(key, QStringLiteral("ScanContrast"), QString()); text.ok())
        s.contrast = numberFrom(*text, defaults.contrast);
    return s;
}

Outcome TwainSettingsStore::save(const QString &displayName, const ScanSettings &settings) const
{
    const QString key = sourceKey(displayName);
    const QString area = settings.areaMm.isEmpty() ? QString()
                                                   : QStringLiteral("%1;%2;%3;%4")
                                                         .arg(settings.areaMm.left())
                                                         .arg(settings.areaMm.top())
                                                         .arg(settings.areaMm.right())
                                                         .arg(settings.areaMm.bottom());
    // Each write runs only when the ones before it were done.
    if (Outcome w = RegWriteInteger(key, QStringLiteral("ScanMode"), int(settings.colorMode)); !w)
        return w;
    // Stored as whole dpi: 299.6 becomes 300.
    if (Outcome w = RegWriteInteger(key, QStringLiteral("ScanResolution"), qRound(settings.resolution)); !w)
        return w;
    if (Outcome w = RegWriteInteger(key, QStringLiteral("ScanSource"), int(settings.paperSource)); !w)
        return w;
    if (Outcome w = RegWriteString(key, QStringLiteral("ScanArea"), area); !w)
        return w;
    if (Outcome w = RegWriteString(key, QStringLiteral("ScanBrightness"), numberText(settings.brightness)); !w)
        return w;
    return RegWriteString(key, QStringLiteral("ScanContrast"), numberText(settings.contrast));
}
