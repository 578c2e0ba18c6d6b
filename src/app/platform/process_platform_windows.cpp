#include "app/platform/process_platform.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

// Not done here yet: with an OCR engine built with OpenMP, set the variable with _wputenv_s and
// start the program again with CreateProcessW (GetModuleFileNameW, GetCommandLineW), waiting
// for it and returning its exit code. Until then the program's shortcut may set the variable.
void RestartWithOcrThreadLimit(char **) { }

// Windows has no termination signals for a windowed program: it sends WM_CLOSE, and
// WM_QUERYENDSESSION at log-off, which Qt already delivers to the main window as a close event.
void CloseOnTerminationRequest(QWidget *) { }

#endif
