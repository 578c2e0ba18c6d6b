/*
 * Checks three text helpers with fixed inputs and results: HtmlToText, which turns markup into
 * plain text, ExtractField, which takes one field out of a separated string, and CleanFileName,
 * which makes a string usable as a file name.
 */
#include "core/common/file_utils.h"
#include "core/common/text_utils.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char *input;
    const char *expected;
};

class HtmlToTextTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(HtmlToTextTest, StripsTagsAndDecodesEntities)
{
    EXPECT_EQ(HtmlToText(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

// A '<' with no '>' after it stays as text, and so does a '>' outside a tag. Entity names match in
// all capitals or all small letters, so "&Egrave;" is left alone. Decoding is done once:
// "&amp;eacute;" ends as "&eacute;", not as a letter.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlToTextTest,
    ::testing::Values(TextCase { "<p>Version <b>2.0</b></p>", "Version 2.0" },
        TextCase { "a < b et rien apr\xC3\xA8s", "a < b et rien apr\xC3\xA8s" },
        TextCase { "<i>x</i> reste <ouvert", "x reste <ouvert" }, TextCase { "x > y <b>z</b>", "x > y z" },
        TextCase { "<!-- Version Vellumio -->1.2", "1.2" },
        TextCase { "&EACUTE;t&eacute; &AGRAVE; &agrave; &Egrave;", "\xC3\x89t\xC3\xA9 \xC3\x80 \xC3\xA0 &Egrave;" },
        TextCase { "&euro;&EURO;&nbsp;&NBSP;&amp;&AMP;&apos;&APOS;", "\xE2\x82\xAC\xE2\x82\xAC  &&''" },
        TextCase { "&ccedil;a &ECIRC;&ecirc;&UCIRC;&ucirc;&CCEDIL;",
            "\xC3\xA7"
            "a \xC3\x8A\xC3\xAA\xC3\x9B\xC3\xBB\xC3\x87" },
        TextCase { "&amp;eacute;", "&eacute;" }, TextCase { "", "" }));

TEST(ExtractField, CountsFromOneAndRunsTheLastFieldToTheEnd)
{
    const QString filter = QStringLiteral("Documents PDF (*.PDF)|*.PDF|Images JPEG (*.JPG)|*.JPG|");
    EXPECT_EQ(ExtractField(filter, QStringLiteral("|"), 1), QStringLiteral("Documents PDF (*.PDF)"));
    EXPECT_EQ(ExtractField(filter, QStringLiteral("|"), 2), QStringLiteral("*.PDF"));
    EXPECT_EQ(ExtractField(filter, QStringLiteral("|"), 4), QStringLiteral("*.JPG"));
    // The filter ends with a separator, so field 5 is the empty text after it. Field 9 does not
    // exist and gives the same empty result, as does field 0.
    EXPECT_EQ(ExtractField(filter, QStringLiteral("|"), 5), QString());
    EXPECT_EQ(ExtractField(filter, QStringLiteral("|"), 9), QString());
    EXPECT_EQ(ExtractField(QStringLiteral("a;b"), QStringLiteral(";"), 2), QStringLiteral("b"));
    EXPECT_EQ(ExtractField(QStringLiteral("a;b"), QStringLiteral(";"), 0), QString());
}

TEST(CleanFileName, ReplacesAndDeletesTheForbiddenCharacters)
{
    // Slash, backslash and colon become '-', while '*' becomes 'x'.
    EXPECT_EQ(CleanFileName(QStringLiteral("a/b\\c:d*e"), false), QStringLiteral("a-b-c-dxe"));
    EXPECT_EQ(CleanFileName(QString::fromUtf8("%?><|\"=+\xC2\xB0ok"), false), QStringLiteral("ok"));
    // The literal is split because "\xA01" would be read as one hexadecimal escape.
    EXPECT_EQ(CleanFileName(QString::fromUtf8("mon doc\xC2\xA0"
                                              "1"),
                  false),
        QString::fromUtf8("mon doc\xC2\xA0"
                          "1"));
    // With true, plain and no-break spaces are removed too.
    EXPECT_EQ(CleanFileName(QString::fromUtf8("mon doc\xC2\xA0"
                                              "1"),
                  true),
        QStringLiteral("mondoc1"));
    EXPECT_EQ(CleanFileName(QStringLiteral("20261214140546123"), true), QStringLiteral("20261214140546123"));
    // Dots are kept, but with each slash turned into '-' the result is a single name, no longer a
    // path.
    EXPECT_EQ(CleanFileName(QStringLiteral("../../etc/x"), true), QStringLiteral("..-..-etc-x"));
}

} // namespace
