/*
 * Opens the calendar as a modal dialog, with a queued script choosing a day and pressing a button,
 * and checks both the result and the date handed back. A second test replaces the desktop shell to
 * see which page a day opens.
 */
#include "ui/tools/calendar_dialog.h"

#include "core/common/desktop_shell.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Keeps the addresses it is asked to open instead of starting a browser, and reports success.
class UrlShell : public DesktopShell
{
public:
    QList<QUrl> urls;
    bool openUrl(const QUrl &url) override
    {
        urls << url;
        return true;
    }
    bool startDetached(const QString &, const QStringList &) override { return true; }
    int execute(const QString &, const QStringList &, int) override { return 0; }
};

} // namespace

TEST(CalendarTest, SelectReturnsTheDateAndCloseReturnsNothing)
{
    QDate date(2024, 3, 5);
    QTimer::singleShot(0, [] {
        auto *cal = qobject_cast<CalendarDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(cal);
        EXPECT_EQ(cal->windowTitle(), QStringLiteral("Calendrier"));
        EXPECT_EQ(cal->calendar()->verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
        EXPECT_EQ(cal->calendar()->selectedDate(), QDate(2024, 3, 5));
        cal->calendar()->setSelectedDate(QDate(2024, 3, 18));
        cal->findChild<QPushButton *>(QStringLiteral("PB_SELECT"))->click();
    });
    EXPECT_EQ(ShowCalendar(date, true), xxresOK);
    EXPECT_EQ(date, QDate(2024, 3, 18));

    // Starts as true, so only a script that really found the button hidden can clear it.
    bool selectShown = true;
    QTimer::singleShot(0, [&] {
        auto *cal = qobject_cast<CalendarDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(cal);
        selectShown = cal->findChild<QPushButton *>(QStringLiteral("PB_SELECT"))->isVisible();
        cal->calendar()->setSelectedDate(QDate(2024, 1, 1));
        cal->findChild<QPushButton *>(QStringLiteral("PB_CLOSE"))->click();
    });
    EXPECT_EQ(ShowCalendar(date, false), xxresKO);
    EXPECT_FALSE(selectShown);
    // The script had moved to 1 January, but closing leaves the caller's date alone.
    EXPECT_EQ(date, QDate(2024, 3, 18));
}

TEST(CalendarTest, ActivatingADayOpensItsPage)
{
    auto shell = std::make_shared<UrlShell>();
    setDesktopShell(shell);
    CalendarDialog cal(QDate(2023, 7, 4), false);
    // Sent directly, in place of a double click or Enter on the day.
    Q_EMIT cal.calendar()->activated(QDate(2023, 7, 4));
    // Removed before the checks, because a failing ASSERT leaves the test at once and would keep
    // this shell installed for later ones.
    setDesktopShell(nullptr);
    ASSERT_EQ(shell->urls.size(), 1);
    EXPECT_TRUE(shell->urls[0].toString().endsWith(QStringLiteral("/2023-07-04/")));
}
