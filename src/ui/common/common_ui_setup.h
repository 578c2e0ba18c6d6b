#pragma once

// Plugs the windows of the common library into the core: the core's messages show as task
// dialogs and its gauges as gauge windows. Called once at start-up, before the settings object
// is made.
void InstallCommonUiHooks();
