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
    if (stem.isEmpty())
        stem = QCoreApplication::applicationName();
    return stem;
}

} // namespace

QString FindWordProcessorProgram()
{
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

TxxResult GetWordInfo(QString &label, bool &present, QString &error)
{
    label.clear();
    present = false;
    const QString program = FindWordProcessorProgram();
    if (program.isEmpty()) {
        error = QStringLiteral("LibreOffice Writer n'est pas installé");
        return xxresKO;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, { QStringLiteral("--version") }, QIODevice::ReadOnly);
    QString answer;
    if (process.waitForStarted(5000) && process.waitForFinished(15000))
        answer = QString::fromLocal8Bit(process.readAll());
    else
        process.kill();
    process.waitForFinished(1000);
    label = WordProcessorLabel(answer);
    present = true;
    error.clear();
    return xxresOK;
}

TxxMsWord2010::TxxMsWord2010()
    : FLog(std::make_unique<QStringList>())
{
    FProgramStem = programStem();
    QString folderError;
    if (GetPrivateTempFolder(FTempDir, folderError) == xxresOK)
        FTempDir = IncludeTrailingPathDelimiter(FTempDir);
    else
        FTempDir.clear();
    const AppEnvironment *general = appEnvironment();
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
        if (QFileInfo::exists(*it) && !QFile::remove(*it))
            AddWordLog(xxresERROR, QStringLiteral("Échec de la suppression du fichier temporaire : \"%1\"").arg(*it));
    }
    AddWordLog(xxresOK, QStringLiteral("Fermeture des traces générales"));
}

void TxxMsWord2010::AddWordLog(TxxResult kind, const QString &text)
{
    if (FLogDir.isEmpty())
        AddLogLine(FLog.get(), kind, text);
    else
        AddLogLineAndSave(FLog.get(), kind, text);
}

TxxResult TxxMsWord2010::NewDocumentWithText(const QString &templateFile, const QString &text, QString &error)
{
    error.clear();
    const QString program = FindWordProcessorProgram();
    if (program.isEmpty()) {
        error = QStringLiteral("LibreOffice Writer n'est pas installé");
        AddWordLog(xxresERROR, error);
        return xxresERROR;
    }
    if (FTempDir.isEmpty()) {
        error = QStringLiteral("Aucun dossier temporaire n'est disponible pour le modèle du document");
        AddWordLog(xxresERROR, error);
        return xxresERROR;
    }
    const QString model = MakeUniqueFileName(FTempDir, FTempPrefix, QStringLiteral(".ott"), FTempFiles);
    if (model.isEmpty()) {
        error = QStringLiteral("Impossible de nommer le modèle du document dans « %1 »").arg(FTempDir);
        AddWordLog(xxresERROR, error);
        return xxresERROR;
    }
    if (!WriteOpenDocumentText(model, text, true, error)) {
        AddWordLog(xxresERROR, error);
        return xxresERROR;
    }
    FTempFiles.append(model);
    AddWordLog(xxresOK, QStringLiteral("Modèle du nouveau document : \"%1\"").arg(model));
    if (!desktopShell().startDetached(program, { QStringLiteral("-n"), model })) {
        error = QStringLiteral("Impossible de démarrer « %1 »").arg(program);
        AddWordLog(xxresERROR, error);
        return xxresERROR;
    }
    AddWordLog(xxresOK, QStringLiteral("Nouveau document ouvert par \"%1\"").arg(program));
    return xxresOK;
}
