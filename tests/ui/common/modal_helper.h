#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `act` on the modal dialog as soon as it is on screen (gives up after 5 s).
inline void whenModalShown(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    auto *tries = new int(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        QWidget *w = QApplication::activeModalWidget();
        if ((w && w->isVisible()) || ++*tries > 250) {
            timer->stop();
            timer->deleteLater();
            delete tries;
            if (w)
                act(w);
        }
    });
    timer->start(20);
}
