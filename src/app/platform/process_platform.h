#pragma once

// What the program asks of the operating system around its own process: close the main window
// when the system asks the program to end (the restart with the OCR engine's thread limit is in
// core/ocr/engine_thread_limit_*.cpp, shared with the batch tool). One implementation per system
// (process_platform_posix.cpp, process_platform_windows.cpp).

class QWidget;

// When the system asks the program to end, closes `mainWindow` as its close box does (open
// documents are asked about first). Call once, after the application object exists.
void CloseOnTerminationRequest(QWidget *mainWindow);
