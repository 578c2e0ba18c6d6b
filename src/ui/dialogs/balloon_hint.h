#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QToolButton;

// The balloon itself: a frameless pop-up with a tail pointing at an anchor point, an icon, a
// bold title, a text and a close button.
class BalloonWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BalloonWidget(QWidget *parent = nullptr);

    void setContent(const QIcon &icon, const QString &title, const QString &text);
    // Places the balloon so that its tail points at `anchor` (global coordinates).
    void pointAt(const QPoint &anchor);

    QString title() const;
    QString text() const;
    QPoint anchor() const { return m_anchor; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPainterPath outline() const;

    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_text;
    QToolButton *m_close;
    QPoint m_anchor;
    bool m_tailOnTop = true;
    int m_tailX = 20;
};

// Balloon hints pointing at a control (or a point of a form), hidden again after a delay.
// Kind: -1 error, 0 warning, 1 information, anything else the application's icon.
// A balloon shows only while its control (or form) can be seen and reached: shown, not behind
// a modal window of another window. It follows the control when its window moves or is laid out
// anew, and goes as soon as the control stops being visible or a modal window covers it.
class BalloonHint : public QObject
{
    Q_OBJECT
public:
    explicit BalloonHint(QObject *parent = nullptr);
    ~BalloonHint() override;

    // Reading gives 3500 when never set; values of 0 or less are ignored.
    int delay() const { return m_delay == 0 ? 3500 : m_delay; }
    void setDelay(int ms);

    void ShowBalloon(QWidget *control, const QString &text, const QString &title, int kind);
    void ShowBalloonAt(QWidget *form, int x, int y, const QString &text, const QString &title, int kind);
    void ShowBalloonLater(QWidget *control, const QString &text, const QString &title, int kind);
    void HideBalloon();

    // The balloon shown now, or nullptr.
    BalloonWidget *visibleBalloon() const;
    // The control the visible balloon points at (nullptr for a balloon at a point).
    QWidget *balloonControl() const { return m_shownControl; }

    static QString defaultTitle(int kind);
    static QIcon iconForKind(int kind);

    // True when `point` of `target` (a control, or a form) is in sight of the user: the target
    // visible with a size, its window neither minimised nor behind a modal window of another,
    // and nothing else of that window over the point.
    static bool canPointAt(const QWidget *target, const QPoint &point);

Q_SIGNALS:
    void balloonShown();
    void balloonHidden();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showAt(QWidget *owner, const QPoint &globalAnchor, const QString &text, const QString &title, int kind);
    void onShowTimer();
    // Where the tail of a balloon at `control` points, in its coordinates.
    static QPoint controlPoint(const QWidget *control);
    // Follows `point` of `target` (what the balloon points at) and its window; null stops.
    void watch(QWidget *target, const QPoint &point);
    // Hides the balloon when its point is out of sight; otherwise the tail follows it.
    void checkSight();

    BalloonWidget *m_balloon = nullptr;
    QTimer m_hideTimer;
    int m_delay = 0;
    QTimer m_showTimer;
    bool m_laterAtPoint = false;
    QPointer<QWidget> m_laterForm;
    int m_laterX = 0;
    int m_laterY = 0;
    QPointer<QWidget> m_laterControl;
    QString m_laterText;
    QString m_laterTitle;
    int m_laterKind = 0;
    QPointer<QWidget> m_shownControl;
    // What the visible balloon points at: the control, or the form and the point in it.
    QPointer<QWidget> m_watched;
    QPointer<QWidget> m_watchedWindow;
    QPoint m_watchedPoint;
    QTimer m_sightTimer;
};
