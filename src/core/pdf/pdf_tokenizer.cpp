/*
 * Cuts PDF text into tokens on demand: next() skips white space from the current position, looks
 * at one byte, and either builds a one- or two-character token itself or hands over to the reader
 * for a string, a hex string, a name or a plain run. Each reader gets the offset of the token's
 * first byte and leaves the shared position just past what it consumed, so repeated calls walk the
 * text forward. Malformed input does not throw: it comes back as an Error token with the position
 * moved on.
 */
#include "core/pdf/pdf_tokenizer.h"

#include <cmath>

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit, so the sign must be checked before
// the result goes into a byte. 'b' gives 98 - 97 + 10 = 11.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads `word` as a PDF number: an optional sign, then digits with at most one point, at least
// one digit in all ("+.5", "-0", "4.", "-.002").
bool parseNumber(QByteArrayView word, double &value, bool &integer)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
        negative = word[i] == '-';
        ++i;
    }
    // Digits before the point shift the value left, digits after it are added at a shrinking
    // scale: "4.25" goes 4, then 4 + 2 * 0.1, then 4.2 + 5 * 0.01.
    double v = 0;
    bool digits = false;
    bool point = false;
    double scale = 0.1;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        if (isDigit(c)) {
            digits = true;
            if (point) {
                v += (c - '0') * scale;
                scale /= 10;
            } else {
                v = v * 10 + (c - '0');
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // An empty word, a lone sign and a lone point end here. `value` and `integer` are untouched on
    // every failing path.
    if (!digits)
        return false;
    value = negative ? -v : v;
    if (value == 0)
        value = 0; // "-0" is plain zero
    // An integer is one a 64-bit integer holds exactly: a longer run of digits (a damaged or
    // forged file) is a real number, which no place that wants an integer takes.
    integer = !point && std::fabs(value) <= 9007199254740992.0; // 2^53
    return true;
}

} // namespace

bool TPdfTokenizer::isWhiteSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// A character added here also needs its own case in next().
bool TPdfTokenizer::isDelimiter(char c)
{
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
        return true;
    default:
        return false;
    }
}

TPdfTokenizer::TPdfTokenizer(QByteArrayView text, qsizetype pos)
    : m_text(text)
    , m_pos(pos)
{
}

TPdfToken TPdfTokenizer::next(bool keepComments)
{
    const qsizetype size = m_text.size();
    // Goes round again only after a skipped comment; every other path returns.
    for (;;) {
        while (m_pos < size && isWhiteSpace(m_text[m_pos]))
            ++m_pos;
        TPdfToken t;
        // At the end of the text this token goes back as it is: its kind defaults to End and it
        // covers no bytes.
        t.start = t.end = m_pos;
        if (m_pos >= size)
            return t;
        const qsizetype start = m_pos;
        const char c = m_text[m_pos];
        auto single = [&](TPdfToken::Kind kind, qsizetype length) {
            t.kind = kind;
            m_pos += length;
            t.end = m_pos;
            t.text = m_text.sliced(start, length).toByteArray();
            return t;
        };
        switch (c) {
        case '%': {
            qsizetype p = start + 1;
            while (p < size && m_text[p] != '\r' && m_text[p] != '\n')
                ++p;
            // The line end stays unread and is skipped as white space by the next pass or call.
            m_pos = p;
            if (!keepComments)
                continue;
            t.kind = TPdfToken::Comment;
            t.text = m_text.sliced(start + 1, p - start - 1).toByteArray();
            t.end = p;
            return t;
        }
        case '[':
            return single(TPdfToken::ArrayOpen, 1);
        case ']':
            return single(TPdfToken::ArrayClose, 1);
        case '{':
            return single(TPdfToken::BraceOpen, 1);
        case '}':
            return single(TPdfToken::BraceClose, 1);
        case '<':
            if (start + 1 < size && m_text[start + 1] == '<')
                return single(TPdfToken::DictOpen, 2);
            return readHexString(start);
        case '>':
            if (start + 1 < size && m_text[start + 1] == '>')
                return single(TPdfToken::DictClose, 2);
            return single(TPdfToken::Error, 1);
        case ')':
            return single(TPdfToken::Error, 1);
        case '(':
            return readString(start);
        case '/':
            return readName(start);
        // White space is skipped and every delimiter has a case above, so this byte is regular and
        // readRegular() takes at least one byte. Otherwise it would return an empty token and the
        // position would never advance.
        default:
            return readRegular(start);
        }
    }
}

// Reads from "(" to its matching ")". Balanced inner parentheses stay in the text, so "(a(b)c)"
// gives "a(b)c"; an escaped parenthesis does not change the depth.
TPdfToken TPdfTokenizer::readString(qsizetype start)
{
    const qsizetype size = m_text.size();
    TPdfToken t;
    t.start = start;
    qsizetype p = start + 1;
    int depth = 1;
    QByteArray out;
    while (p < size) {
        const char c = m_text[p++];
        if (c == '\\') {
            if (p >= size)
                break;
            const char e = m_text[p++];
            switch (e) {
            case 'n':
                out.append('\n');
                break;
            case 'r':
                out.append('\r');
                break;
            case 't':
                out.append('\t');
                break;
            case 'b':
                out.append('\b');
                break;
            case 'f':
                out.append('\f');
                break;
            case '\r': // a backslash at the end of a line continues the string
                if (p < size && m_text[p] == '\n')
                    ++p;
                break;
            case '\n':
                break;
            default:
                if (e >= '0' && e <= '7') {
                    // One to three octal digits make one byte: "\101" gives 65, "\53" stops early
                    // at 43. The mask drops what exceeds a byte, so "\400" gives 0.
                    int v = e - '0';
                    for (int k = 0; k < 2 && p < size && m_text[p] >= '0' && m_text[p] <= '7'; ++k)
                        v = v * 8 + (m_text[p++] - '0');
                    out.append(char(v & 0xFF));
                } else {
                    out.append(e); // "\(", "\)", "\\" and unknown escapes: the character itself
                }
                break;
            }
        } else if (c == '(') {
            ++depth;
            out.append(c);
        } else if (c == ')') {
            if (--depth == 0) {
                t.kind = TPdfToken::String;
                t.text = out;
                t.end = m_pos = p;
                return t;
            }
            out.append(c);
        } else if (c == '\r') { // every end of line reads as LF
            if (p < size && m_text[p] == '\n')
                ++p;
            out.append('\n');
        } else {
            out.append(c);
        }
    }
    // No matching ")" was found: the rest of the text is consumed and the bytes collected so far
    // are not handed out.
    t.kind = TPdfToken::Error;
    t.end = m_pos = size;
    return t;
}

TPdfToken TPdfTokenizer::readHexString(qsizetype start)
{
    const qsizetype size = m_text.size();
    TPdfToken t;
    t.start = start;
    qsizetype p = start + 1;
    QByteArray out;
    // The first digit of a pair while it waits for its second, or -1. "<4 8 7>" gives the bytes
    // 0x48 and 0x70.
    int high = -1;
    while (p < size) {
        const char c = m_text[p++];
        if (c == '>') {
            if (high >= 0)
                out.append(char(high << 4)); // an odd last digit is followed by 0
            t.kind = TPdfToken::HexString;
            t.text = out;
            t.end = m_pos = p;
            return t;
        }
        if (isWhiteSpace(c))
            continue;
        const int v = hexValue(c);
        if (v < 0)
            break;
        if (high < 0) {
            high = v;
        } else {
            out.append(char((high << 4) | v));
            high = -1;
        }
    }
    // Reached by a bad digit or by the end of the text. A bad digit is itself consumed, so after
    // "<4G5>" fails, reading resumes at "5".
    t.kind = TPdfToken::Error;
    t.end = m_pos = p;
    return t;
}

TPdfToken TPdfTokenizer::readName(qsizetype start)
{
    const qsizetype size = m_text.size();
    qsizetype p = start + 1;
    QByteArray name;
    while (p < size && isRegular(m_text[p])) {
        const char c = m_text[p];
        // Only a "#" with two hex digits after it is an escape: "/A#42" gives "AB", while "/A#4"
        // keeps its "#".
        if (c == '#' && p + 2 < size && hexValue(m_text[p + 1]) >= 0 && hexValue(m_text[p + 2]) >= 0) {
            name.append(char((hexValue(m_text[p + 1]) << 4) | hexValue(m_text[p + 2])));
            p += 3;
        } else {
            name.append(c);
            ++p;
        }
    }
    TPdfToken t;
    t.kind = TPdfToken::Name;
    t.text = name;
    t.start = start;
    t.end = m_pos = p;
    return t;
}

TPdfToken TPdfTokenizer::readRegular(qsizetype start)
{
    const qsizetype size = m_text.size();
    qsizetype p = start;
    while (p < size && isRegular(m_text[p]))
        ++p;
    TPdfToken t;
    t.start = start;
    t.end = m_pos = p;
    t.text = m_text.sliced(start, p - start).toByteArray();
    // The whole run has to parse, so "12abc" is a keyword; its number fields then keep their
    // defaults.
    t.kind = parseNumber(t.text, t.number, t.integer) ? TPdfToken::Number : TPdfToken::Keyword;
    return t;
}
