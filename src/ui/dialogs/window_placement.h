#pragma once

#include "core/common/result.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

class QWidget;

// Remembers the size and position of a window between runs, in the registry (per user) or in an
// INI file. The stored text is "-" for a maximised window, otherwise "left*top*height*width".
class WindowPlacement : public QObject
{
    Q_OBJECT
public:
    // `form` is the window the component works on (its owner).
    explicit WindowPlacement(QWidget *form);

    QString KYRegSection;
    QString KYRegKey;
    QString KYRegFile;
    bool KYUseReg = true;
    bool KYMainWin = false;

    void RestoreSizeAndPos();
    void SaveSizeAndPos();
    // Deletes the stored value; returns 1 when done, 0 otherwise.
    int ClearSizeAndPos();

    // The stored text for the window, or empty.
    QString storedValue() const;

    // Geometry used for the bounds rules; a test may set them, otherwise the form's screen gives them.
    void setAreasForTest(const QRect &workArea, const QRect &screen);

private:
    bool usable() const;
    QString valueName() const;
    QRect workArea() const;
    QRect screenRect() const;

    QPointer<QWidget> m_form;
    QRect m_testWorkArea;
    QRect m_testScreen;
};

// The main window's placement: position, size and maximised state as one string value
// "left*top*height*width*maximised" under a key of the current user. A placement saved on a screen
// that is gone is brought back onto the current one.
class FormSizeKeeper
{
public:
    FormSizeKeeper(QWidget *form, const QString &section, const QString &valueName);

    // Reads the stored value and applies it (moved back onto the screen when needed); false
    // when nothing usable was stored.
    bool Restore();
    // Stores the window's current placement; a minimised window stores its normal placement.
    TxxResult Save();

    struct Placement {
        QRect geometry; // left, top, width, height
        bool maximized = false;
    };
    static QString encode(const Placement &p);
    static std::optional<Placement> decode(const QString &value);

    QString section() const { return m_section; }
    QString valueName() const { return m_valueName; }

private:
    QPointer<QWidget> m_form;
    QString m_section;
    QString m_valueName;
};
