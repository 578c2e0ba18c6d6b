/*
 * Builds the code in one pass: the first character is kept as it is, and each later one is turned
 * into a digit and compared with the digit just before it.
 */
#include "core/scanning/soundex.h"

namespace {

char soundexDigit(QChar c)
{
    //                         ABCDEFGHIJKLMNOPQRSTUVWXYZ
    static const char table[] = "01230120022455012623010202";
    const char16_t u = c.toUpper().unicode();
    if (u < u'A' || u > u'Z')
        return '0';
    return table[u - u'A'];
}

} // namespace

QString Soundex(const QString &text, int length)
{
    if (text.isEmpty() || length <= 0)
        return QString();
    QString code(text.at(0).toUpper());
    // Starting from '0' ignores the first letter's own digit: in "Scanjet" both S and c map to 2,
    // yet c still gives the first digit.
    char last = '0';
    for (qsizetype i = 1; i < text.size() && code.size() < length; ++i) {
        const char d = soundexDigit(text.at(i));
        if (d != '0' && d != last)
            code += QLatin1Char(d);
        last = d;
    }
    while (code.size() < length)
        code += QLatin1Char('0');
    return code.left(length);
}
