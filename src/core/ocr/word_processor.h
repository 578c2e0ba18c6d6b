#pragma once

// Hand-over of a text to the word processor (LibreOffice Writer here): its detection, and a
// connection object that keeps its own log ("word2010_<stamp>.log" in the general log folder) and
// opens a new untitled document holding a text.

#include "core/common/result.h"

#include <QString>
#include <QStringList>

#include <memory>

// The word processor's program on the path ("soffice", else "libreoffice"), or empty.
QString FindWordProcessorProgram();

// Label "Writer " + version from the program's "--version" answer ("LibreOffice 7.4.7.2 …");
// "Writer (n.c.)" when it gives no version.
QString WordProcessorLabel(const QString &versionAnswer);

// The word processor found on this machine.
struct WordProcessorInfo {
    QString label; // "Writer 7.4.7.2"
};

// Looks for the word processor: Unavailable, with "LibreOffice Writer n'est pas installé" as
// detail, when there is none.
Result<WordProcessorInfo> GetWordInfo();

class TxxMsWord2010
{
public:
    // Opens the log ("Traces Word 2000", "Ouverture des traces Word 2000") and purges the log
    // folder of files older than 90 days.
    TxxMsWord2010();
    // Deletes the temporary files (last first; a failure is logged), then writes "Fermeture des
    // traces générales". The word processor keeps running.
    ~TxxMsWord2010();
    TxxMsWord2010(const TxxMsWord2010 &) = delete;
    TxxMsWord2010 &operator=(const TxxMsWord2010 &) = delete;

    // Opens a new untitled document holding `text` (lines at CR LF, accents kept): the text goes
    // into a temporary template that the word processor is started with ("soffice -n"). A given
    // `templateFile` that exists is ignored beyond that: the text makes the template. Done once
    // started; otherwise Unavailable (no word processor, or it did not start) or WriteFailed (the
    // template could not be written), the logged reason as detail.
    Outcome NewDocumentWithText(const QString &templateFile, const QString &text);

    // Adds an entry to the object's log and saves it.
    void AddWordLog(TxxResult kind, const QString &text);

    QString LogFile() const { return FLogFile; }
    QString LogDir() const { return FLogDir; }
    const QStringList &Log() const { return *FLog; }
    QStringList TempFiles() const { return FTempFiles; }

private:
    std::unique_ptr<QStringList> FLog;
    QString FLogFile;
    QString FProgramStem;
    QString FTempDir;
    QString FLogDir;
    QStringList FTempFiles;
    QString FTempPrefix = QStringLiteral("~W2K");
};
