/*
 * Turns marked-up text into plain text and cuts delimited strings into fields. Both functions work
 * on a plain search from the left and keep no state between calls.
 */
#include "core/common/text_utils.h"

QString HtmlToText(const QString &text)
{
    QString s = text;
    // Each pass removes one stretch and searches again from the start: "a<b>c" has open = 1 and
    // close = 3, so three characters go and "ac" remains. A ">" with no "<" before it stays in the
    // text.
    while (!s.trimmed().isEmpty()) {
        const qsizetype open = s.indexOf(QLatin1Char('<'));
        if (open < 0)
            break;
        const qsizetype close = s.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0)
            break;
        s.remove(open, close - open + 1);
    }
    struct Entity {
        const char *upper;
        const char *lower;
        const char16_t *text;
    };
    static const Entity entities[] = {
        { "&EACUTE;", nullptr, u"\u00C9" },
        { "&eacute;", nullptr, u"\u00E9" },
        { "&AGRAVE;", nullptr, u"\u00C0" },
        { "&agrave;", nullptr, u"\u00E0" },
        { "&EGRAVE;", nullptr, u"\u00C8" },
        { "&egrave;", nullptr, u"\u00E8" },
        { "&ECIRC;", nullptr, u"\u00CA" },
        { "&ecirc;", nullptr, u"\u00EA" },
        { "&UCIRC;", nullptr, u"\u00DB" },
        { "&ucirc;", nullptr, u"\u00FB" },
        { "&EURO;", "&euro;", u"\u20AC" },
        { "&CCEDIL;", nullptr, u"\u00C7" },
        { "&ccedil;", nullptr, u"\u00E7" },
        { "&NBSP;", "&nbsp;", u" " },
        { "&AMP;", "&amp;", u"&" },
        { "&APOS;", "&apos;", u"'" },
    };
    // Replacements follow table order, so "&amp;eacute;" ends as "&eacute;": that entity was
    // already handled when the ampersand appeared.
    for (const Entity &e : entities) {
        const QString by = QString::fromUtf16(e.text);
        s.replace(QLatin1String(e.upper), by, Qt::CaseSensitive);
        if (e.lower)
            s.replace(QLatin1String(e.lower), by, Qt::CaseSensitive);
    }
    return s;
}

// For "a;b;c" and field 2, start moves to 2, end is 3, and "b" comes back. An empty separator
// leaves the whole text as field 1.
QString ExtractField(const QString &text, const QString &separator, int field)
{
    if (field < 1 || separator.isEmpty())
        return field == 1 ? text : QString();
    qsizetype start = 0;
    for (int i = 1; i < field; ++i) {
        const qsizetype at = text.indexOf(separator, start);
        if (at < 0)
            return QString();
        start = at + separator.size();
    }
    const qsizetype end = text.indexOf(separator, start);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}
