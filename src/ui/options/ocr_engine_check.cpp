/*
 * Finds the language data a recognition would use and describes the file, or gives the reason it
 * cannot be found; both texts are cleared first, so only one of them is filled on return.
 */
#include "ui/options/ocr_engine_check.h"

#include "core/ocr/text_recognition.h"

#include <QDir>
#include <QFileInfo>

bool CheckOcrEngine(const QString &language, QString &description, QString &error)
{
    description.clear();
    error.clear();
    const QString code = language.trimmed();
    if (code.isEmpty()) {
        error = QStringLiteral("Aucune langue n'est indiquée.");
        return false;
    }
    // The engine's own search: what is found here is what a recognition will read.
    const Result<OcrLanguageData> found = FindOcrLanguageData(code);
    if (!found) {
        error = found.detail();
        return false;
    }
    // The parts are joined without a separator, so folder must end with one.
    const QFileInfo data(found->folder + found->engineLanguage + QStringLiteral(".traineddata"));
    description = QStringLiteral("Moteur Tesseract OCR, langue \"%1\" (%2, %3 Ko).")
                      .arg(code.toUpper(), QDir::toNativeSeparators(data.absoluteFilePath()))
                      .arg(data.size() / 1024);
    return true;
}
