#pragma once

#include "core/common/result.h"
#include "ui/dialogs/window_placement.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

// Restores and saves a window's placement between runs, as a value under a key of the current
// user's registry, or in an INI file. A form inside an MDI sub-window, or without a section, has
// nothing restored or saved.
class WindowPlacementKeeper
{
public:
    enum class Rules {
        // A dialog, in the short layout. The stored fields are taken one by one where they fit the
        // work area; a fixed-size form takes only the position, and is centred on the screen when
        // nothing is stored; "-" maximises a resizable form. Nothing is saved while minimised.
        Dialog,
        // The main window, in the layout with the state. A stored placement is applied whole or not
        // at all, brought back onto a screen when the one it was saved on is gone, then maximised
        // when it was. A maximised or minimised window saves its normal placement.
        MainWindow,
    };

    // `valueName` names the stored value; empty takes the form's objectName.
    WindowPlacementKeeper(QWidget *form, Rules rules, const QString &section, const QString &valueName = QString());

    void setSection(const QString &section) { m_section = section; }
    QString section() const { return m_section; }
    QString valueName() const;
    // Stores in this INI file instead of the registry; an empty path goes back to the registry.
    void setIniFile(const QString &path) { m_iniFile = path; }

    // Applies the stored placement; false when nothing usable was stored.
    bool restore();
    // Stores the window's placement: xxresOK when written, xxresKO when there was nothing to store
    // or the registry refused the write, xxresERROR on another failure.
    TxxResult save();
    // Deletes the stored value: xxresOK when done, xxresKO when it could not be deleted,
    // xxresERROR when the registry failed otherwise.
    TxxResult clear();

    // The stored text for the window, or empty.
    QString storedValue() const;

    // The areas the dialog rules bound a placement by; a test may set them, otherwise the form's
    // screen gives them.
    void setAreasForTest(const QRect &workArea, const QRect &screen);

private:
    bool usable() const;
    TxxResult store(const QString &text);
    QRect workArea() const;
    QRect screenRect() const;
    bool restoreDialog(const WindowPlacement &stored, bool anyStored);
    bool restoreMainWindow(const WindowPlacement &stored);
    void applyWithinScreen(QRect target, const QRect &screen);

    QPointer<QWidget> m_form;
    Rules m_rules;
    QString m_section;
    QString m_valueName;
    QString m_iniFile;
    QRect m_testWorkArea;
    QRect m_testScreen;
};
