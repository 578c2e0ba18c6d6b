#include "core/ocr/engine_thread_limit.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

// Not done here yet: with an OCR engine built with OpenMP, set the variable with _wputenv_s and
// start the program again with CreateProcessW (GetModuleFileNameW, GetCommandLineW), waiting
// for it and returning its exit code. Until then the program's shortcut may set the variable.
void RestartWithEngineThreadLimit(char **) { }

#endif
