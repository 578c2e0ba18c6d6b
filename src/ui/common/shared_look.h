#pragma once

// What the windows of the run share of the main window's look and of its frame tools: the
// stylers it lends (not owned), the dialogs' colours and switches, the gauge's default colour,
// and the tools the dialogs' menus open (about box, calendar, calculator).

#include "core/common/color.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

struct SharedLook {
    // The main window's stylers, lent to the document windows.
    QPointer<QObject> SBStyler, TBStyler, MNUStyler;

    // Colours of the dialogs (clNone: their own).
    TColor GaugeDefaultColor = clNone;
    TColor FormBackColor = clNone, SmallPanelColor = clNone, FormPanelColor = clNone, FormWidgetColor = clNone,
           GridTitleColor = clNone, GridSelectionColor = clNone;

    // Read by the dialog base forms.
    bool DVAskForConfirmation = true;
    bool DVAskForCancel = true;

    // Menu events of the common forms; when set, the forms call them instead of their own tools.
    std::function<void()> ShowMenuApropos, ShowMenuCalendar, ShowMenuCalc;
    // The about box for a module, with the application's label, comment and notice.
    std::function<void(const QString &module, const QString &label, const QString &comment, const QString &notice)>
        ShowAboutBox;
    QString AppLabel, AppComment, AppNotice;

    // Opens the about box for `module` (nothing when none is given).
    void ShowAPropos(const QString &module) const
    {
        if (ShowAboutBox)
            ShowAboutBox(module, AppLabel, AppComment, AppNotice);
    }
};

// The look shared by the windows of this run, set by the main window. Process-wide on purpose:
// the dialog frames read it when they are made, from commands and tools that have no owner to
// hand it down.
SharedLook &sharedLook();
