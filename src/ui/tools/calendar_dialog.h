#pragma once

// The calendar: a month calendar with week numbers, a select button on demand and a
// close button; a double click opens a web page about the day.

#include "core/common/result.h"

#include <QDate>
#include <QDialog>
#include <QUrl>

class QCalendarWidget;
class QPushButton;

class CalendarDialog : public QDialog
{
    Q_OBJECT
public:
    CalendarDialog(const QDate &date, bool showSelect, QWidget *parent = nullptr);

    QCalendarWidget *calendar() const { return m_calendar; }
    QDate selectedDate() const;

private:
    QCalendarWidget *m_calendar;
};

// The page about `date` opened by a double click: a fixed address + "yyyy-MM-dd/".
QUrl CalendarDayAddress(const QDate &date);

// xxresOK with `date` set when "Sélectionner" was pressed, xxresKO when closed.
TxxResult ShowCalendar(QDate &date, bool showSelect);
