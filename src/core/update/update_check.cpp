#include "core/update/update_check.h"

#include "core/common/text_utils.h"
#include "core/settings/app_settings.h"
#include "core/settings/registry.h"
#include "core/update/internet_grabber.h"

#include <QRegularExpression>
#include <QTimer>

#include <optional>

QString PublishedVersionMarker()
{
    return QStringLiteral("<!-- Version Vellumio -->");
}

QString ProductSiteAddress()
{
    return QStringLiteral("https://www.vellumio.fr/");
}

QUrl UpdatePageUrl(const QString &registrySection)
{
    const QUrl builtIn(QStringLiteral("https://www.vellumio.fr/index.html"));
    const Result<QString> configured
        = RegReadString(RegJoinKey(registrySection, QStringLiteral("Default")), QStringLiteral("UpdateURL"), QString());
    if (!configured.ok())
        return builtIn;
    const QUrl url(configured->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        || url.host().isEmpty())
        return builtIn;
    return url;
}

namespace {

// The fields of a version text ("2.4.1.0"), or nothing when it is not 1 to 4 numbers.
std::optional<QList<int>> versionFields(const QString &text)
{
    // At most 9 digits per field, so that toInt cannot overflow: 999999999 still fits in an int.
    static const QRegularExpression shape(QStringLiteral("^\\d{1,9}(\\.\\d{1,9}){0,3}$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    QList<int> fields;
    for (const QString &f : text.split(u'.'))
        fields << f.toInt();
    // Padding lets versions of different length be compared field by field: "2.4" becomes 2, 4, 0,
    // 0.
    while (fields.size() < 4)
        fields << 0;
    return fields;
}

} // namespace

int ReadPublishedVersion(const QStringList &lines, QString &version)
{
    version.clear();
    const QString marker = PublishedVersionMarker();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].trimmed().contains(marker))
            continue;
        // The first marker decides: when nothing usable follows it, later markers are not tried.
        if (i + 1 >= lines.size())
            return 2;
        const QString text = HtmlToText(lines[i + 1].trimmed());
        const QString candidate
            = ExtractField(ExtractField(text, QStringLiteral(":"), 2), QStringLiteral("("), 1).trimmed();
        if (!versionFields(candidate))
            return 2;
        version = candidate;
        return 0;
    }
    return 2;
}

bool IsNewerVersion(const QString &published, const QString &appVersion)
{
    if (appVersion == QLatin1String(".") || published == appVersion)
        return false;
    const auto pub = versionFields(published);
    const auto app = versionFields(appVersion);
    if (!pub)
        return false;
    // An application version that cannot be parsed counts as older than any valid published one.
    if (!app)
        return true;
    for (int i = 0; i < 4; ++i)
        if ((*pub)[i] != (*app)[i])
            return (*pub)[i] > (*app)[i];
    return false;
}

UpdateAnnouncer::~UpdateAnnouncer() = default;

TUpdateCheckSettings TUpdateCheckSettings::From(const AppSettings &general)
{
    TUpdateCheckSettings s;
    s.appVersion = general.AppVersion();
    s.checkUpdates = general.CheckUpdates();
    s.canAccessInternet = general.CanAccessInternet();
    s.registrySection = general.DefaultRegistrySection();
    s.pageUrl = UpdatePageUrl(s.registrySection);
    return s;
}

UpdateCheck::UpdateCheck(TUpdateCheckSettings settings, UpdateAnnouncer &announcer, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_announcer(announcer)
    , m_grabber(new InternetGrabber(this))
{
    m_grabber->SetTimeOut(m_settings.timeOutMs);
    if (m_settings.isConnected)
        m_grabber->SetConnectionTest(m_settings.isConnected);
    connect(m_grabber, &InternetGrabber::finished, this, &UpdateCheck::onGrabbed);
    // Whoever listens to `checked` may read the outcome from the object as well.
    connect(
        this, &UpdateCheck::checked, this,
        [this](int result, bool found) {
            m_checkResult = result;
            m_found = found;
        },
        Qt::DirectConnection);
}

UpdateCheck::~UpdateCheck() = default;

bool UpdateCheck::Busy() const
{
    return m_grabber->Busy();
}

void UpdateCheck::FetchPublishedVersion()
{
    m_version.clear();
    m_error.clear();
    m_fetchResult = -1;
    if (!m_grabber->IsConnected()) {
        QTimer::singleShot(0, this, [this] { fetchDone(1, false); });
        return;
    }
    m_grabber->Grab(m_settings.pageUrl);
}

void UpdateCheck::CheckForUpdates(bool manual)
{
    m_manual = manual;
    if (!m_settings.canAccessInternet) {
        QTimer::singleShot(0, this, [this] { Q_EMIT checked(0, false); });
        return;
    }
    if (!m_grabber->IsConnected()) {
        QTimer::singleShot(0, this, [this] { Q_EMIT checked(1, false); });
        return;
    }
    m_checking = true;
    FetchPublishedVersion();
}

void UpdateCheck::onGrabbed(int result, const QStringList &lines, const QString &error)
{
    m_error = error;
    int fetchResult = 2;
    bool found = false;
    if (result == 1) {
        fetchResult = ReadPublishedVersion(lines, m_version);
        if (fetchResult == 0)
            found = IsNewerVersion(m_version, m_settings.appVersion);
        else
            m_error = QStringLiteral("La page %1 n'indique aucune version publiée")
                          .arg(m_settings.pageUrl.toDisplayString());
    }
    fetchDone(fetchResult, found);
}

void UpdateCheck::fetchDone(int fetchResult, bool found)
{
    m_fetchResult = fetchResult;
    Q_EMIT fetched(fetchResult, found, m_version);

    if (!m_checking)
        return;
    m_checking = false;
    if (fetchResult != 0 || !found) {
        Q_EMIT checked(0, false);
        return;
    }
    announce(m_version);
    Q_EMIT checked(0, true);
}

void UpdateCheck::announce(const QString &version)
{
    const QString message = QStringLiteral("La version %1 est disponible en téléchargement sur Internet.").arg(version);
    const QString instruction = QStringLiteral("Nouvelle version disponible !");
    const QString content = message + QStringLiteral("\n")
        + QStringLiteral("Vous devriez la télécharger et l'installer dès que possible.");
    const QString detail = QStringLiteral("Vous possédez actuellement la version %1.").arg(m_settings.appVersion);
    const QString footer = QStringLiteral("Rendez-vous sur %1").arg(ProductSiteAddress());
    if (m_manual) {
        m_announcer.ShowNewVersion(instruction, content, detail, footer, nullptr);
    } else if (m_settings.checkUpdates) {
        bool checkAgain = true;
        m_announcer.ShowNewVersion(instruction, content, detail, footer, &checkAgain);
        if (!checkAgain)
            clearCheckAtStartUp();
    }
    m_announcer.ShowAlert(instruction, message);
    m_announcer.SetStatusText(message, true);
}

// The settings object keeps its value for the rest of the run; only the stored one changes.
void UpdateCheck::clearCheckAtStartUp()
{
    const QString key = RegJoinKey(m_settings.registrySection, QStringLiteral("Default"));
    // A refused write leaves the check on at the next start.
    if (RegWriteBool(key, QStringLiteral("CheckUpdates"), false).ok())
        (void)RegFlush();
}
