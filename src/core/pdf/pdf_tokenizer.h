#pragma once

#include <QByteArray>
#include <QByteArrayView>

// One lexical token of PDF syntax.
struct TPdfToken {
    enum Kind {
        End, // no more input
        Name, // "/Type": `text` holds the name without "/", with #xx escapes resolved
        Number, // "12", "-0", "+.5", "4.": `number`; `integer` says there was no point
        String, // "(...)": `text` holds the bytes with escapes resolved
        HexString, // "<...>": `text` holds the bytes
        Keyword, // any other run of regular characters: "obj", "R", "true", "stream", "12abc"
        ArrayOpen, // "["
        ArrayClose, // "]"
        DictOpen, // "<<"
        DictClose, // ">>"
        BraceOpen, // "{"
        BraceClose, // "}"
        Comment, // "%..." up to the end of its line: `text` holds it without "%"
        Error, // a string or hex string without its end, a lone ")" or ">", a bad hex digit
    };
    Kind kind = End;
    QByteArray text;
    double number = 0;
    bool integer = false;
    qsizetype start = 0; // offset of the first byte in the tokenizer's text
    qsizetype end = 0; // offset just past the last byte

    bool isKeyword(QByteArrayView word) const { return kind == Keyword && text == word; }
    bool isName(QByteArrayView name) const { return kind == Name && text == name; }
};

// Splits PDF text into tokens following the PDF syntax: white space is NUL, TAB, LF, FF, CR and
// space; the delimiters ( ) < > [ ] { } / % end every name, number and keyword. Comments run to
// the next CR or LF. The text is not copied and must outlive the tokenizer.
class TPdfTokenizer
{
public:
    explicit TPdfTokenizer(QByteArrayView text, qsizetype pos = 0);

    // The next token; comments are skipped unless `keepComments` is set.
    TPdfToken next(bool keepComments = false);

    qsizetype pos() const { return m_pos; }
    void setPos(qsizetype pos) { m_pos = pos; }
    QByteArrayView text() const { return m_text; }

    static bool isWhiteSpace(char c);
    static bool isDelimiter(char c);
    static bool isRegular(char c) { return !isWhiteSpace(c) && !isDelimiter(c); }

private:
    TPdfToken readString(qsizetype start);
    TPdfToken readHexString(qsizetype start);
    TPdfToken readName(qsizetype start);
    TPdfToken readRegular(qsizetype start);

    QByteArrayView m_text;
    qsizetype m_pos = 0;
};
