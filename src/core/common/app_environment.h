#pragma once

#include "core/common/color.h"
#include "core/common/result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ProgressGauge;
class SystemProbe;

// What the run knows of its environment: paths, temporary files, the general log, the machine's
// IPv4 address, the session kind and the progress gauge. There is one per process: the program's
// settings (AppSettings) are made as one.
class AppEnvironment
{
public:
    // Registers itself as the process-wide object unless one is already registered (then the
    // first one stays registered and this one says so through IsSecondInstance), finds the
    // folders, opens the general log with its opening records and purges old logs. What went
    // wrong is reported by IsSecondInstance and TempDirError; the user interface tells the user.
    AppEnvironment();
    // Deletes the registered temporary files (newest first), frees the gauge and closes the
    // general log with its closing record.
    virtual ~AppEnvironment();

    AppEnvironment(const AppEnvironment &) = delete;
    AppEnvironment &operator=(const AppEnvironment &) = delete;

    // Paths, each with a trailing "/". TempDir and LogDir are empty when the private temporary
    // folder was refused (see TempDirError).
    QString AppName() const { return FAppName; }
    QString AppDir() const { return FAppDir; }
    QString TempDir() const { return FTempDir; }
    QString LogDir() const { return FLogDir; }
    QString MyDocumentsDirectory() const { return FMyDocumentsDirectory; }
    // Why the temporary folder was refused; empty when it is in use.
    QString TempDirError() const { return FTempDirError; }
    // Another object was already registered when this one was made.
    bool IsSecondInstance() const { return !FRegistered; }

    // Version of the program ("a.b.c.d") and the base's version (that + SubReleaseVersion).
    QString AppOriginalVersion() const { return FOriginalFileVersion; }
    QString BaseVersion() const { return FVersion; }
    static QString SubReleaseVersion() { return QString(); }
    bool IsApplication64bit() const { return sizeof(void *) == 8; }

    // General log.
    const QStringList *MyGeneralLogs() const { return FGeneralLogs.get(); }
    QString GeneralLogsFilename() const { return FGeneralLogsFilename; }
    TxxResult AddGeneralLog(TxxResult MyTypeMsg, const QString &sMsg);

    // Network and session, as found when the general log was opened.
    QStringList ListIPAddresses() const { return FMyListeAddressesIP; }
    QString LocalIPAddress() const { return FMyIP; }
    bool IsRemoteSession() const { return FIsRemoteSession; }
    bool IsRDPSession() const { return FIsRDPSession; }

    // Temporary files.
    QString TempFilenamePrefixe() const { return FTempFilenamePrefixe; }
    void SetTempFilenamePrefixe(const QString &prefix) { FTempFilenamePrefixe = prefix; }
    // A full path in TempDir for which no file exists and that no earlier call returned, registered
    // for deletion at exit; the file itself is not made. Empty when there is no temporary folder.
    QString GetTempFilename(const QString &sPrefixe, const QString &sExtension);
    void AddTempFilename(const QString &sTempFilename);
    QStringList TempFilenames() const { return FMyListeTempFilenames; }

    // Section of the dialogs' sizes and positions; empty means the default key.
    QString FormSizeNPosRegistrySection() const { return FFormSizeNPosRegistrySection; }
    void SetFormSizeNPosRegistrySection(const QString &s) { FFormSizeNPosRegistrySection = s; }

    // Gauge and colours.
    ProgressGauge *MyGauge() const { return FMyGauge.get(); }
    TColor GaugeColor() const { return FGaugeColor; }
    void SetGaugeColor(TColor c); // also the gauge's busy colour

    // The probes behind the opening records; tests replace them before making the object.
    static void SetSystemProbe(std::shared_ptr<const SystemProbe> probe);

protected:
    // The program's name as the paths, the registry section and the logs use it.
    QString FAppName;

private:
    void openGeneralLog();
    void logAddresses();
    void logSession();
    void deleteTempFiles();

    QString FLogDir;
    QStringList FMyListeTempFilenames;
    QString FAppDir;
    QString FTempDir;
    QString FTempDirError;
    QString FVersion;
    QString FOriginalFileVersion;
    std::unique_ptr<QStringList> FGeneralLogs;
    QString FGeneralLogsFilename;
    QStringList FMyListeAddressesIP;
    QString FMyIP;
    QString FTempFilenamePrefixe;
    QString FMyDocumentsDirectory;
    QString FFormSizeNPosRegistrySection;
    std::unique_ptr<ProgressGauge> FMyGauge;
    TColor FGaugeColor = clBlue;
    bool FIsRemoteSession = false;
    bool FIsRDPSession = false;
    bool FRegistered = false;
};

// The environment of the run (made with the settings, read by the logs, the image readers and the
// hand-overs to other programs), or nullptr before it is made and after it is freed. Process-wide
// on purpose: the machine and the session are one for the whole run.
AppEnvironment *appEnvironment();
