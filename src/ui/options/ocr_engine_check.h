#pragma once

#include <QString>

// Checks that text recognition can run for `language` ("FRA"): the recognition engine's data
// for that language is where the engine looks for it (FindOcrLanguageData, the same search).
// True with a description of the file found; false with the engine search's reason.
bool CheckOcrEngine(const QString &language, QString &description, QString &error);
