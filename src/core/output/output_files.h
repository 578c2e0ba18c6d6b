#pragma once

// Names, steps and logs of the multi-document outputs (assembly into one PDF, block save).

#include "core/common/result.h"

#include <QString>
#include <QStringList>

namespace output {

// Gauge step of a run over `count` documents sharing `span` percent: span / count rounded up.
int GaugeStep(int span, int count);

// Output file of the block save: `folder` with a trailing "/" added when missing, `name`, the
// counter left-padded with "0" to 5 digits (longer numbers are kept whole) and `extension`.
QString SaveBlocFileName(const QString &folder, const QString &name, qint64 counter, const QString &extension);

// `folder` with a trailing path delimiter ("/" unless it already ends with "/" or "\").
QString WithTrailingDelimiter(const QString &folder);

// The extension of a format item such as "Images JPEG (*.JPG)": the text between "*" and ")".
// Empty when the item has no such part.
QString FormatItemExtension(const QString &item);

// Writes `lines` over `logDir` + `fileName`, UTF-8, each line ended by CR LF. Unavailable when
// the folder is unknown; the atomic writer's failure when the file cannot be written.
Outcome WriteOutputLog(const QString &logDir, const QString &fileName, const QStringList &lines);

} // namespace output
