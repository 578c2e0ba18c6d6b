#pragma once

// Whether a newer version of the program has been published. The product site's index page
// carries the line "<!-- Version Vellumio -->" followed by a line such as
// "Version : 2.4.1.0 (12 avril 2024)". The check fetches the page, reads that version and
// announces a newer one through a UpdateAnnouncer (a dialog, the alert toast, the status bar).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class AppSettings;
class InternetGrabber;

// The marker line of the product site's index page.
QString PublishedVersionMarker();
// The product web site (named in the new-version dialog's footer).
QString ProductSiteAddress();
// The index page read by the check: the built-in address, or the string value "UpdateURL" of
// the "Default" key under `registrySection` when it exists and holds an address.
QUrl UpdatePageUrl(const QString &registrySection);

// The version after the marker line: 0 with `version` set; 2 when the page has no marker, the
// marker is the last line, or the line after it holds no version (1 to 4 numbers with ".").
int ReadPublishedVersion(const QStringList &lines, QString &version);
// Compares fields 1 to 4 as numbers (a missing field counts as 0); the first field that differs
// decides. An application version "." is never older.
bool IsNewerVersion(const QString &published, const QString &appVersion);

// What announces a newer version: implemented by the user interface.
class UpdateAnnouncer
{
public:
    virtual ~UpdateAnnouncer();
    // The information dialog with its footer. With `checkAgain`, it carries the check box
    // "Vérifier la présence de mises-à-jour au lancement", checked at first, whose final state
    // is written back.
    virtual void ShowNewVersion(const QString &instruction, const QString &content, const QString &detail,
        const QString &footer, bool *checkAgain)
        = 0;
    virtual void ShowAlert(const QString &caption, const QString &text) = 0;
    virtual void SetStatusText(const QString &text, bool autoReset) = 0;
};

// What one check works with.
struct TUpdateCheckSettings {
    QString appVersion;
    bool checkUpdates = true; // the dialog at start-up
    bool canAccessInternet = true;
    QString registrySection; // "Software\KYP\<program>\": where "CheckUpdates" is cleared
    QUrl pageUrl;
    int timeOutMs = 10000;
    std::function<bool()> isConnected; // empty: the system's report

    static TUpdateCheckSettings From(const AppSettings &general);
};

// One update check. Runs on the event loop of its thread; deletes nothing by itself.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    UpdateCheck(TUpdateCheckSettings settings, UpdateAnnouncer &announcer, QObject *parent = nullptr);
    ~UpdateCheck() override;

    // Reads the published version. `fetched` follows: 0 when the page was read and the marker
    // found (`found` when the version is newer than the application's), 1 when not connected,
    // 2 when the page could not be read or carries no version.
    void FetchPublishedVersion();
    // The whole check. `checked` follows with 0, or 1 when not connected; `found` when a newer
    // version was announced. `manual`: asked by the user (the dialog always shows).
    void CheckForUpdates(bool manual);

    bool Busy() const;
    // Why the page gave no version: the fetch error, or a note that the page carries none.
    QString ErrorText() const { return m_error; }
    // The last result of FetchPublishedVersion (-1 before one ended).
    int FetchResult() const { return m_fetchResult; }
    // The outcome of the last CheckForUpdates (as `checked` gave it).
    int CheckResult() const { return m_checkResult; }
    bool Found() const { return m_found; }
    QString PublishedVersion() const { return m_version; }

Q_SIGNALS:
    void fetched(int result, bool found, const QString &version);
    void checked(int result, bool found);

private:
    void onGrabbed(int result, const QStringList &lines, const QString &error);
    void fetchDone(int fetchResult, bool found);
    void announce(const QString &version);
    void clearCheckAtStartUp();

    TUpdateCheckSettings m_settings;
    UpdateAnnouncer &m_announcer;
    InternetGrabber *m_grabber;
    QString m_error;
    QString m_version;
    int m_fetchResult = -1;
    int m_checkResult = -1;
    bool m_found = false;
    bool m_checking = false;
    bool m_manual = false;
};
