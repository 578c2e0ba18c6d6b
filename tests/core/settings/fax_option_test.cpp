/*
 * Checks that a fax option text, with its fields separated by "|", parses into service, login,
 * code, printer and further fields, and that formatting the result gives the same text back. The
 * two builders, one for a printer and one for mail, are checked through the text they produce. The
 * last test settles when withoutCode empties the code and when it leaves it alone.
 */
#include "core/settings/fax_option.h"

#include <gtest/gtest.h>

namespace {

// further holds what follows the fourth field, so "2|a|b|Bureau|x|" gives "x" and then an empty
// string for the end after the last bar. serviceIndex is -1 when the service is no number, as in
// "" or "x".
struct Case {
    const char *text;
    const char *service;
    const char *login;
    const char *code;
    const char *printer;
    QStringList further;
    int serviceIndex;
};

} // namespace

TEST(FaxOption, ReadsEachFieldAndWritesTheSameTextBack)
{
    const Case cases[] = {
        { "", "", "", "", "", {}, -1 },
        { "|||Fax Canon", "", "", "", "Fax Canon", {}, -1 },
        { "0|jdupont||", "0", "jdupont", "", "", {}, 0 },
        { "0|jdupont|Old5ecret|", "0", "jdupont", "Old5ecret", "", {}, 0 },
        { "0|||", "0", "", "", "", {}, 0 },
        { "1|jdupont", "1", "jdupont", "", "", {}, 1 }, // missing fields read empty
        { "dupont@exemple.fr;1", "dupont@exemple.fr;1", "", "", "", {}, -1 },
        { "2|a|b|Bureau|x|", "2", "a", "b", "Bureau", { QStringLiteral("x"), QString() }, 2 },
        { "x|||", "x", "", "", "", {}, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const FaxOption option = FaxOption::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(option.service, QString::fromUtf8(c.service));
        EXPECT_EQ(option.login, QString::fromUtf8(c.login));
        EXPECT_EQ(option.code, QString::fromUtf8(c.code));
        EXPECT_EQ(option.printer, QString::fromUtf8(c.printer));
        EXPECT_EQ(option.furtherFields, c.further);
        EXPECT_EQ(option.serviceIndex(), c.serviceIndex);
        // The number of bars has to survive too: "1|jdupont" must not come back as "1|jdupont||",
        // although both read the same.
        EXPECT_EQ(option.format(), QString::fromUtf8(c.text));
    }
}

TEST(FaxOption, TheFormsTheDialogWrites)
{
    EXPECT_EQ(FaxOption::forPrinter(QStringLiteral("Bureau")).format(), QStringLiteral("|||Bureau"));
    EXPECT_EQ(FaxOption::forPrinter(QString()).format(), QStringLiteral("|||"));
    EXPECT_EQ(FaxOption::forMail(0, QStringLiteral("jdupont")).format(), QStringLiteral("0|jdupont||"));
    EXPECT_EQ(FaxOption::forMail(0, QString()).format(), QStringLiteral("0|||"));

    // A field set on a shorter text lengthens it as far as that field.
    FaxOption shorter = FaxOption::parse(QStringLiteral("1|jdupont"));
    shorter.printer = QStringLiteral("Bureau");
    EXPECT_EQ(shorter.format(), QStringLiteral("1|jdupont||Bureau"));
}

TEST(FaxOption, OnlyTheMailFormLosesItsCode)
{
    // The code is emptied, not dropped: "0|jdupont|Old5ecret" keeps its three fields and ends as
    // "0|jdupont|".
    const struct {
        const char *text;
        const char *written;
    } cases[] = {
        { "0|jdupont|Old5ecret|", "0|jdupont||" },
        { "0|jdupont|Old5ecret|Bureau|x", "0|jdupont||Bureau|x" },
        { "0|jdupont|Old5ecret", "0|jdupont|" },
        { "|jdupont|Old5ecret|", "|jdupont|Old5ecret|" }, // no service: not the mail form
        { "0|jdupont||", "0|jdupont||" },
        { "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(FaxOption::parse(QString::fromUtf8(c.text)).withoutCode().format(), QString::fromUtf8(c.written))
            << c.text;
}
