/*
 * Declares the QMainWindow subclass, whose explicit constructor keeps a widget pointer from
 * silently converting into a window.
 */
#pragma once

#include <QMainWindow>

// The main window.
class TVL20W001 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TVL20W001(QWidget *parent = nullptr);
};
