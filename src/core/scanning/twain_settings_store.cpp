/*
 * Translates scan settings to and from registry values, with one subkey per source and the last
 * chosen source directly under the base key. Reading is tolerant: each value is checked separately
 * and a bad one leaves its default in place. Writing is strict and stops at the first value
 * refused. Optional numbers are stored as text, because an empty text can then stand for "not
 * set".
 */
#include "core/scanning/twain_settings_store.h"

#include "core/settings/registry.h"

namespace {

QString numberText(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'g', 10) : QString();
}

std::optional<double> numberFrom(const QString &text, const std::optional<double> &fallback)
{
    // An empty text is what numberText() writes for an unset value, so an unset brightness comes
    // back as whatever the caller's defaults hold.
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
    // Both outputs are reset before the key is tested, so they are well defined when the method
    // returns false.
    index = -1;
    name.clear();
    if (RegKeyExists(m_baseKey) != xxresOK)
        return false;
    RegReadInteger(m_baseKey, QStringLiteral("NumScanner"), index, -1);
    RegReadString(m_baseKey, QStringLiteral("LibScanner"), name, QString());
    return true;
}

void TwainSettingsStore::writeChosenSource(int index, const QString &name) const
{
    RegWriteInteger(m_baseKey, QStringLiteral("NumScanner"), index);
    RegWriteString(m_baseKey, QStringLiteral("LibScanner"), name);
}

ScanSettings TwainSettingsStore::load(const QString &displayName, const ScanSettings &defaults) const
{
    ScanSettings s = defaults;
    const QString key = sourceKey(displayName);
    int v = 0;
    // The range test must come before the cast: ScanColorMode has only the values 0 to 2, and a
    // stored 7 would otherwise become an enum value that matches no case.
    if (RegReadInteger(key, QStringLiteral("ScanMode"), v, int(defaults.colorMode)) == xxresOK && v >= 0 && v <= 2)
        s.colorMode = ScanColorMode(v);
    if (RegReadInteger(key, QStringLiteral("ScanResolution"), v, qRound(defaults.resolution)) == xxresOK && v > 0)
        s.resolution = v;
    if (RegReadInteger(key, QStringLiteral("ScanSource"), v, int(defaults.paperSource)) == xxresOK && v >= 0 && v <= 2)
        s.paperSource = ScanPaperSource(v);
    QString text;
    if (RegReadString(key, QStringLiteral("ScanArea"), text, QString()) == xxresOK && !text.isEmpty()) {
        const QStringList parts = text.split(QLatin1Char(';'));
        bool ok = parts.size() == 4;
        double n[4] = {};
        // Parsing stops at the first part that is not a number, since ok is also the loop
        // condition; a later valid part therefore cannot hide an earlier failure.
        for (int i = 0; ok && i < 4; ++i)
            n[i] = parts[i].toDouble(&ok);
        // The four numbers are left, top, right and bottom, not a width and height.
        // "10;20;110;220" gives an area 100 wide and 200 high, while "10;20;5;220" is dropped
        // because its right edge lies before its left.
        if (ok && n[2] > n[0] && n[3] > n[1])
            s.areaMm = QRectF(QPointF(n[0], n[1]), QPointF(n[2], n[3]));
    }
    if (RegReadString(key, QStringLiteral("ScanBrightness"), text, QString()) == xxresOK)
        s.brightness = numberFrom(text, defaults.brightness);
    if (RegReadString(key, QStringLiteral("ScanContrast"), text, QString()) == xxresOK)
        s.contrast = numberFrom(text, defaults.contrast);
    return s;
}

bool TwainSettingsStore::save(const QString &displayName, const ScanSettings &settings, QString &error) const
{
    const QString key = sourceKey(displayName);
    // An empty area is written as an empty text, which load() skips, so the area of the defaults
    // applies next time.
    const QString area = settings.areaMm.isEmpty() ? QString()
                                                   : QStringLiteral("%1;%2;%3;%4")
                                                         .arg(settings.areaMm.left())
                                                         .arg(settings.areaMm.top())
                                                         .arg(settings.areaMm.right())
                                                         .arg(settings.areaMm.bottom());
    // The && chain stops at the first failed write. Values before it stay written and those after
    // it keep their old content, so a false result can leave a mix of old and new settings.
    return RegWriteInteger(key, QStringLiteral("ScanMode"), int(settings.colorMode), &error) == xxresOK
        && RegWriteInteger(key, QStringLiteral("ScanResolution"), qRound(settings.resolution), &error) == xxresOK
        && RegWriteInteger(key, QStringLiteral("ScanSource"), int(settings.paperSource), &error) == xxresOK
        && RegWriteString(key, QStringLiteral("ScanArea"), area, &error) == xxresOK
        && RegWriteString(key, QStringLiteral("ScanBrightness"), numberText(settings.brightness), &error) == xxresOK
        && RegWriteString(key, QStringLiteral("ScanContrast"), numberText(settings.contrast), &error) == xxresOK;
}
