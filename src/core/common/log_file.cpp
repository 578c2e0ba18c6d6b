#include "core/common/log_file.h"
#include "app_version.h"

#include "core/common/clock.h"
#include "core/common/file_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

QString LogMarker(TxxResult kind, QChar mark)
{
    switch (kind) {
    case xxresOK:
        return mark.isNull() ? QStringLiteral("   ") : QStringLiteral(" %1 ").arg(mark);
    case xxresKO:
        return QStringLiteral(" ! ");
    case xxresERROR:
        return QStringLiteral(" X ");
    }
    return QStringLiteral("   ");
}

QString MakeLogFileStamp(const QDateTime &at)
{
    const QDate d = at.date();
    const QTime t = at.time();
    const QString stamp = QStringLiteral("%1%2%3%4%5%6%7")
                              .arg(d.year(), 4, 10, QLatin1Char('0'))
                              .arg(d.month(), 2, 10, QLatin1Char('0'))
                              .arg(d.day(), 2, 10, QLatin1Char('0'))
                              .arg(t.hour(), 2, 10, QLatin1Char('0'))
                              .arg(t.minute(), 2, 10, QLatin1Char('0'))
                              .arg(t.second(), 2, 10, QLatin1Char('0'))
                              .arg(t.msec(), 3, 10, QLatin1Char('0'));
    // A valid date and time give digits only, which cleaning leaves as they are: 5 March 2024,
    // 14:07:09.042 becomes 20240305140709042.
    return CleanFileName(stamp, true);
}

QString FormatLogDateTime(const QDateTime &at)
{
    static const QLocale french(QLocale::French, QLocale::France);
    const QDate d = at.date();
    const QTime t = at.time();
    // The locale is fixed, so the day name does not follow the language of the system.
    return french.dayName(d.dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' ')
        + QStringLiteral("%1/%2/%3 %4:%5:%6:%7")
              .arg(d.day(), 2, 10, QLatin1Char('0'))
              .arg(d.month(), 2, 10, QLatin1Char('0'))
              .arg(d.year(), 4, 10, QLatin1Char('0'))
              .arg(t.hour(), 2, 10, QLatin1Char('0'))
              .arg(t.minute(), 2, 10, QLatin1Char('0'))
              .arg(t.second(), 2, 10, QLatin1Char('0'))
              .arg(t.msec(), 3, 10, QLatin1Char('0'));
}

QString LogProgramPath()
{
    // Qt can only tell the program's path once an application object exists.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

QString LogProgramVersion()
{
    return QStringLiteral(VL_APP_VERSION);
}

void InitLogList(QStringList &log, const QString &filePath, const QString &title, const QString &versionLine)
{
    log.clear();
    log << filePath << title << LogProgramPath();
    // Tests for null, not for empty: an empty but non-null text still adds its own line to the
    // header.
    if (!versionLine.isNull())
        log << versionLine;
    log << QString();
}

Outcome CreateLogFile(
    std::unique_ptr<QStringList> &log, const QString &title, const QString &folder, const QString &fileName)
{
    try {
        QString dir = folder.trimmed();
        if (dir.isEmpty() || !QFileInfo(dir).isDir())
            dir = QFileInfo(LogProgramPath()).absolutePath();
        dir = IncludeTrailingPathDelimiter(dir);
        // A name made of blanks counts as none; any other name is kept as given, outer blanks
        // included.
        QString name = fileName.trimmed().isEmpty() ? QString() : fileName;
        if (name.isEmpty()) {
            const QString program = QFileInfo(LogProgramPath()).fileName();
            // For a program file "tool.bin.exe" the name starts with "tool_", since section()
            // keeps what precedes the first dot.
            name = program.section(QLatin1Char('.'), 0, 0) + QLatin1Char('_') + MakeLogFileStamp(appClock().now())
                + QStringLiteral(".LOG");
        }
        // Built apart and moved into `log` only after the first entry is in, so a failure on the
        // way leaves the caller's log as it was.
        auto list = std::make_unique<QStringList>();
        InitLogList(*list, dir + name, title, QStringLiteral("Version ") + LogProgramVersion());
        if (Outcome added = AddLogLine(list.get(), xxresOK, QStringLiteral("Ouverture de l'application")); !added)
            return fail(FailureKind::Internal, added.detail());
        (void)SaveLogFile(list.get());
        log = std::move(list);
        return Done {};
    } catch (const std::exception &e) {
        return fail(FailureKind::Internal, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return fail(FailureKind::Internal);
    }
}

Outcome AddLogLine(QStringList *log, TxxResult kind, const QString &text, QChar mark)
{
    if (!log)
        return fail(FailureKind::Unavailable);
    log->append(LogMarker(kind, mark) + FormatLogDateTime(appClock().now()) + QStringLiteral(" : ") + text);
    return Done {};
}

Outcome AddLogLineAndSave(QStringList *log, TxxResult kind, const QString &text, QChar mark)
{
    if (Outcome added = AddLogLine(log, kind, text, mark); !added)
        return added;
    (void)SaveLogFile(log);
    return Done {};
}

Outcome SaveLogFile(const QStringList *log)
{
    if (!log || log->size() <= 1 || log->first().isEmpty())
        return fail(FailureKind::Refused);
    QByteArray bytes;
    for (const QString &line : *log) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    // The file is written over from its start and then cut to the new length rather than
    // truncated first: ext4 flushes a file emptied by truncation when it is closed, which made
    // every entry cost milliseconds.
    QFile f(log->first());
    // ReadWrite creates a missing file but keeps the content of an existing one, whereas WriteOnly
    // alone would truncate it on opening.
    if (!f.open(QIODevice::ReadWrite))
        return fail(QFileInfo(f.fileName()).absoluteDir().exists() ? FailureKind::AccessDenied : FailureKind::NotFound,
            f.errorString());
    bool ok = f.write(bytes) == bytes.size();
    ok = f.flush() && ok;
    // Drops the tail of a longer earlier content: with 900 bytes on disk and 700 written, the last
    // 200 go.
    ok = ok && f.resize(bytes.size());
    // Read before close(), which resets the error text; close() can fail too, hence the second
    // check after it.
    QString why = f.errorString();
    f.close();
    if (ok && f.error() != QFileDevice::NoError) {
        ok = false;
        why = f.errorString();
    }
    if (!ok)
        return fail(FailureKind::WriteFailed, why);
    return Done {};
}

void CloseLogFile(std::unique_ptr<QStringList> &log)
{
    // Nothing to do when no log was made or it is already closed, so a second call has no effect.
    if (!log)
        return;
    (void)AddLogLineAndSave(log.get(), xxresOK, QStringLiteral("Fermeture de l'application"));
    log.reset();
}
