#pragma once

// Connects the main window's commands and start-up steps to the subsystems that carry them out.
// Called once, before the main window is made (its start-up steps run in its constructor).
void InstallApplicationWiring();

// Once the main window exists: documents open in its tab area.
class TVL20W001;
void AttachDocumentsTo(TVL20W001 &window);
