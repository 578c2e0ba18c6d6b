/*
 * Turns "description|pattern|" filter text into the entries a file dialog reads, and runs the save
 * and open prompts with them. Both prompts build their request through makeFileRequest, hand it to
 * TxxPrompts, and test for an error, then for a cancel; the caller's variables are written only on
 * success. Saving goes further: the chosen filter entry decides the extension, and if that changes
 * the path to one that already exists, the user is asked before it is accepted. Filter entries are
 * counted from 1.
 */
#include "ui/common/file_prompts.h"

#include "ui/common/message_dialogs.h"
#include "ui/common/prompts.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Yields descriptions at even positions and patterns at odd ones. "PDF|*.PDF|" splits into three
// fields, and dropping the empty third leaves one pair.
QStringList filterFields(const QString &filter)
{
    QStringList fields = filter.split(u'|');
    // The text ends with "|": the last field is empty.
    if (!fields.isEmpty() && fields.constLast().isEmpty())
        fields.removeLast();
    return fields;
}

// Rewrites a ";" list with blanks between its patterns: "*.JPG; *.JPEG;" becomes "*.JPG *.JPEG". A
// text with no pattern in it gives an empty string, on which ConvertFileFilter skips the pair.
QString dialogPatterns(const QString &pattern)
{
    QStringList parts;
    for (const QString &p : pattern.split(u';', Qt::SkipEmptyParts)) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            parts.append(t);
    }
    return parts.join(u' ');
}

} // namespace

QStringList ConvertFileFilter(const QString &filter)
{
    // Matches a "( )" group only at the end of the description, blanks after it allowed, so
    // earlier brackets stay part of the text. Static, so the expression is built once.
    static const QRegularExpression trailingGroup(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QStringList fields = filterFields(filter);
    QStringList out;
    // Steps pair by pair; the bound i + 1 leaves out a last description that has no pattern after
    // it.
    for (int i = 0; i + 1 < fields.size(); i += 2) {
        const QString description = fields.at(i).trimmed();
        const QString patterns = dialogPatterns(fields.at(i + 1));
        if (patterns.isEmpty())
            continue;
        // With "Images (*.JPG)" and "*.JPG;*.JPEG", the group holds "*.JPG" but the pair gives
        // "*.JPG *.JPEG"; they differ, so the text before the group is kept and the entry becomes
        // "Images (*.JPG *.JPEG)".
        const QRegularExpressionMatch m = trailingGroup.match(description);
        // The dialog takes its patterns from the last "( )" group of the entry, separated by
        // blanks: a group written the Windows way ("*.TIF;*.TIFF") would be one pattern that
        // matches no file, so it is written again with the pair's patterns.
        if (m.hasMatch() && m.captured(1).simplified() == patterns)
            out.append(description);
        else if (m.hasMatch())
            out.append(description.left(m.capturedStart()) + QStringLiteral("(") + patterns + QStringLiteral(")"));
        else
            out.append((description.isEmpty() ? patterns : description) + QStringLiteral(" (") + patterns
                + QStringLiteral(")"));
    }
    return out;
}

QString FilterExtension(const QString &filter, int filterIndex)
{
    const QStringList fields = filter.split(u'|');
    // Entry 1 gives 2, the count of fields up to and including its pattern, hence the pattern sits
    // at index 1. For "PDF|*.PDF|", entry 2 gives 4, beyond the three fields, and the result is
    // empty.
    const int field = 2 * filterIndex; // counted from 1
    if (filterIndex < 1 || field > fields.size())
        return QString();
    // Only the first pattern counts: "*.jpg;*.jpeg" gives ".JPG".
    const QString pattern = fields.at(field - 1).section(u';', 0, 0).trimmed();
    const int star = pattern.indexOf(u'*');
    if (star < 0)
        return QString();
    // "*.*" comes out as ".*", which the save code treats as "leave the name alone".
    return pattern.mid(star + 1).toUpper();
}

QString ApplySaveExtension(const QString &path, const QString &extension)
{
    if (extension.isEmpty() || extension == QLatin1String(".*"))
        return path;
    // Both separators are looked for, since a dot inside a folder name must not be taken for the
    // start of an extension.
    const int slash = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const int dot = path.lastIndexOf(u'.');
    // The dot must come after at least one character of the file name. In "a.b/scan" the dot
    // precedes the slash, and in ".profile" it opens the name (0 > 0 fails), so neither has an
    // extension.
    const bool hasExtension = dot > slash + 1;
    const QString current = hasExtension ? path.mid(dot) : QString();
    if (current.toUpper() == extension.toUpper())
        return path;
    // "scan.jpg" with ".PDF" becomes "scan.PDF", and "scan" becomes "scan.PDF"; "scan.pdf" has
    // already returned unchanged above.
    return (hasExtension ? path.left(dot) : path) + extension;
}

namespace {

// What both file dialogs ask for in the same way.
TxxFileRequest makeFileRequest(bool save, QWidget *owner, const QString &defaultExtension, const QString &filter,
    const QString &initialFolder, const QString &title, const QString &fileName, bool keepCurrentFolder,
    const int *filterIndex)
{
    TxxFileRequest request;
    request.save = save;
    request.owner = owner;
    request.defaultExtension = defaultExtension;
    request.filter = filter;
    // The request carries the filter in both forms: the original text and the converted entries.
    request.nameFilters = ConvertFileFilter(filter);
    request.initialFolder = initialFolder;
    request.title = title;
    request.fileName = fileName;
    request.keepCurrentFolder = keepCurrentFolder;
    // A caller that passes no index starts on the first entry.
    request.filterIndex = filterIndex ? *filterIndex : 1;
    return request;
}

} // namespace

TxxResult AskSaveFileName(QWidget *owner, QString &defaultExtension, const QString &filter,
    const QString &initialFolder, const QString &title, QString &fileName, bool overwritePrompt, bool keepCurrentFolder,
    int *filterIndex)
{
    // Built once, outside the loop, so that a refused replacement can alter the name and entry and
    // ask again with everything else unchanged.
    TxxFileRequest request = makeFileRequest(
        true, owner, defaultExtension, filter, initialFolder, title, fileName, keepCurrentFolder, filterIndex);
    request.overwritePrompt = overwritePrompt;

    for (;;) {
        const TxxFileAnswer answer = TxxPrompts::current().askFile(request);
        // The error is tested before acceptance, so a failed dialog is not reported as a cancel.
        if (!answer.error.isEmpty())
            return xxresERROR;
        if (!answer.accepted)
            return xxresKO;

        QString path = answer.path;
        QString extension = defaultExtension;
        const QString chosen = FilterExtension(filter, answer.filterIndex);
        // When the entry names no definite extension, the path stays as the dialog returned it and
        // the default extension keeps its value.
        if (!chosen.isEmpty() && chosen != QLatin1String(".*")) {
            extension = chosen;
            path = ApplySaveExtension(path, chosen);
        }
        // The dialog confirmed replacing the name the user typed; a file under the corrected
        // name would otherwise be replaced without a word.
        if (overwritePrompt && path != answer.path && QFileInfo::exists(path)) {
            const int reply = AskYesNo(QStringLiteral("Remplacer le fichier ?"),
                QStringLiteral("Le fichier \"%1\" existe déjà.\nVoulez-vous le remplacer ?")
                    .arg(QFileInfo(path).fileName()),
                path, true);
            // Any reply other than yes reopens the dialog, now showing the corrected name and the
            // entry the user had picked.
            if (reply != xxIdYes) {
                request.fileName = path;
                request.filterIndex = answer.filterIndex;
                continue;
            }
        }
        // Reached only with an accepted path, so after a cancel or an error the caller still has
        // its own name, extension and index.
        fileName = path;
        defaultExtension = extension;
        if (filterIndex)
            *filterIndex = answer.filterIndex;
        return xxresOK;
    }
}

TxxResult AskOpenFileName(QWidget *owner, const QString &defaultExtension, const QString &filter,
    const QString &initialFolder, const QString &title, QString &fileName, bool mustExist, bool keepCurrentFolder,
    int *filterIndex)
{
    TxxFileRequest request = makeFileRequest(
        false, owner, defaultExtension, filter, initialFolder, title, fileName, keepCurrentFolder, filterIndex);
    request.mustExist = mustExist;

    const TxxFileAnswer answer = TxxPrompts::current().askFile(request);
    if (!answer.error.isEmpty())
        return xxresERROR;
    if (!answer.accepted)
        return xxresKO;
    // The path is taken as the dialog gave it; unlike saving, opening applies no extension,
    // because another name would mean another file.
    fileName = answer.path;
    if (filterIndex)
        *filterIndex = answer.filterIndex;
    return xxresOK;
}
