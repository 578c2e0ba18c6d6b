#include "ui/tools/calendar_dialog.h"

#include "core/common/desktop_shell.h"
#include "ui/tools/tool_window.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

CalendarDialog::CalendarDialog(const QDate &date, bool showSelect, QWidget *parent)
    : QDialog(parent)
    , m_calendar(new QCalendarWidget(this))
{
    setObjectName(QStringLiteral("XXXXDCAL"));
    setWindowTitle(QStringLiteral("Calendrier"));
    SetToolFont(this);

    m_calendar->setObjectName(QStringLiteral("OBJ_CALENDAR"));
    m_calendar->setLocale(QLocale(QLocale::French, QLocale::France));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    m_calendar->setGridVisible(false);
    m_calendar->setStyleSheet(QStringLiteral("QCalendarWidget { border: none; }"));
    m_calendar->setSelectedDate(date);
    // The given date is shown as today.
    QTextCharFormat today;
    today.setFontWeight(QFont::Bold);
    today.setForeground(QColor(Qt::red));
    m_calendar->setDateTextFormat(date, today);
    connect(m_calendar, &QCalendarWidget::activated, this,
        [](const QDate &day) { desktopShell().openUrl(CalendarDayAddress(day)); });

    auto *select = new QPushButton(QStringLiteral("Sélectionner"), this);
    select->setObjectName(QStringLiteral("PB_SELECT"));
    select->setVisible(showSelect);
    connect(select, &QPushButton::clicked, this, &QDialog::accept);
    auto *close = new QPushButton(QStringLiteral("Fermer"), this);
    close->setObjectName(QStringLiteral("PB_CLOSE"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(select);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(m_calendar, 1);
    layout->addLayout(buttons);
    buttons->setContentsMargins(8, 0, 8, 0);
    resize(360, 260);
}

QDate CalendarDialog::selectedDate() const
{
    return m_calendar->selectedDate();
}

QUrl CalendarDayAddress(const QDate &date)
{
    // 14 July 2024 ends the address with "2024-07-14/".
    return QUrl(QStringLiteral("https://www.onthisday.com/date/") + date.toString(QStringLiteral("yyyy-MM-dd"))
        + QLatin1Char('/'));
}

TxxResult ShowCalendar(QDate &date, bool showSelect)
{
    CalendarDialog calendar(date.isValid() ? date : QDate::currentDate(), showSelect, QApplication::activeWindow());
    CenterOnScreen(&calendar);
    if (calendar.exec() != QDialog::Accepted)
        return xxresKO;
    date = calendar.selectedDate();
    return xxresOK;
}
