#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QWidget;

// Remembers the size and position of a window between runs, in the registry (per user) or in an
// INI file. The stored text is "-" for a maximised window, otherwise "left*top*height*width".
class TKYFormSizeAndPos : public QObject
{
    Q_OBJECT
public:
    // `form` is the window the component works on (its owner).
    explicit TKYFormSizeAndPos(QWidget *form);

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
