#pragma once

// Application-wide notices posted to the application object, seen by the main window.

#include <QEvent>

// The scanner panel must be refreshed (posted after every acquisition).
inline const QEvent::Type VLRefreshScannerEvent = QEvent::Type(QEvent::User + 101);

// Posts the refresh notice to the application (parameters 1 and 1, as every sender passes).
void PostRefreshScanner();
