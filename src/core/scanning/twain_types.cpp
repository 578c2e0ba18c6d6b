/*
 * Derives texts and choices from the plain scanning types: the names a source list shows, the
 * resolution a device can take, the French labels. The functions work from their arguments and
 * share no changing state. distinctSourceNames() takes the whole list because a name is ambiguous
 * only beside the others.
 */
#include "core/scanning/twain_types.h"

#include <algorithm>
#include <cmath>

QString TwainIdentity::displayName() const
{
    return manufacturer.trimmed() + QLatin1Char(' ') + productName.trimmed();
}

bool TwainIdentity::isNetwork() const
{
    const QString vendor = manufacturer.trimmed();
    // The comparison is case-sensitive: "escl" would not count as a network source.
    return vendor == QLatin1String("eSCL") || vendor == QLatin1String("WSD");
}

QString TwainIdentity::networkAddress() const
{
    if (!isNetwork())
        return QString();
    // The network backend gives its devices the family "ip=ADDRESS".
    const QString family = productFamily.trimmed();
    return family.startsWith(QLatin1String("ip=")) ? family.mid(3) : QString();
}

QStringList distinctSourceNames(const QList<TwainIdentity> &sources)
{
    QStringList names;
    for (const TwainIdentity &id : sources) {
        if (!id.isNetwork()) {
            names << id.displayName();
            continue;
        }
        // The backend's vendor of a network device is its protocol, and its model the name the
        // device has on the network (which holds its make and model): say so, and where it is.
        const QString address = id.networkAddress();
        names << (address.isEmpty()
                ? QStringLiteral("%1 (scanneur réseau %2)").arg(id.productName.trimmed(), id.manufacturer.trimmed())
                : QStringLiteral("%1 (scanneur réseau %2, %3)")
                      .arg(id.productName.trimmed(), id.manufacturer.trimmed(), address));
    }
    // Duplicates are counted in `names` while the suffixes go into a copy; otherwise the first of
    // two equal names, once suffixed, would make the second look unique.
    QStringList distinct = names;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.count(names[i]) > 1 && !sources[i].deviceName.isEmpty())
            distinct[i] = QStringLiteral("%1 (%2)").arg(names[i], sources[i].deviceName);
    return distinct;
}

double ScanDeviceOptions::nearestResolution(double dpi) const
{
    if (!resolutions.isEmpty()) {
        double best = resolutions.first();
        // The strict comparison keeps the earlier value on a tie: with 200 and 400 offered, 300
        // gives 200.
        for (double r : resolutions)
            if (std::abs(r - dpi) < std::abs(best - dpi))
                best = r;
        return best;
    }
    // A maximum of 0 means that no range is known, and `dpi` is returned unchanged. With a range
    // of 75 to 600, 1200 gives 600.
    if (resolutionMax > 0)
        return std::clamp(dpi, resolutionMin, resolutionMax);
    return dpi;
}

QString colorModeLabel(ScanColorMode mode)
{
    // Without a default label, the compiler can warn when a mode is added and has no case here.
    switch (mode) {
    case ScanColorMode::Color:
        return QStringLiteral("Couleur");
    case ScanColorMode::Gray:
        return QStringLiteral("Niveaux de gris");
    case ScanColorMode::BlackWhite:
        break;
    }
    return QStringLiteral("Noir et blanc");
}

QString paperSourceLabel(ScanPaperSource source)
{
    switch (source) {
    case ScanPaperSource::Flatbed:
        return QStringLiteral("Vitre");
    case ScanPaperSource::Feeder:
        return QStringLiteral("Chargeur");
    case ScanPaperSource::Duplex:
        break;
    }
    return QStringLiteral("Chargeur recto verso");
}

const QList<ScanPageSize> &standardPageSizes()
{
    static const QList<ScanPageSize> sizes = {
        { QStringLiteral("A4"), 210.0, 297.0 },
        { QStringLiteral("A5"), 148.0, 210.0 },
        { QStringLiteral("Lettre US"), 215.9, 279.4 },
        { QStringLiteral("Légal US"), 215.9, 355.6 },
    };
    return sizes;
}
