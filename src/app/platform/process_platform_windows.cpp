#include "app/platform/process_platform.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

// Windows has no termination signals for a windowed program: it sends WM_CLOSE, and
// WM_QUERYENDSESSION at log-off, which Qt already delivers to the main window as a close event.
void CloseOnTerminationRequest(QWidget *) { }

#endif
