/*
 * Fills three hooks of the shared look object with callbacks that open the calendar, calculator
 * and about box.
 */
#include "ui/tools/frame_tools.h"

#include "ui/common/shared_look.h"
#include "ui/tools/about_dialog.h"
#include "ui/tools/calculator_dialog.h"
#include "ui/tools/calendar_dialog.h"

#include <QDate>

void InstallFrameTools()
{
    SharedLook &look = sharedLook();
    look.ShowMenuCalendar = [] {
        // Read on each call, so the calendar follows the current day.
        QDate today = QDate::currentDate();
        ShowCalendar(today, false);
    };
    look.ShowMenuCalc = [] {
        double value = 0;
        ShowCalculatorValue(value);
    };
    look.ShowAboutBox = &ShowAboutBox;
}
