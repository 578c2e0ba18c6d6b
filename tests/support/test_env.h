#pragma once

#include <QString>

namespace testenv {

// Points HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR at a fresh
// private folder, so a test process never reads or writes the user's own settings, and returns
// that folder. Called by the test mains before the application object exists.
QString isolateUserFolders();

// The root of the private folder made by isolateUserFolders().
QString privateRoot();

// The folder of checked-in fixtures (tests/data).
QString dataDir();

} // namespace testenv
