#pragma once

// Makes the dialogs' menu and shortcuts open the frame tools: the calendar on today's date
// without its select button, the calculator starting at 0 and the about box. Called once at
// start-up.
void InstallFrameTools();
