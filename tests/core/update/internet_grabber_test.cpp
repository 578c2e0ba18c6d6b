/*
 * Fetches pages from a local HTTP server and checks the result code, lines and error text carried
 * by the finished signal. The result is 1 when the page was read, 0 when it was not (no
 * connection, HTTP error, too many redirects, page too big) and -1 when the time-out ended the
 * wait. Each test sets its own connection test before the first fetch, so the outcome does not
 * hang on the real network.
 */
#include "core/update/internet_grabber.h"

#include "core/update/local_http_server.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// result starts at -2, which no test expects, so a signal that never came is not taken for the
// time-out's -1.
struct Grabbed {
    int result = -2;
    QStringList lines;
    QString error;
};

// wait runs the event loop and counts only signals that arrive meanwhile, so finished must be
// emitted after Grab has returned, even when there is no connection.
Grabbed grab(InternetGrabber &grabber, const QUrl &url, int waitMs = 60000)
{
    QSignalSpy spy(&grabber, &InternetGrabber::finished);
    grabber.Grab(url);
    EXPECT_TRUE(spy.wait(waitMs));
    Grabbed g;
    if (spy.isEmpty())
        return g;
    g.result = spy[0][0].toInt();
    g.lines = spy[0][1].toStringList();
    g.error = spy[0][2].toString();
    return g;
}

} // namespace

TEST(InternetGrabberTest, ReadsThePageAsLines)
{
    LocalHttpServer server;
    // Neither CR nor LF may stay in the lines, and the final line break must not add an empty one.
    server.page(
        QStringLiteral("/index.html"), "<html>\r\n<!-- Version Vellumio -->\r\nVersion : 2.4.1.0\r\n</html>\r\n");
    InternetGrabber grabber;
    grabber.SetConnectionTest([] { return true; });
    const Grabbed g = grab(grabber, server.url(QStringLiteral("/index.html")));
    EXPECT_EQ(g.result, 1);
    EXPECT_EQ(g.error, QString());
    EXPECT_EQ(g.lines,
        QStringList({ QStringLiteral("<html>"), QStringLiteral("<!-- Version Vellumio -->"),
            QStringLiteral("Version : 2.4.1.0"), QStringLiteral("</html>") }));
    EXPECT_FALSE(grabber.Busy());
}

TEST(InternetGrabberTest, FailuresAreReportedWithTheirReason)
{
    LocalHttpServer server;
    server.page(QStringLiteral("/missing"), "gone", 404);
    server.page(QStringLiteral("/big"), QByteArray(InternetGrabber::MaxPageBytes + 10, 'x'));
    server.page(QStringLiteral("/end"), "ok");
    // Three redirects are followed, a fourth is refused.
    server.redirect(QStringLiteral("/r1"), QStringLiteral("/r2"));
    server.redirect(QStringLiteral("/r2"), QStringLiteral("/r3"));
    server.redirect(QStringLiteral("/r3"), QStringLiteral("/end"));
    server.redirect(QStringLiteral("/r0"), QStringLiteral("/r1"));
    InternetGrabber grabber;
    grabber.SetConnectionTest([] { return true; });

    // From /r1 the way is /r2, /r3, /end: three redirects. Starting at /r0 adds the fourth.
    Grabbed g = grab(grabber, server.url(QStringLiteral("/r1")));
    EXPECT_EQ(g.result, 1);
    EXPECT_EQ(g.lines, QStringList { QStringLiteral("ok") });

    g = grab(grabber, server.url(QStringLiteral("/r0")));
    EXPECT_EQ(g.result, 0);
    EXPECT_FALSE(g.error.isEmpty());

    g = grab(grabber, server.url(QStringLiteral("/missing")));
    EXPECT_EQ(g.result, 0);
    EXPECT_TRUE(g.error.contains(QStringLiteral("404"))) << g.error.toStdString();

    // Ten bytes over the limit are enough, and no part of the page is handed on.
    g = grab(grabber, server.url(QStringLiteral("/big")));
    EXPECT_EQ(g.result, 0);
    EXPECT_EQ(g.error, QStringLiteral("La page dépasse la taille admise (1048576 octets)"));
    EXPECT_TRUE(g.lines.isEmpty());
}

TEST(InternetGrabberTest, NotConnectedFetchesNothing)
{
    LocalHttpServer server;
    server.page(QStringLiteral("/index.html"), "page");
    InternetGrabber grabber;
    grabber.SetConnectionTest([] { return false; });
    const Grabbed g = grab(grabber, server.url(QStringLiteral("/index.html")));
    EXPECT_EQ(g.result, 0);
    // Being offline gives no error text, and the request count shows that the connection is tested
    // before anything is sent.
    EXPECT_EQ(g.error, QString());
    EXPECT_EQ(server.requests(), 0);
}

TEST(InternetGrabberTest, AServerThatNeverAnswersEndsAfterTheTimeOut)
{
    LocalHttpServer server;
    server.silent(QStringLiteral("/index.html"));
    InternetGrabber grabber;
    grabber.SetConnectionTest([] { return true; });
    grabber.SetTimeOut(300);
    // Ended by the time-out (its text says so), not before it.
    QElapsedTimer clock;
    clock.start();
    const Grabbed g = grab(grabber, server.url(QStringLiteral("/index.html")));
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_EQ(g.result, -1);
    EXPECT_EQ(g.error, QStringLiteral("Timeout interne dépassé (300 ms)"));
    EXPECT_FALSE(grabber.Busy());
}
