#pragma once

// Mirrors a progress bar on the program's launcher/taskbar button. On desktops that honour the
// com.canonical.Unity.LauncherEntry signal (KDE Plasma, the Ubuntu dock) the value shows on
// the button; without a session bus nothing is sent. The mirrored value and state are kept so
// that callers can read what the button shows.

#include <QObject>
#include <QString>

class TxxTaskbarProgress : public QObject
{
    Q_OBJECT
public:
    enum State { NoProgress, Indeterminate, Normal, Error, Paused };

    explicit TxxTaskbarProgress(QObject *parent = nullptr);
    ~TxxTaskbarProgress() override;

    // Takes the bar's range, position, state and style, in this order: value (unless in
    // marquee), then state: no progress when the position is the minimum without marquee,
    // else normal/error/paused; in marquee, indeterminate.
    void mirror(int minimum, int maximum, int position, State barState, bool marquee);
    // Clears the button.
    void clear();

    // Last position taken from the bar; the fraction and state the button shows.
    int position() const { return m_position; }
    double fraction() const { return m_fraction; }
    State state() const { return m_state; }

    // Desktop entry the launcher knows the program by ("application://fr.vellumio.Vellumio.desktop"):
    // the application's desktop file name, else its lower-case name.
    static QString applicationUri();
    // Whether updates go out on a session bus.
    bool connected() const;
    // Sends on `bus` instead of the session bus (a private bus in tests); an empty name
    // restores the session bus.
    static void useBus(const QString &connectionName);

private:
    void send();

    int m_position = 0;
    double m_fraction = 0.0;
    State m_state = NoProgress;
    bool m_sentVisible = false;
};
