#include "core/pdf/pdf_object.h"
#include "core/pdf/pdf_tokenizer.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The tokens of `text` written back as "kind:value" words.
QStringList tokens(const QByteArray &text)
{
    static const char *kinds[]
        = { "end", "name", "num", "str", "hex", "kw", "[", "]", "<<", ">>", "{", "}", "%", "error" };
    TPdfTokenizer t(text);
    QStringList out;
    for (TPdfToken tok = t.next(true); tok.kind != TPdfToken::End; tok = t.next(true)) {
        QString word = QString::fromLatin1(kinds[tok.kind]);
        if (tok.kind == TPdfToken::Number)
            word += QLatin1Char(':') + QString::number(tok.number) + (tok.integer ? "i" : "r");
        else if (tok.kind == TPdfToken::Name || tok.kind == TPdfToken::String || tok.kind == TPdfToken::HexString
            || tok.kind == TPdfToken::Keyword || tok.kind == TPdfToken::Comment)
            word += QLatin1Char(':') + QString::fromLatin1(tok.text.toPercentEncoding(" /"));
        out.append(word);
        if (tok.kind == TPdfToken::Error)
            break;
    }
    return out;
}

} // namespace

TEST(PdfTokenizer, FollowsThePdfSyntax)
{
    const struct {
        QByteArray text;
        QString expected;
    } cases[] = {
        // A name ends at every delimiter and at white space.
        { "/Kids[3 0 R]", "name:Kids [ num:3i num:0i kw:R ]" },
        { "/A]/B(x)/C<41>/D<</E>>/F{/G}/H%c\n/I\t/J",
            "name:A ] name:B str:x name:C hex:A name:D << name:E >> name:F { name:G } name:H %:c name:I name:J" },
        { "/MediaBox[0 0 612 792]", "name:MediaBox [ num:0i num:0i num:612i num:792i ]" },
        { "/A#20B /#2F /Odd#4", "name:A B name:/ name:Odd%234" },
        { "/", "name:" },
        // Numbers: signs, points on either side, and what is not a number.
        { "+.5 -0 -.002 4. 12 +17 0.0", "num:0.5r num:0i num:-0.002r num:4r num:12i num:17i num:0r" },
        { "1.2.3 -- 12abc + .", "kw:1.2.3 kw:-- kw:12abc kw:%2B kw:." },
        { "3 0 R/x", "num:3i num:0i kw:R name:x" },
        // Integers stop where a 64-bit integer could not hold them exactly.
        { "9007199254740992 -9007199254740992 877777777777777777777777777777777707",
            "num:9.0072e+15i num:-9.0072e+15i num:8.77778e+35r" },
        // Strings: nesting, escapes, line continuation and ends of line.
        { "(a(b)c)", "str:a%28b%29c" },
        { "(\\(\\)\\\\\\n\\r\\t\\b\\f)", "str:%28%29%5C%0A%0D%09%08%0C" },
        { "(\\101\\7\\0061)", "str:A%07%061" },
        { "(a\\\r\nb\\\nc)", "str:abc" },
        { "(x\r\ny\rz)", "str:x%0Ay%0Az" },
        { "(\\q)", "str:q" },
        { "(open", "error" },
        // Hex strings: white space ignored, an odd last digit completed with 0.
        { "<48 65\n6C6c6F>", "hex:Hello" },
        { "<414>", "hex:A%40" },
        { "<4G>", "error" },
        { "<41", "error" },
        // Comments end at CR or LF; a % inside a string is no comment.
        { "1%one\r2%two\n3", "num:1i %:one num:2i %:two num:3i" },
        { "(50%)", "str:50%25" },
        { "true null false obj stream", "kw:true kw:null kw:false kw:obj kw:stream" },
        { ")", "error" },
        { "a>b", "kw:a error" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(tokens(c.text).join(QLatin1Char(' ')), c.expected);
    }
}

TEST(PdfTokenizer, ValuesAreBuiltFromTheTokens)
{
    TPdfTokenizer t("<</Kids[4 0 R 5 0 R]/Count 2/Box[0 0 +.5 -0]/Sub<</N 1>>/S(x)/B true/Z null>>");
    const TPdfValue v = pdfsyntax::parseValue(t);
    ASSERT_TRUE(v.isDictionary());
    const TPdfValue *kids = v.find("Kids");
    ASSERT_TRUE(kids && kids->isArray());
    ASSERT_EQ(kids->items.size(), 2u);
    EXPECT_TRUE(kids->items[1].isReference());
    EXPECT_EQ(kids->items[1].objectNumber, 5);
    EXPECT_TRUE(v.find("Count")->isInteger());
    EXPECT_DOUBLE_EQ(v.find("Box")->items[2].number, 0.5);
    EXPECT_EQ(v.find("Sub")->find("N")->number, 1);
    EXPECT_EQ(v.find("S")->text, "x");
    EXPECT_EQ(v.find("B")->type, TPdfValue::Boolean);
    EXPECT_EQ(v.find("Z")->type, TPdfValue::Null);

    // Broken or hostile syntax ends in an error, never in a crash.
    for (const QByteArray &bad : { QByteArray("<</A>>"), QByteArray("<</A 1"), QByteArray("[1 2"),
             QByteArray("<<1 2>>"), QByteArray(200, '[') }) {
        SCOPED_TRACE(bad.left(20).toStdString());
        TPdfTokenizer b(bad);
        EXPECT_ANY_THROW(pdfsyntax::parseValue(b));
    }
}
