#pragma once

// What the program asks of the operating system around its own process: start again with the
// OCR engine's thread limit set, and close the main window when the system asks the program to
// end. One implementation per system (process_platform_posix.cpp, process_platform_windows.cpp).

class QWidget;

// The OCR engine reads its thread limit (OMP_THREAD_LIMIT) once, when the process starts. When
// the variable is not set, sets it to 1 and starts the program again in place, with the same
// arguments; returns only when that could not be done (the program then goes on as it is).
void RestartWithOcrThreadLimit(char **argv);

// When the system asks the program to end, closes `mainWindow` as its close box does (open
// documents are asked about first). Call once, after the application object exists.
void CloseOnTerminationRequest(QWidget *mainWindow);
