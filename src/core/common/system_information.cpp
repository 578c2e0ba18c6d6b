/*
 * Builds the French lines that describe the user, processor, memory, system, display and uptime.
 * SystemInformationLines reads small kernel text files under /proc and /sys through readFile,
 * takes values out of them with procValue and memKb, and ends each group with closeGroup. A file
 * that cannot be read counts as an empty text, which turns into 0 for a number and into "(n.c.)"
 * for a text passed through orUnknown, so such a file does not cut the report short.
 */
#include "core/common/system_information.h"

#include "core/common/user_account.h"

#include "core/common/app_environment.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QThread>

#include <cmath>

namespace {

const QString kUnknown = QStringLiteral("(n.c.)");

QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Files under /proc report a size of 0, so the text is read until its end and not by its size.
    return QString::fromUtf8(file.readAll());
}

// "key : value" lines of /proc files.
QString procValue(const QString &text, const QString &key)
{
    // The multiline option lets ^ and $ match at each line, and the first match wins: in
    // /proc/cpuinfo that is the first processor listed. Escaping makes the key match literally.
    const QRegularExpression line(
        QStringLiteral("^%1\\s*:\\s*(.*)$").arg(QRegularExpression::escape(key)), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(text);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// kB value of /proc/meminfo.
qint64 memKb(const QString &meminfo, const QString &key)
{
    // "MemTotal:       16314520 kB" gives 16314520; a missing key gives 0.
    return procValue(meminfo, key).section(QLatin1Char(' '), 0, 0).toLongLong();
}

int mbUp(qint64 kb)
{
    // Rounds up to the next megabyte: 1024 kB gives 1, 1025 kB gives 2.
    return int((kb + 1023) / 1024);
}

int percentUp(qint64 used, qint64 total)
{
    // Rounds up, so 1 of 3 gives 34. A total of 0, as when the file could not be read, gives 0 and
    // avoids the division.
    return total > 0 ? int(std::ceil(100.0 * double(used) / double(total))) : 0;
}

QString orUnknown(const QString &text)
{
    return text.trimmed().isEmpty() ? kUnknown : text.trimmed();
}

QString userName()
{
    return CurrentUserName();
}

QString ownerName()
{
    return CurrentUserFullName();
}

QString ipAddress()
{
    // An address supplied by the application's environment comes first; otherwise the first IPv4
    // address that is not a loopback one is taken.
    if (const AppEnvironment *general = appEnvironment(); general && !general->LocalIPAddress().isEmpty())
        return general->LocalIPAddress();
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    }
    return QString();
}

QString domainName()
{
    // Keeps what follows the first dot: "pc.example.org" gives "example.org". A name without a dot
    // gives an empty text and leads to the system call below.
    QString domain = QSysInfo::machineHostName().section(QLatin1Char('.'), 1);
    if (domain.isEmpty()) {
        char buffer[256] = {};
        // One byte is held back so that the zeroed buffer stays terminated. Linux answers "(none)"
        // when no domain is set, which counts as no domain.
        if (::getdomainname(buffer, sizeof buffer - 1) == 0 && QByteArray(buffer) != "(none)")
            domain = QString::fromLocal8Bit(buffer);
    }
    return domain;
}

// Cache size in KB of the given level, from the first processor's cache folders.
int cacheKb(int level)
{
    const QDir dir(QStringLiteral("/sys/devices/system/cpu/cpu0/cache"));
    for (const QString &index : dir.entryList({ QStringLiteral("index*") }, QDir::Dirs)) {
        const QString base = dir.filePath(index) + QLatin1Char('/');
        // Each index folder describes one cache. An unreadable level reads as 0, which matches
        // neither level 2 nor level 3.
        if (readFile(base + QStringLiteral("level")).trimmed().toInt() != level)
            continue;
        const QString size = readFile(base + QStringLiteral("size")).trimmed();
        // Both units come back in KB: "512K" gives 512 and "32M" gives 32768.
        if (size.endsWith(QLatin1Char('K')))
            return size.chopped(1).toInt();
        if (size.endsWith(QLatin1Char('M')))
            return size.chopped(1).toInt() * 1024;
    }
    return 0;
}

int processorMhz(const QString &cpuinfo)
{
    const int max = readFile(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")).trimmed().toInt();
    // The kernel states this frequency in kHz, so 3600000 gives 3600 MHz. Without it, the "cpu
    // MHz" line of /proc/cpuinfo is used, which may be the momentary speed.
    if (max > 0)
        return max / 1000;
    return int(std::lround(procValue(cpuinfo, QStringLiteral("cpu MHz")).toDouble()));
}

// "Sur secteur", or "Sur batterie (n % restant)" when a battery is discharging.
QString powerLine()
{
    const QDir dir(QStringLiteral("/sys/class/power_supply"));
    for (const QString &supply : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString base = dir.filePath(supply) + QLatin1Char('/');
        if (readFile(base + QStringLiteral("type")).trimmed() != QLatin1String("Battery"))
            continue;
        // A battery that is charging or full does not count, and the search goes on to the next
        // supply; the first one discharging decides the line.
        if (readFile(base + QStringLiteral("status")).trimmed() == QLatin1String("Discharging"))
            return QStringLiteral("• Sur batterie (%1 % restant)")
                .arg(readFile(base + QStringLiteral("capacity")).trimmed().toInt());
    }
    return QStringLiteral("• Sur secteur");
}

void closeGroup(QStringList &lines)
{
    lines << QString(93, QLatin1Char('-')) << QString();
}

} // namespace

QString FormatUptime(qint64 seconds)
{
    // Division and remainder go from left to right: 3725 seconds give 3725 / 3600 % 24 = 1 hour,
    // 3725 / 60 % 60 = 2 minutes and 5 seconds, hence "1h 2m 5s".
    const qint64 d = seconds / 86400, h = seconds / 3600 % 24, m = seconds / 60 % 60, s = seconds % 60;
    QString text;
    if (d)
        text += QString::number(d) + QStringLiteral("j");
    if (h)
        text += QString::number(h) + QStringLiteral("h ");
    if (m)
        text += QString::number(m) + QStringLiteral("m ");
    // Zero parts are left out, but 0 seconds in all still gives "0s".
    if (s || text.isEmpty())
        text += QString::number(s) + QStringLiteral("s");
    // Removes the blank left when the last part is hours or minutes: 3600 gives "1h".
    return text.trimmed();
}

QStringList SystemInformationLines()
{
    QStringList lines;
    const QString bullet = QStringLiteral("• ");

    lines << QStringLiteral("Identification :");
    lines << bullet + QStringLiteral("Utilisateur : %1").arg(orUnknown(userName()));
    lines << bullet + QStringLiteral("Nom du PC : %1").arg(orUnknown(QSysInfo::machineHostName()));
    lines << bullet
            + QStringLiteral("Réseau : %1 / %2 / %3").arg(kUnknown, orUnknown(domainName()), orUnknown(ipAddress()));
    lines << bullet + QStringLiteral("Propriétaire : %1").arg(orUnknown(ownerName()));
    lines << bullet + QStringLiteral("Société : %1").arg(kUnknown);
    closeGroup(lines);

    const QString cpuinfo = readFile(QStringLiteral("/proc/cpuinfo"));
    lines << QStringLiteral("Processeur :");
    lines << bullet + orUnknown(procValue(cpuinfo, QStringLiteral("model name")));
    lines << bullet + QStringLiteral("%1 proc. à %2 MHz").arg(QThread::idealThreadCount()).arg(processorMhz(cpuinfo));
    lines << bullet + QStringLiteral("%1 ko cache L2").arg(cacheKb(2));
    lines << bullet + QStringLiteral("%1 ko cache L3").arg(cacheKb(3));
    closeGroup(lines);

    const QString meminfo = readFile(QStringLiteral("/proc/meminfo"));
    const qint64 total = memKb(meminfo, QStringLiteral("MemTotal"));
    // MemAvailable includes memory the kernel can take back from its caches, so those do not count
    // as used.
    const qint64 used = total - memKb(meminfo, QStringLiteral("MemAvailable"));
    const qint64 swapTotal = memKb(meminfo, QStringLiteral("SwapTotal"));
    const qint64 swapUsed = swapTotal - memKb(meminfo, QStringLiteral("SwapFree"));
    const qint64 commitLimit = memKb(meminfo, QStringLiteral("CommitLimit"));
    const qint64 committed = memKb(meminfo, QStringLiteral("Committed_AS"));
    // The first line of /proc/swaps is a heading and is not counted; an unreadable file would give
    // -1, which is raised to 0.
    const int swapAreas = std::max(
        0, int(readFile(QStringLiteral("/proc/swaps")).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) - 1);
    lines << QStringLiteral("Mémoire :");
    lines << bullet
            + QStringLiteral("%1 Mo mémoire physique (%2 % utilisée)").arg(mbUp(total)).arg(percentUp(used, total));
    lines << bullet
            + QStringLiteral("%1 Mo mémoire virtuelle (%2 % utilisée)")
                  .arg(mbUp(total + swapTotal))
                  .arg(percentUp(used + swapUsed, total + swapTotal));
    // The kernel may promise more memory than its limit, so this percentage can exceed 100.
    lines << bullet
            + QStringLiteral("%1 Mo mémoire paginée (%2 % utilisée)")
                  .arg(mbUp(commitLimit))
                  .arg(percentUp(committed, commitLimit));
    lines << bullet
            + QStringLiteral("%1 Mo dans le fichier de swap (%2 utilisations)").arg(mbUp(swapTotal)).arg(swapAreas);
    closeGroup(lines);

    // "6.8.0-45-generic" splits into 6, 8, 0, 45 and "generic", of which the first three are
    // shown; value() gives an empty text for a missing part, shown as 0.
    const QStringList kernel = QSysInfo::kernelVersion().split(QRegularExpression(QStringLiteral("[.-]")));
    lines << QStringLiteral("Système d'exploitation :");
    lines << bullet + orUnknown(QSysInfo::prettyProductName());
    lines << bullet
            + QStringLiteral("Version %1.%2.%3")
                  .arg(kernel.value(0).toInt())
                  .arg(kernel.value(1).toInt())
                  .arg(kernel.value(2).toInt());
    lines << bullet + QSysInfo::kernelType() + QLatin1Char(' ')
            + (QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")) ? QStringLiteral("64-bit")
                                                                                : QStringLiteral("32-bit"));
    lines << bullet + QStringLiteral("Pas de service pack");
    closeGroup(lines);

    lines << QStringLiteral("Affichage :");
    // Screens exist only under a QGuiApplication; with a plain QCoreApplication, or none, the cast
    // gives null and the display lines show "(n.c.)".
    const QScreen *screen
        = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    if (screen) {
        // Qt gives the size in device-independent pixels, so 1280 x 720 at a ratio of 1.5 is
        // reported as 1920 x 1080.
        const QSize size = screen->size() * screen->devicePixelRatio();
        lines << bullet
                + QStringLiteral("Définition : %1 x %2 @ %3 Hz")
                      .arg(size.width())
                      .arg(size.height())
                      .arg(int(std::lround(screen->refreshRate())));
        lines << bullet + QStringLiteral("Profondeur : %1 bits").arg(screen->depth());
    } else {
        lines << bullet + QStringLiteral("Définition : %1").arg(kUnknown);
        lines << bullet + QStringLiteral("Profondeur : %1").arg(kUnknown);
    }
    closeGroup(lines);

    lines << QStringLiteral("Divers :");
    // The first number of the file is the time since start, with decimals that the cast drops:
    // "3725.48 9000.10" gives 3725.
    const qint64 uptime = qint64(readFile(QStringLiteral("/proc/uptime")).section(QLatin1Char(' '), 0, 0).toDouble());
    lines << bullet + QStringLiteral("Actif depuis %1").arg(FormatUptime(uptime));
    lines << powerLine();
    closeGroup(lines);
    return lines;
}
