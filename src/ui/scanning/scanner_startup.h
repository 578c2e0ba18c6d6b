#pragma once

// What the program does with the acquisition service at start-up.

#include <QString>

class AcquisitionService;

// Initialises the acquisition service with the program's identity and write-back of the chosen
// source on. False when the library or the source manager could not be loaded (the message was
// shown): the main window then skips the rest of its start-up.
bool InitScanningService(AcquisitionService &service, const QString &appVersion);
