/*
 * Small helpers for writing output files: gauge steps, numbered file names, extensions taken from
 * format labels, and logs saved in one atomic write.
 */
#include "core/output/output_files.h"

#include "core/imaging/atomic_file.h"

#include <QDir>

namespace output {

int GaugeStep(int span, int count)
{
    if (count <= 0)
        return span;
    // Rounds up, so `count` steps cover the whole span: 100 over 3 gives 34, and three steps reach
    // 102.
    return (span + count - 1) / count;
}

QString WithTrailingDelimiter(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

QString SaveBlocFileName(const QString &folder, const QString &name, qint64 counter, const QString &extension)
{
    // Pads to at least five digits without cutting longer ones: 7 gives "00007", 123456 stays
    // whole.
    return WithTrailingDelimiter(folder) + name + QStringLiteral("%1").arg(counter, 5, 10, QLatin1Char('0'))
        + extension;
}

QString FormatItemExtension(const QString &item)
{
    // "JPEG (*.jpg)" gives ".jpg". A missing star, or no ")" after it, gives an empty text.
    const qsizetype star = item.indexOf(QLatin1Char('*'));
    if (star < 0)
        return QString();
    const qsizetype close = item.indexOf(QLatin1Char(')'), star);
    if (close < 0)
        return QString();
    return item.mid(star + 1, close - star - 1);
}

Outcome WriteOutputLog(const QString &logDir, const QString &fileName, const QStringList &lines)
{
    if (logDir.isEmpty())
        return fail(FailureKind::Unavailable, QStringLiteral("Le dossier des journaux n'est pas disponible."));
    QByteArray data;
    for (const QString &line : lines) {
        data += line.toUtf8();
        data += "\r\n";
    }
    // The folder is created first, since the atomic write needs it to exist.
    QDir().mkpath(logDir);
    return writeFileAtomically(QDir(logDir).filePath(fileName), data);
}

} // namespace output
