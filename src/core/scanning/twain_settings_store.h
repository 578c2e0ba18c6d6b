#pragma once

#include "core/scanning/twain_types.h"

#include <QString>

// The last settings used with each source, under "Software\KYP\kydwtwain\" + the source's
// display name, beside its "NoCancelUser" value.
namespace TwainSettingsStore {

QString sourceKey(const QString &displayName);

// The stored settings of a source, each missing or unreadable value taken from `defaults`.
ScanSettings load(const QString &displayName, const ScanSettings &defaults);
// False with `error` when the registry refuses the values.
bool save(const QString &displayName, const ScanSettings &settings, QString &error);

} // namespace TwainSettingsStore
