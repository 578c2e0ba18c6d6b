#pragma once

#include "ui/app/main_window.h"

// The program's composition root: what the main window and the document windows are given to
// work with. Called once by main, before the main window is made.
TVL20W001::Services MakeMainWindowServices();
