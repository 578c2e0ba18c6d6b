#pragma once

#include <memory>

class AcquisitionService;
class TVL20W001;

// The acquisition service of the program: the SANE component with the program's dialogs.
// Made in main before the main window and destroyed after it (the chosen source is then
// written back).
std::unique_ptr<AcquisitionService> CreateScanningService();

// Connects the main window's commands and start-up steps to the subsystems that carry them out,
// the scanning ones to `scanning`, which outlives the main window. Called once, before the main
// window is made (its start-up steps run in its constructor).
void InstallApplicationWiring(AcquisitionService &scanning);

// Once the main window exists: documents open in its tab area.
void AttachDocumentsTo(TVL20W001 &window);
