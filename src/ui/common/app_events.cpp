/*
 * Queues the scanner refresh event on the application object, so the sender carries on before it
 * is handled.
 */
#include "ui/common/app_events.h"

#include <QCoreApplication>

void PostRefreshScanner()
{
    // Without an application object there is no receiver, and the notice is dropped.
    if (QCoreApplication::instance())
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(VLRefreshScannerEvent));
}
