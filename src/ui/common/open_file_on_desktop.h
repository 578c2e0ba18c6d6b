#pragma once

// Opening a file with the application the desktop associates with its type, the user being told
// when nothing could open it.

#include <QString>

// Opens `file` through the desktop shell (OpenFileWithShell). When the desktop cannot open it, a
// warning says so ("Ouverture impossible !") with the reason as detail; false then.
bool OpenFileOnDesktop(const QString &file);
