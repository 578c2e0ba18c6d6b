#include "ui/common/taskbar_progress.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
// The taskbar button on Windows: ITaskbarList3::SetProgressValue and SetProgressState on the main
// window's handle, with the values mirror() keeps (the TBPF_* states map from State one for one).
#error "Taskbar progress on Windows (ITaskbarList3) is not written yet"
#endif
