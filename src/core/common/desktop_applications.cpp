/*
 * Finds the applications whose desktop entries declare a MIME type, and turns an Exec line into
 * the argument list for one file. ApplicationsForMimeType() walks the folders in order, lets
 * readEntry() parse each id it has not met yet, and keeps exact and parent matches apart. The Exec
 * text is passed on unparsed in the result; DesktopExecArguments() splits it and fills in the file
 * when an application is to be started.
 */
#include "core/common/desktop_applications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <algorithm>

namespace {

struct Entry {
    TDesktopApplication app;
    QStringList mimeTypes;
    bool visible = true;
};

// The [Desktop Entry] group of a desktop file.
bool readEntry(const QString &path, Entry &entry)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    bool inGroup = false;
    QString nameFr;
    QString type;
    const QString lang = QLocale().name().section(QLatin1Char('_'), 0, 0);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as an entry's additional actions, carry their own Name and Exec
            // keys, which must not overwrite those of the main group.
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" and lines with nothing before it.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.app.name = value;
        else if (key == QStringLiteral("Name[fr]") || key == QStringLiteral("Name[%1]").arg(lang))
            nameFr = value;
        else if (key == QLatin1String("Exec"))
            entry.app.exec = value;
        else if (key == QLatin1String("Icon"))
            entry.app.iconName = value;
        else if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("MimeType"))
            entry.mimeTypes = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if ((key == QLatin1String("NoDisplay") || key == QLatin1String("Hidden"))
            && value == QLatin1String("true"))
            entry.visible = false;
    }
    // Applied after the loop, so the translated name wins wherever it stands in the file relative
    // to the plain Name.
    if (!nameFr.isEmpty())
        entry.app.name = nameFr;
    return type == QLatin1String("Application") && !entry.app.exec.isEmpty() && !entry.app.name.isEmpty();
}

} // namespace

QList<TDesktopApplication> ApplicationsForMimeType(const QString &mimeType, const QStringList &folders)
{
    const QStringList dirs
        = folders.isEmpty() ? QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation) : folders;
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    // Held here: aliases() returns a new list on every call, so iterators of two calls never
    // belong to the same list.
    const QStringList aliases = type.isValid() ? type.aliases() : QStringList();
    // The names a parent match may use: the type asked for, its aliases and all its ancestors, so
    // text/x-csrc also finds editors that declare only text/plain. A type the MIME database does
    // not know is searched by its given name alone.
    QStringList wanted { mimeType };
    wanted += aliases;
    if (type.isValid())
        wanted += type.allAncestors();

    QSet<QString> seen;
    QList<TDesktopApplication> exact;
    QList<TDesktopApplication> parents;
    for (const QString &dir : dirs) {
        QDirIterator it(dir, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The desktop file id: the path below the folder with "/" turned into "-".
            const QString id = QDir(dir).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            // Recorded before the entry is read, so a hidden or unreadable entry still masks the
            // same id in later folders. This lets a user's own entry with Hidden=true remove a
            // system-wide application from the list.
            seen.insert(id);
            Entry entry;
            if (!readEntry(path, entry) || !entry.visible)
                continue;
            entry.app.id = id;
            // An alias counts as an exact match. The second test runs only when this one fails, so
            // although `wanted` repeats the type and its aliases, only an ancestor can match
            // there.
            if (entry.mimeTypes.contains(mimeType, Qt::CaseInsensitive)
                || std::any_of(aliases.cbegin(), aliases.cend(),
                    [&](const QString &a) { return entry.mimeTypes.contains(a, Qt::CaseInsensitive); }))
                exact.append(entry.app);
            else if (std::any_of(wanted.cbegin(), wanted.cend(),
                         [&](const QString &m) { return entry.mimeTypes.contains(m, Qt::CaseInsensitive); }))
                parents.append(entry.app);
        }
    }
    const auto byName = [](const TDesktopApplication &a, const TDesktopApplication &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    };
    // Sorted separately, so that joining the lists keeps every exact match ahead of the parent
    // matches.
    std::sort(exact.begin(), exact.end(), byName);
    std::sort(parents.begin(), parents.end(), byName);
    return exact + parents;
}

QStringList DesktopExecArguments(const QString &exec, const QString &file)
{
    // Split into words: double quotes group, a backslash inside quotes escapes the next character.
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                word += exec.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                word += c;
        } else if (c == QLatin1Char('"')) {
            // A quote may open in the middle of a word and does not end it: a"b c"d gives the
            // single word ab cd.
            quoted = true;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to close it; text after an unclosed quote is kept here
    // too.
    if (inWord)
        words.append(word);

    const QString url = QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded());
    QStringList args;
    bool fileGiven = false;
    for (const QString &w : std::as_const(words)) {
        // Only a word that is exactly the code receives the file. The path goes in as one argument
        // after the splitting, so blanks or quotes in it are not interpreted.
        if (w == QLatin1String("%f") || w == QLatin1String("%F")) {
            args.append(file);
            fileGiven = true;
            continue;
        }
        if (w == QLatin1String("%u") || w == QLatin1String("%U")) {
            args.append(url);
            fileGiven = true;
            continue;
        }
        // Field codes inside a word: %% is a percent sign, the others are dropped (the file is
        // never spliced into a longer word).
        QString out;
        // For example 50%% becomes 50% and --icon=%i becomes --icon=. A lone "%" at the end of a
        // word has no code after it and is kept.
        for (int i = 0; i < w.size(); ++i) {
            if (w.at(i) == QLatin1Char('%') && i + 1 < w.size()) {
                if (w.at(i + 1) == QLatin1Char('%'))
                    out += QLatin1Char('%');
                ++i;
            } else {
                out += w.at(i);
            }
        }
        // A word that held nothing but a dropped code, such as %i, vanishes instead of becoming an
        // empty argument.
        if (!out.isEmpty())
            args.append(out);
    }
    // Tested before the file is added; otherwise an empty Exec line would return the file itself
    // as the program to run.
    if (args.isEmpty())
        return {};
    if (!fileGiven)
        args.append(file);
    return args;
}
