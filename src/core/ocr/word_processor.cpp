/*
 * Finds LibreOffice, asks its version and opens a text in it as a new document.
 * NewDocumentWithText writes the text to a temporary template, records the file for deletion, then
 * starts the program detached. The constructor settles the temporary folder before the log folder,
 * which may lie inside it, and the destructor deletes the recorded templates. An object should
 * therefore live until the word processor has read its template.
 */
#include "core/ocr/word_processor.h"

#include "core/common/app_environment.h"
#include "core/common/clock.h"
#include "core/common/desktop_shell.h"
#include "core/common/file_utils.h"
#include "core/common/log_file.h"
#include "core/ocr/open_document_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QString programStem()
{
    QString stem = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // An executable path that yields no name falls back to the application's own.
    if (stem.isEmpty())
        stem = QCoreApplication::applicationName();
    return stem;
}

} // namespace

QString FindWordProcessorProgram()
{
    // The order is the preference: "libreoffice" is looked for when "soffice" is not on the path.
    for (const QString &name : { QStringLiteral("soffice"), QStringLiteral("libreoffice") }) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

QString WordProcessorLabel(const QString &versionAnswer)
{
    static const QRegularExpression version(QStringLiteral("\\b(\\d+(?:\\.\\d+)+)\\b"));
    const QRegularExpressionMatch m = version.match(versionAnswer);
    return QStringLiteral("Writer %1").arg(m.hasMatch() ? m.captured(1) : QStringLiteral("(n.c.)"));
}

Result<WordProcessorInfo> GetWordInfo()
{
    const QString program = FindWordProcessorProgram();
    if (program.isEmpty())
        return fail(FailureKind::Unavailable, QStringLiteral("LibreOffice Writer n'est pas installé"));
    QProcess process;
    // Reads the answer whether the program prints it on standard output or standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, { QStringLiteral("--version") }, QIODevice::ReadOnly);
    QString answer;
    // A program that is slow or fails to start leaves the answer empty. That is not a failure: the
    // label becomes "Writer (n.c.)".
    if (process.waitForStarted(5000) && process.waitForFinished(15000))
        answer = QString::fromLocal8Bit(process.readAll());
    else
        process.kill();
    // Lets a killed process be collected before the QProcess is destroyed.
    process.waitForFinished(1000);
    return WordProcessorInfo { WordProcessorLabel(answer) };
}

TxxMsWord2010::TxxMsWord2010()
    : FLog(std::make_unique<QStringList>())
{
    FProgramStem = programStem();
    const Result<QString> temp = GetPrivateTempFolder();
    // Without a private folder the object still works as a log, but NewDocumentWithText refuses
    // with WriteFailed.
    FTempDir = temp ? IncludeTrailingPathDelimiter(*temp) : QString();
    const AppEnvironment *general = appEnvironment();
    // The application's log folder is preferred; otherwise a "~<program>/" folder inside the
    // temporary one. With neither, FLogDir stays empty and nothing is saved.
    if (general && !general->LogDir().isEmpty())
        FLogDir = general->LogDir();
    else if (!FTempDir.isEmpty())
        FLogDir = FTempDir + QLatin1Char('~') + FProgramStem + QLatin1Char('/');
    if (!FLogDir.isEmpty())
        QDir().mkpath(FLogDir);

    FLogFile = FLogDir + QStringLiteral("word2010_") + MakeLogFileStamp(appClock().now()) + QStringLiteral(".log");
    InitLogList(*FLog, FLogFile, QStringLiteral("Traces Word 2000"), QString());
    AddWordLog(xxresOK, QStringLiteral("Ouverture des traces Word 2000"));
    if (!FLogDir.isEmpty())
        PurgeOldFiles(FLogDir, 90);
}

TxxMsWord2010::~TxxMsWord2010()
{
    for (auto it = FTempFiles.crbegin(); it != FTempFiles.crend(); ++it) {
        // A file that is already gone is not an error.
        if (QFileInfo::exists(*it) && !QFile::remove(*it))
            AddWordLog(xxresERROR, QStringLiteral("Échec de la suppression du fichier temporaire : \"%1\"").arg(*it));
    }
    AddWordLog(xxresOK, QStringLiteral("Fermeture des traces générales"));
}

void TxxMsWord2010::AddWordLog(TxxResult kind, const QString &text)
{
    // Without a log folder the entries stay in memory, readable through Log().
    if (FLogDir.isEmpty())
        (void)AddLogLine(FLog.get(), kind, text);
    else
        (void)AddLogLineAndSave(FLog.get(), kind, text);
}

Outcome TxxMsWord2010::NewDocumentWithText(const QString &templateFile, const QString &text)
{
    Q_UNUSED(templateFile)
    const auto refuse = [this](FailureKind kind, const QString &reason) {
        // Logs the same reason that the caller receives, so the two agree.
        AddWordLog(xxresERROR, reason);
        return fail(kind, reason);
    };
    const QString program = FindWordProcessorProgram();
    if (program.isEmpty())
        return refuse(FailureKind::Unavailable, QStringLiteral("LibreOffice Writer n'est pas installé"));
    if (FTempDir.isEmpty())
        return refuse(FailureKind::WriteFailed,
            QStringLiteral("Aucun dossier temporaire n'est disponible pour le modèle du document"));
    const QString model = MakeUniqueFileName(FTempDir, FTempPrefix, QStringLiteral(".ott"), FTempFiles);
    if (model.isEmpty())
        return refuse(FailureKind::WriteFailed,
            QStringLiteral("Impossible de nommer le modèle du document dans « %1 »").arg(FTempDir));
    if (const Outcome written = WriteOpenDocumentText(model, text, true); !written)
        return refuse(FailureKind::WriteFailed, written.detail());
    // Recorded before the program is started, so the destructor deletes the template even when the
    // start fails.
    FTempFiles.append(model);
    AddWordLog(xxresOK, QStringLiteral("Modèle du nouveau document : \"%1\"").arg(model));
    if (!desktopShell().startDetached(program, { QStringLiteral("-n"), model }))
        return refuse(FailureKind::Unavailable, QStringLiteral("Impossible de démarrer « %1 »").arg(program));
    AddWordLog(xxresOK, QStringLiteral("Nouveau document ouvert par \"%1\"").arg(program));
    return Done {};
}
