#pragma once

#include <QString>
#include <QStringList>

// Checks that text recognition can run for `language` ("FRA"): the recognition engine's data
// for that language is installed. True with a description of what was found; false with the
// reason. The folders searched are the program's own (ProgramOcrDataFolders), then TESSDATA_PREFIX,
// then the usual system folders.
bool CheckOcrEngine(const QString &language, QString &description, QString &error);

// The folders where the engine's language data is looked for, in order.
QStringList OcrDataFolders();
