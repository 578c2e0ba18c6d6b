#pragma once

// The settings the document window's source files read. Outside the settings' lifetime there are
// none: each reader then falls back to its default.

#include "core/settings/app_settings.h"

namespace document_window {

inline AppSettings *settings()
{
    return appSettings();
}

inline int autoResizeSetting()
{
    return settings() ? settings()->AutoResizeDocument() : 0;
}

} // namespace document_window
