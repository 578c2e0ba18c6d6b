/*
 * Sets up what the whole process shares: folders, names, version, progress gauge, general log,
 * local address and kind of session. The constructor's order matters, since the log folder lies
 * inside the temporary one, the log's file name needs that folder, and the log's heading needs the
 * version. A folder that cannot be had leaves its field empty and construction goes on. Temporary
 * names gathered during the run are deleted by the destructor while the log is still open, so that
 * failures can be recorded.
 */
#include "core/common/app_environment.h"

#include "core/common/clock.h"
#include "core/common/file_utils.h"
#include "core/common/log_file.h"
#include "core/common/progress_gauge.h"
#include "core/common/system_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Not owned. Null before the first object is built and again after that one is destroyed.
AppEnvironment *g_general = nullptr;

std::shared_ptr<const SystemProbe> &probeSlot()
{
    // Created at first use, so it does not depend on the order in which static objects are
    // initialised.
    static std::shared_ptr<const SystemProbe> probe = std::make_shared<SystemProbe>();
    return probe;
}

} // namespace

AppEnvironment *appEnvironment()
{
    return g_general;
}

// To affect the address and session records, a probe must be set before the AppEnvironment is
// built, as the constructor asks for them. Null brings back the standard probe.
void AppEnvironment::SetSystemProbe(std::shared_ptr<const SystemProbe> probe)
{
    probeSlot() = probe ? std::move(probe) : std::make_shared<SystemProbe>();
}

AppEnvironment::AppEnvironment()
{
    // One object per process: a second one is marked as such and leaves the first registered.
    if (!g_general) {
        g_general = this;
        FRegistered = true;
    }

    // Program folder and name.
    const QString program = LogProgramPath();
    const QFileInfo exe(program);
    FAppDir = IncludeTrailingPathDelimiter(exe.absolutePath());
    // Only the last suffix is dropped: scan.v2.exe gives scan.v2.
    FAppName = exe.completeBaseName();
    if (FAppName.isEmpty())
        FAppName = QCoreApplication::applicationName();

    // Private temporary folder and the log folder inside it.
    if (const Result<QString> temp = GetPrivateTempFolder()) {
        FTempDir = *temp;
        // A temporary folder /tmp/x/ and the name scan give /tmp/x/~scan/. If the folder cannot be
        // made, FLogDir stays empty, the log gets an empty file name and the purge is skipped.
        const QString logDir = FTempDir + QLatin1Char('~') + FAppName + QLatin1Char('/');
        if (QDir().mkpath(logDir))
            FLogDir = logDir;
    } else {
        FTempDirError = temp.detail();
    }

    // The general log's name, the temporary-file prefix and the documents folder.
    if (!FLogDir.isEmpty())
        FGeneralLogsFilename
            = FLogDir + QStringLiteral("general_") + MakeLogFileStamp(appClock().now()) + QStringLiteral(".log");
    FTempFilenamePrefixe = QStringLiteral("~XX");
    FMyDocumentsDirectory = GetMyDocumentsFolder();

    // The gauge, busy colour blue.
    FMyGauge = createProgressGauge();
    FMyGauge->SetBusyColor(clBlue);

    // Version.
    FOriginalFileVersion = LogProgramVersion();
    FVersion = FOriginalFileVersion + SubReleaseVersion();

    // The general log and its opening records.
    openGeneralLog();

    // Logs older than 90 days go.
    if (!FLogDir.isEmpty())
        PurgeOldFiles(FLogDir, 90);
}

AppEnvironment::~AppEnvironment()
{
    // Goes first because it reads the list cleared next and writes its failures to the general
    // log.
    deleteTempFiles();
    FMyListeTempFilenames.clear();
    FMyGauge.reset();
    FMyListeAddressesIP.clear();
    if (FGeneralLogs) {
        (void)AddLogLineAndSave(FGeneralLogs.get(), xxresOK, QStringLiteral("Fermeture des traces générales"));
        FGeneralLogs.reset();
    }
    // A second object was never registered, so its end leaves the first one reachable.
    if (FRegistered && g_general == this)
        g_general = nullptr;
}

void AppEnvironment::openGeneralLog()
{
    FGeneralLogs = std::make_unique<QStringList>();
    const QString bits = IsApplication64bit() ? QStringLiteral(" (64-bit)") : QStringLiteral(" (32-bit)");
    InitLogList(*FGeneralLogs, FGeneralLogsFilename, QStringLiteral("Traces générales"),
        QStringLiteral("Version ") + FVersion + bits);
    AddGeneralLog(xxresOK, QStringLiteral("Ouverture des traces générales"));
    logAddresses();
    logSession();
}

// Picks FMyIP from the probe's list. A single address is taken whatever its range; among several,
// the first with the private prefix tested below wins. With none, FMyIP stays empty and no local
// address is logged.
void AppEnvironment::logAddresses()
{
    FMyListeAddressesIP = probeSlot()->IPv4Addresses();
    FMyIP.clear();
    const int n = int(FMyListeAddressesIP.size());
    if (n == 0) {
        AddGeneralLog(xxresKO, QStringLiteral("Le poste de travail n'a pas d'adresse IP v4"));
    } else if (n == 1) {
        AddGeneralLog(xxresOK, QStringLiteral("Le poste de travail a 1 adresse IP v4"));
        FMyIP = FMyListeAddressesIP.first();
    } else {
        AddGeneralLog(xxresOK, QStringLiteral("Le poste de travail a %1 adresses IP v4").arg(n));
        for (const QString &ip : std::as_const(FMyListeAddressesIP)) {
            if (ip.startsWith(QLatin1String("192.168."))) {
                FMyIP = ip;
                break;
            }
        }
        if (FMyIP.isEmpty()) {
            // Reached only when none of several addresses matched; the loopback address then
            // stands in, so FMyIP is not left empty.
            AddGeneralLog(xxresKO, QStringLiteral("L'adresse IP v4 a été forcée."));
            FMyIP = QStringLiteral("127.0.0.1");
        }
    }
    if (!FMyIP.isEmpty())
        AddGeneralLog(xxresOK, QStringLiteral("IP locale : %1").arg(FMyIP));
}

void AppEnvironment::logSession()
{
    const SystemProbe &probe = *probeSlot();
    // Cleared first, so that a failed check leaves both flags false. The remote-desktop question
    // is put only for a session known to be remote.
    FIsRemoteSession = false;
    FIsRDPSession = false;
    const Result<bool> remote = probe.RemoteSession();
    if (!remote) {
        AddGeneralLog(
            xxresERROR, QStringLiteral("Échec de contrôle de la session locale : \"%1\"").arg(remote.detail()));
        return;
    }
    if (!*remote) {
        AddGeneralLog(xxresOK, QStringLiteral("Session locale"));
        return;
    }
    FIsRemoteSession = true;
    AddGeneralLog(xxresKO, QStringLiteral("Session distante"));
    // A probe that fails here leaves the session taken as not a remote-desktop one, unlogged.
    if (const Result<bool> rdp = probe.RDPSession(); rdp) {
        FIsRDPSession = *rdp;
        if (*rdp)
            AddGeneralLog(xxresKO, QStringLiteral("   Session RDP"));
        else
            AddGeneralLog(xxresOK, QStringLiteral("   Session non RDP"));
    }
}

void AppEnvironment::deleteTempFiles()
{
    for (qsizetype i = FMyListeTempFilenames.size() - 1; i >= 0; --i) {
        const QString &name = FMyListeTempFilenames.at(i);
        const QFileInfo fi(name);
        // exists() follows links, so a link whose target is gone reads as missing; the second test
        // keeps such a link among the files to delete.
        if (!fi.exists() && !fi.isSymLink())
            continue;
        if (!QFile::remove(name))
            AddGeneralLog(
                xxresERROR, QStringLiteral("Échec de la suppression du fichier temporaire : \"%1\"").arg(name));
    }
}

TxxResult AppEnvironment::AddGeneralLog(TxxResult MyTypeMsg, const QString &sMsg)
{
    return AddLogLineAndSave(FGeneralLogs.get(), MyTypeMsg, sMsg).legacyResult();
}

QString AppEnvironment::GetTempFilename(const QString &sPrefixe, const QString &sExtension)
{
    if (FTempDir.isEmpty())
        return QString();
    const QString prefix = sPrefixe.isEmpty() ? FTempFilenamePrefixe : sPrefixe;
    // The names already given out are passed along, since their files may not have been created
    // yet.
    const QString name = MakeUniqueFileName(FTempDir, prefix, sExtension, FMyListeTempFilenames);
    if (!name.isEmpty())
        AddTempFilename(name);
    return name;
}

// Registering a name hands the file over for deletion when this object ends. A name added twice
// does no harm: the second pass finds the file gone and skips it.
void AppEnvironment::AddTempFilename(const QString &sTempFilename)
{
    FMyListeTempFilenames.append(sTempFilename);
}

void AppEnvironment::SetGaugeColor(TColor c)
{
    // Remembered even when there is no gauge to colour.
    FGaugeColor = c;
    if (FMyGauge)
        FMyGauge->SetBusyColor(c);
}
