/*
 * Names and titles the main window and opens it at 1024 by 700 pixels; the user can still resize
 * it.
 */
#include "ui/app/tvl20w001.h"

TVL20W001::TVL20W001(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TVL20W001"));
    setWindowTitle(QStringLiteral("Vellumio"));
    resize(1024, 700);
}
