/*
 * Turns a progress bar's range, position and style into a fraction and a state, keeps them for the
 * getters and hands them to send(); the destructor clears the button if the last update left a bar
 * on it.
 */
#include "ui/common/taskbar_progress.h"

#include <QGuiApplication>

TxxTaskbarProgress::TxxTaskbarProgress(QObject *parent)
    : QObject(parent)
{
}

TxxTaskbarProgress::~TxxTaskbarProgress()
{
    if (m_sentVisible)
        clear();
}

QString TxxTaskbarProgress::applicationUri()
{
    // The launcher matches the entry by the desktop file the program was installed with.
    QString id = QGuiApplication::desktopFileName();
    if (id.isEmpty())
        id = QCoreApplication::applicationName().toLower();
    if (id.isEmpty())
        id = QStringLiteral("vellumio");
    return QStringLiteral("application://%1.desktop").arg(id);
}

void TxxTaskbarProgress::mirror(int minimum, int maximum, int position, State barState, bool marquee)
{
    m_position = position;
    // A marquee or an empty range keeps the previous fraction, so nothing divides by zero.
    // Position 30 in 10..50 gives 0.5.
    if (!marquee && maximum > minimum)
        m_fraction = qBound(0.0, double(position - minimum) / double(maximum - minimum), 1.0);
    if (!marquee && position == minimum)
        m_state = NoProgress;
    else
        m_state = (barState == Error || barState == Paused) ? barState : Normal;
    if (marquee)
        m_state = Indeterminate;
    send();
}

void TxxTaskbarProgress::clear()
{
    m_position = 0;
    m_fraction = 0.0;
    m_state = NoProgress;
    send();
}
