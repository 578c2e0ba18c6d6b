#pragma once

#include <QIcon>
#include <QString>

// The pictures of the document window's commands ("save", "zoom-in", "rotate-right", ...).
QIcon documentIcon(const QString &name);
