/*
 * Works the calculator by key names, by the keyboard and through the functions that open it as a
 * modal dialog. Display and value are checked apart because the display leaves out the sign: 7 - 9
 * shows 2 while the value is -2. The modal functions block, so their script is queued on a zero
 * timer first and runs inside the dialog's event loop.
 */
#include "ui/tools/calculator_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Presses the keys of `sequence`, separated by blanks ("1 2 + 3 =").
void press(CalculatorDialog &c, const QString &sequence)
{
    // Each word is one key, so "sqrt" is pressed once while twelve has to be written as "1 2".
    for (const QString &key : sequence.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        c.Press(key);
}

} // namespace

TEST(CalculatorTest, KeysAndDisplayRules)
{
    struct Case {
        const char *keys;
        const char *display;
        const char *value;
    };
    // 200 + 5 % gives 10, five percent of the pending 200. CE drops only the 3, so 5 + 4 makes 9,
    // while C drops the addition too and leaves 4. Deleting the 2 of "1,2" takes the comma with
    // it.
    const Case cases[] = {
        { "1 2 + 3 0 =", "42", "42" }, { "7 - 9 =", "2", "-2" }, { "1 , 5 * 4 =", "6", "6" },
        { "2 / 3 =", "0,6667", "0,6667" }, { "1 + 2 + 3 =", "6", "6" }, // a pending operation is done first
        { "9 sqrt", "3", "3" }, { "4 1/x", "0,25", "0,25" }, { "2 0 0 + 5 %", "10", "10" },
        { "1 2 3 back", "12", "12" }, { "1 , 2 back", "1", "1" }, { "1 , 2 back back", "0", "0" },
        { "5 +/-", "5", "-5" }, { "5 + 3 CE 4 =", "9", "9" }, { "5 + 3 C 4 =", "4", "4" }, { "0 0 7", "7", "7" },
        { "1 2 3 4 5 6 7 8 9 0 1", "1234567890", "1234567890" }, // ten positions
    };
    for (const Case &c : cases) {
        // A new calculator for each case, so that no pending operation carries over.
        CalculatorDialog calc(QStringLiteral("Calculatrice"));
        press(calc, QString::fromUtf8(c.keys));
        EXPECT_EQ(calc.DisplayText(), QString::fromUtf8(c.display)) << c.keys;
        EXPECT_EQ(calc.Value(), QString::fromUtf8(c.value)) << c.keys;
        EXPECT_FALSE(calc.HasError()) << c.keys;
    }
}

TEST(CalculatorTest, ErrorDisplay)
{
    // Besides division by zero, the inverse of zero and the root of -4, the second case overflows:
    // 123456789 × 100 is 12345678900, eleven digits for ten positions.
    for (const char *keys : { "1 / 0 =", "1 2 3 4 5 6 7 8 9 * 1 0 0 =", "4 +/- sqrt", "0 1/x" }) {
        CalculatorDialog calc(QStringLiteral("Calculatrice"));
        press(calc, QString::fromLatin1(keys));
        EXPECT_TRUE(calc.HasError()) << keys;
        EXPECT_EQ(calc.DisplayText(), QString(10, QChar(0x2215))) << keys;
        EXPECT_EQ(calc.SignText(), QStringLiteral("\u2639")) << keys;
        EXPECT_EQ(calc.Value(), QStringLiteral("0")) << keys;
        // The next digit starts a new entry.
        calc.Press(QStringLiteral("8"));
        EXPECT_FALSE(calc.HasError());
        EXPECT_EQ(calc.DisplayText(), QStringLiteral("8")) << keys;
    }
}

TEST(CalculatorTest, KeyboardAndEqualsTwiceConfirms)
{
    QString value = QStringLiteral("2,5");
    QTimer::singleShot(0, [] {
        auto *calc = qobject_cast<CalculatorDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(calc);
        EXPECT_EQ(calc->DisplayText(), QStringLiteral("2,5"));
        QTest::keyClicks(calc, QStringLiteral("*4"));
        QTest::keyClick(calc, Qt::Key_Return);
        EXPECT_EQ(calc->DisplayText(), QStringLiteral("10"));
        // Ctrl+C copies the value.
        QTest::keyClick(calc, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("10"));
        // Escape clears without closing; the second "=" closes.
        QTest::keyClicks(calc, QStringLiteral("3.5"));
        // The dot typed on the keyboard is shown as a decimal comma.
        EXPECT_EQ(calc->DisplayText(), QStringLiteral("3,5"));
        QTest::keyClick(calc, Qt::Key_Escape);
        EXPECT_EQ(calc->DisplayText(), QStringLiteral("0"));
        EXPECT_TRUE(calc->isVisible());
        // Enter works out 8; pressing "=" again with no new entry then confirms, and the 8 ends up
        // in `value`.
        QTest::keyClicks(calc, QStringLiteral("7+1"));
        QTest::keyClick(calc, Qt::Key_Enter);
        calc->findChild<QPushButton *>(QStringLiteral("PB_EQUAL"))->click();
    });
    EXPECT_EQ(ShowCalculator(QStringLiteral("Calculatrice"), value), 0);
    EXPECT_EQ(value, QStringLiteral("8"));
}

TEST(CalculatorTest, OnlyOneAtATime)
{
    int second = -1;
    // Becomes true when the first calculator is still visible after the second call.
    bool closedWhileOpen = false;
    QTimer::singleShot(0, [&] {
        auto *first = qobject_cast<CalculatorDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(first);
        QString other = QStringLiteral("5");
        // Returns 1 at once instead of opening another dialog.
        second = ShowCalculator(QStringLiteral("Autre"), other);
        closedWhileOpen = first->isVisible();
        first->reject();
    });
    double number = 3;
    // The first calculator was rejected, so the result is false and the number keeps its 3.
    EXPECT_FALSE(ShowCalculatorValue(number));
    EXPECT_EQ(number, 3);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(closedWhileOpen);
}
