/*
 * Looks for the Tesseract data file of a language without starting the engine. CheckOcrEngine
 * walks the folders of OcrDataFolders in order and stops at the first usable file; if there is
 * none, the error lists every folder tried.
 */
#include "ui/options/ocr_engine_check.h"

#include "core/ocr/text_recognition.h"

#include <QDir>
#include <QFileInfo>

QStringList OcrDataFolders()
{
    // The engine looks in the program's own folders first.
    QStringList folders = ProgramOcrDataFolders();
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty()) {
        // The variable may name the data folder or its parent, so /opt/ocr adds both /opt/ocr and
        // /opt/ocr/tessdata.
        folders << prefix;
        folders << QDir(prefix).filePath(QStringLiteral("tessdata"));
    }
    folders << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata")
            << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata") << QStringLiteral("/usr/share/tessdata")
            << QStringLiteral("/usr/local/share/tessdata");
    return folders;
}

bool CheckOcrEngine(const QString &language, QString &description, QString &error)
{
    description.clear();
    error.clear();
    // File names are in lower case: " FRA " becomes "fra" and leads to fra.traineddata.
    const QString code = language.trimmed().toLower();
    if (code.isEmpty()) {
        error = QStringLiteral("Aucune langue n'est indiquée.");
        return false;
    }
    const QString fileName = code + QStringLiteral(".traineddata");
    for (const QString &folder : OcrDataFolders()) {
        const QFileInfo data(QDir(folder).filePath(fileName));
        // An empty or unreadable file does not end the search; a later folder may hold a good one.
        if (data.isFile() && data.isReadable() && data.size() > 0) {
            description = QStringLiteral("Moteur Tesseract OCR, langue \"%1\" (%2, %3 Ko).")
                              .arg(language.trimmed().toUpper(), QDir::toNativeSeparators(data.absoluteFilePath()))
                              .arg(data.size() / 1024);
            return true;
        }
    }
    error = QStringLiteral("Les données de la langue \"%1\" (%2) sont introuvables dans : %3.")
                .arg(language.trimmed().toUpper(), fileName, OcrDataFolders().join(QStringLiteral(", ")));
    return false;
}
