/*
 * Checks the search for a newer version: a page is fetched, the line after a marker gives the
 * published version, this is compared with the application's own, and a newer one is announced.
 * Comparing and reading are tested alone on tables, then the whole path runs through UpdateCheck
 * with a local server and an announcer that only records. UpdateCheck answers by signal, fetched
 * or checked, so the fixture waits on the event loop. The check box answer is kept in the registry
 * and outlives a test, which is why SetUp deletes it each time.
 */
#include "core/update/update_check.h"

#include "core/settings/registry.h"
#include "core/update/local_http_server.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A section of its own, with CheckUpdates and UpdateURL under its Default subkey. No store is
// installed here, so the values go to the current one and what one test leaves there the next one
// finds.
const QString section = QStringLiteral("Software\\KYP\\UpdateCheckTest\\");

// Records every announcement; answers the dialog's check box as told.
class RecordingAnnouncer : public UpdateAnnouncer
{
public:
    // checkAgain is null when the dialog has no check box. Otherwise it points to the caller's
    // flag, which must arrive as true; writing keepChecking into it is how the user's answer gets
    // back.
    void ShowNewVersion(const QString &instruction, const QString &content, const QString &detail,
        const QString &footer, bool *checkAgain) override
    {
        dialogs << QStringList { instruction, content, detail, footer };
        dialogHadCheckBox = checkAgain != nullptr;
        if (checkAgain) {
            EXPECT_TRUE(*checkAgain);
            *checkAgain = keepChecking;
        }
    }
    void ShowAlert(const QString &caption, const QString &text) override { alerts << QStringList { caption, text }; }
    void SetStatusText(const QString &text, bool autoReset) override
    {
        statuses << text;
        EXPECT_TRUE(autoReset);
    }

    QList<QStringList> dialogs, alerts;
    QStringList statuses;
    bool dialogHadCheckBox = false;
    bool keepChecking = true;
};

// Puts the version on the line right after the marker. The spaces around the marker are
// deliberate: it has to be found on an indented line too.
QByteArray pageWith(const QByteArray &versionLine)
{
    return "<html><body>\n<h1>Vellumio</h1>\n   <!-- Version Vellumio -->  \n" + versionLine + "\n</body></html>\n";
}

class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            RegDeleteValue(RegJoinKey(section, QStringLiteral("Default")), QStringLiteral("CheckUpdates")).ok());
    }

    // Leaves checkUpdates and timeOutMs at the defaults of the structure, which the start-up and
    // time-out tests rely on. isConnected answers true so that the fetch goes ahead whatever the
    // state of the network.
    TUpdateCheckSettings settingsFor(const QString &appVersion, const QString &path)
    {
        TUpdateCheckSettings s;
        s.appVersion = appVersion;
        s.registrySection = section;
        s.pageUrl = server.url(path);
        s.isConnected = [] { return true; };
        return s;
    }
    // Runs FetchPublishedVersion: {result, found, version}.
    std::tuple<int, bool, QString> fetch(const QString &appVersion, const QByteArray &page)
    {
        server.page(QStringLiteral("/index.html"), page);
        UpdateCheck check(settingsFor(appVersion, QStringLiteral("/index.html")), announcer);
        QSignalSpy spy(&check, &UpdateCheck::fetched);
        check.FetchPublishedVersion();
        EXPECT_TRUE(spy.wait(60000));
        // A failed EXPECT_TRUE does not end the method, so spy[0] may be read only after this
        // test. The -1 matches no expected result.
        if (spy.isEmpty())
            return { -1, false, QString() };
        return { spy[0][0].toInt(), spy[0][1].toBool(), spy[0][2].toString() };
    }
    // Runs CheckForUpdates and returns {result, found}. manual is true for a check the user asks
    // for and false for the one at start-up.
    std::pair<int, bool> run(TUpdateCheckSettings settings, bool manual, int waitMs = 60000)
    {
        UpdateCheck check(std::move(settings), announcer);
        QSignalSpy spy(&check, &UpdateCheck::checked);
        check.CheckForUpdates(manual);
        EXPECT_TRUE(spy.wait(waitMs));
        // Kept in the fixture because check is gone when this method returns.
        lastError = check.ErrorText();
        if (spy.isEmpty())
            return { -1, false };
        return { spy[0][0].toInt(), spy[0][1].toBool() };
    }

    LocalHttpServer server;
    RecordingAnnouncer announcer;
    QString lastError;
};

} // namespace

TEST(UpdateVersionTest, ComparesTheFourFieldsInOrder)
{
    struct Case {
        const char *published, *app;
        bool newer;
    } cases[] = {
        { "2.4.1.0", "2.4.1.0", false }, { "2.4.2.0", "2.4.1.0", true },
        { "2.4.9.0", "2.5.0.0", false }, // field 2 decides
        { "10.0.0.0", "9.9.9.9", true }, // numbers, not text
        { "2.4.1.1", "2.4.1.0", true }, { "2.4", "2.4.0.0", false }, // a missing field counts as 0
        { "2.4.1.0", ".", false }, // no application version: no comparison
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.published) + " vs " + c.app);
        EXPECT_EQ(IsNewerVersion(QString::fromLatin1(c.published), QString::fromLatin1(c.app)), c.newer);
    }
}

TEST(UpdateVersionTest, ReadsTheLineAfterTheMarker)
{
    const QString marker = PublishedVersionMarker();
    struct Case {
        QStringList lines;
        int result;
        const char *version;
    } cases[] = {
        { { QStringLiteral("x"), marker, QStringLiteral("Version : 2.4.1.0 (12 avril 2024)") }, 0, "2.4.1.0" },
        { { QStringLiteral("  ") + marker + QStringLiteral(" "),
              QStringLiteral("  <p><b>Version : 2.4.2.0 (mai 2024)</b></p>") },
            0, "2.4.2.0" },
        { { QStringLiteral("<p>rien</p>"), QStringLiteral("Version : 2.4.2.0") }, 2, "" }, // no marker
        { { QStringLiteral("Version : 2.4.2.0"), marker }, 2, "" }, // marker last
        { { marker, QStringLiteral("Version : bientôt (juin)") }, 2, "" }, // not a number
        { { marker, QStringLiteral("Version 2.4.2.0") }, 2, "" }, // no ":"
        { { marker, QStringLiteral("Version : 2.4.2.0"), marker, QStringLiteral("Version : 9.9.9.9") }, 0, "2.4.2.0" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.join(QStringLiteral(" / ")).toStdString());
        // Starts with a text so that a failure leaving the variable untouched would show: with
        // result 2 it has to be emptied.
        QString version = QStringLiteral("stale");
        EXPECT_EQ(ReadPublishedVersion(c.lines, version), c.result);
        EXPECT_EQ(version, QString::fromUtf8(c.version));
    }
}

TEST_F(UpdateCheckTest, FetchesThePublishedVersionFromTheServer)
{
    struct Case {
        const char *app;
        QByteArray line;
        int result;
        bool found;
        const char *version;
    } cases[] = {
        { "2.4.1.0", "Version : 2.4.1.0 (12 avril 2024)", 0, false, "2.4.1.0" },
        { "2.4.1.0", "Version : 2.4.2.0 (mai 2024)", 0, true, "2.4.2.0" },
        { "2.5.0.0", "Version : 2.4.9.0 (juin 2024)", 0, false, "2.4.9.0" },
        { "2.4.1.0", "<p><b>Version : 2.4.2.0 (mai 2024)</b></p>", 0, true, "2.4.2.0" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const auto [result, found, version] = fetch(QString::fromLatin1(c.app), pageWith(c.line));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(version, QString::fromLatin1(c.version));
    }
    // No marker, or the marker on the last line: nothing published.
    EXPECT_EQ(std::get<0>(fetch(QStringLiteral("2.4.1.0"), "<html>\nVersion : 2.4.2.0\n</html>\n")), 2);
    EXPECT_EQ(std::get<0>(fetch(QStringLiteral("2.4.1.0"), "<html>\nVersion : 2.4.2.0\n<!-- Version Vellumio -->")), 2);
    // Two of the pages offered a newer version and still no dialog came: FetchPublishedVersion
    // only reports, and announcing is left to CheckForUpdates.
    EXPECT_TRUE(announcer.dialogs.isEmpty());
}

TEST_F(UpdateCheckTest, ManualCheckAnnouncesANewerVersionThreeWays)
{
    server.page(QStringLiteral("/index.html"), pageWith("<p><b>Version : 2.4.2.0 (mai 2024)</b></p>"));
    const auto [result, found] = run(settingsFor(QStringLiteral("2.4.1.0"), QStringLiteral("/index.html")), true);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(found);
    const QString message = QStringLiteral("La version 2.4.2.0 est disponible en téléchargement sur Internet.");
    // Ends the test when there is no dialog, since dialogs[0] would then be out of range.
    ASSERT_EQ(announcer.dialogs.size(), 1);
    EXPECT_EQ(announcer.dialogs[0],
        QStringList({ QStringLiteral("Nouvelle version disponible !"),
            message + QStringLiteral("\nVous devriez la télécharger et l'installer dès que possible."),
            QStringLiteral("Vous possédez actuellement la version 2.4.1.0."),
            QStringLiteral("Rendez-vous sur https://www.vellumio.fr/") }));
    // A check the user asks for passes a null checkAgain; the box belongs to the start-up dialog.
    EXPECT_FALSE(announcer.dialogHadCheckBox);
    EXPECT_EQ(announcer.alerts,
        QList<QStringList> { QStringList({ QStringLiteral("Nouvelle version disponible !"), message }) });
    EXPECT_EQ(announcer.statuses, QStringList { message });
}

TEST_F(UpdateCheckTest, StartUpCheckWithTheSettingOffShowsNoDialog)
{
    server.page(QStringLiteral("/index.html"), pageWith("Version : 2.4.2.0"));
    TUpdateCheckSettings s = settingsFor(QStringLiteral("2.4.1.0"), QStringLiteral("/index.html"));
    // The setting silences the dialog alone: the page is still fetched, the version found, and the
    // alert and the status text still appear.
    s.checkUpdates = false;
    const auto [result, found] = run(s, false);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(found);
    EXPECT_TRUE(announcer.dialogs.isEmpty());
    EXPECT_EQ(announcer.alerts.size(), 1);
    EXPECT_EQ(announcer.statuses.size(), 1);
}

TEST_F(UpdateCheckTest, ClearingTheStartUpBoxStoresFalse)
{
    server.page(QStringLiteral("/index.html"), pageWith("Version : 2.4.2.0"));
    const QString key = RegJoinKey(section, QStringLiteral("Default"));
    // run takes the settings by value, so the same s serves both checks with its checkUpdates
    // unchanged.
    TUpdateCheckSettings s = settingsFor(QStringLiteral("2.4.1.0"), QStringLiteral("/index.html"));

    // Left checked: nothing written.
    run(s, false);
    EXPECT_TRUE(announcer.dialogHadCheckBox);
    const Result<bool> before = RegReadBool(key, QStringLiteral("CheckUpdates"), true);
    ASSERT_TRUE(before.ok());
    EXPECT_TRUE(before.value());
    // RegReadBool gives its default true for a missing value too, so only the store itself can
    // show that nothing was written.
    EXPECT_FALSE(RegBackend().readValue(key, QStringLiteral("CheckUpdates")).has_value());

    announcer.keepChecking = false;
    run(s, false);
    // The false set through checkAgain must now be stored. It stays there after the test, until
    // the next SetUp deletes it.
    ASSERT_TRUE(RegBackend().readValue(key, QStringLiteral("CheckUpdates")).has_value());
    const Result<bool> after = RegReadBool(key, QStringLiteral("CheckUpdates"), true);
    ASSERT_TRUE(after.ok());
    EXPECT_FALSE(after.value());
}

TEST_F(UpdateCheckTest, NothingIsAnnouncedWithoutANewerVersionOrAConnection)
{
    server.page(QStringLiteral("/same.html"), pageWith("Version : 2.4.1.0"));
    server.page(QStringLiteral("/nomarker.html"), "<html>Version : 3.0.0.0</html>");
    EXPECT_EQ(
        run(settingsFor(QStringLiteral("2.4.1.0"), QStringLiteral("/same.html")), false), std::make_pair(0, false));
    EXPECT_EQ(
        run(settingsFor(QStringLiteral("2.4.1.0"), QStringLiteral("/nomarker.html")), true), std::make_pair(0, false));
    // No page is set up for this path: a fetch that fails also ends as 0 with nothing found, even
    // when the user asked for the check.
    EXPECT_EQ(run(settingsFor(QStringLiteral("2.4.1.0"), QStringLiteral("/absent")), true), std::make_pair(0, false));

    TUpdateCheckSettings offline = settingsFor(QStringLiteral("2.4.1.0"), QStringLiteral("/same.html"));
    offline.isConnected = [] { return false; };
    // The runs above have already sent requests, so the count is compared with its value here and
    // not with 0. Result 1 stands for no connection.
    const int before = server.requests();
    EXPECT_EQ(run(offline, true), std::make_pair(1, false));
    EXPECT_EQ(server.requests(), before);
    EXPECT_TRUE(announcer.dialogs.isEmpty());
    EXPECT_TRUE(announcer.alerts.isEmpty());
    EXPECT_TRUE(announcer.statuses.isEmpty());
}

// The real time-out of the check: ten seconds.
TEST_F(UpdateCheckTest, AServerThatNeverAnswersEndsAfterTenSeconds)
{
    server.silent(QStringLiteral("/index.html"));
    TUpdateCheckSettings s = settingsFor(QStringLiteral("2.4.1.0"), QStringLiteral("/index.html"));
    // The settings leave the time-out at its default, so this line fixes that default before the
    // run depends on it.
    EXPECT_EQ(s.timeOutMs, 10000);
    QElapsedTimer clock;
    clock.start();
    // Ended by its own time-out (its text says so), not before ten seconds; the wait here gives
    // up only long after.
    EXPECT_EQ(run(s, true, 120000), std::make_pair(0, false));
    // Leaves 100 ms for a timer that fires a little early.
    EXPECT_GE(clock.elapsed(), 9900);
    // The time-out is not visible in the result, which is 0 with nothing found as for other failed
    // fetches; only the error text tells it apart.
    EXPECT_EQ(lastError, QStringLiteral("Timeout interne dépassé (10000 ms)"));
    EXPECT_TRUE(announcer.dialogs.isEmpty());
    EXPECT_TRUE(announcer.alerts.isEmpty());
}

TEST_F(UpdateCheckTest, TheAddressCanBeReplacedInTheRegistry)
{
    const QString key = RegJoinKey(section, QStringLiteral("Default"));
    // SetUp deletes CheckUpdates only, so this test removes UpdateURL itself, before the first
    // read and again at its end.
    ASSERT_TRUE(RegDeleteValue(key, QStringLiteral("UpdateURL")).ok());
    EXPECT_EQ(UpdatePageUrl(section).scheme(), QStringLiteral("https"));
    ASSERT_TRUE(
        RegWriteString(key, QStringLiteral("UpdateURL"), QStringLiteral("http://127.0.0.1:8080/page.html")).ok());
    EXPECT_EQ(UpdatePageUrl(section), QUrl(QStringLiteral("http://127.0.0.1:8080/page.html")));
    // Anything but a web address keeps the built-in one.
    ASSERT_TRUE(RegWriteString(key, QStringLiteral("UpdateURL"), QStringLiteral("file:///etc/passwd")).ok());
    // The stored text is a well-formed address, but its scheme is file, so it is passed over
    // without an error and the host is the built-in one.
    EXPECT_EQ(UpdatePageUrl(section).host(), QStringLiteral("www.vellumio.fr"));
    EXPECT_TRUE(RegDeleteValue(key, QStringLiteral("UpdateURL")).ok());
}
