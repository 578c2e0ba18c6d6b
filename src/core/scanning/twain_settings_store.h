#pragma once

#include "core/common/result.h"
#include "core/scanning/twain_types.h"

#include <QString>

// The scanning settings kept in the registry under "Software\KYP\kydwtwain": the source chosen
// in the last run (NumScanner, LibScanner) and, under a subkey named after each source's display
// name, the last settings used with it beside its "NoCancelUser" value.
class TwainSettingsStore
{
public:
    explicit TwainSettingsStore(QString baseKey = QStringLiteral("Software\\KYP\\kydwtwain"));

    const QString &baseKey() const { return m_baseKey; }
    QString sourceKey(const QString &displayName) const;

    // The source chosen in the last run; false (and -1, empty) when none was ever written.
    bool readChosenSource(int &index, QString &name) const;
    void writeChosenSource(int index, const QString &name) const;

    // The stored settings of a source, each missing or unreadable value taken from `defaults`.
    ScanSettings load(const QString &displayName, const ScanSettings &defaults) const;
    // The registry's failure when it refuses the values; the values after the refused one are
    // not written.
    Outcome save(const QString &displayName, const ScanSettings &settings) const;

private:
    QString m_baseKey;
};
