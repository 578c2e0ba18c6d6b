#pragma once

// Fetches one web page over HTTP(S) for the update check: a connection test first, at most
// three redirects (never from HTTPS down to HTTP), at most 1 MiB read, and a time-out on the
// whole fetch. The fetch runs on the event loop of the calling thread; `finished` reports it.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class InternetGrabber : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeOutMs = 10000;
    static constexpr qint64 MaxPageBytes = 1024 * 1024;
    static constexpr int MaxRedirects = 3;

    explicit InternetGrabber(QObject *parent = nullptr);
    ~InternetGrabber() override;

    int TimeOut() const { return FTimeOut; }
    void SetTimeOut(int milliseconds) { FTimeOut = milliseconds; }

    // Whether the system reports a network connection. Without a network-status backend the
    // machine is taken as connected. Tests and callers may replace the test.
    using ConnectionTest = std::function<bool()>;
    void SetConnectionTest(ConnectionTest test) { FConnectionTest = std::move(test); }
    bool IsConnected() const;
    static bool SystemReportsConnection();

    // Starts fetching `url`; `finished` follows once, from the event loop: 1 with the page's
    // lines (error empty), 0 when not connected (error unchanged) or the fetch failed (error
    // says why), -1 on a time-out ("Timeout interne dépassé (%d ms)"). A fetch already running
    // is abandoned without a report.
    void Grab(const QUrl &url);
    bool Busy() const { return FBusy; }
    // Abandons a running fetch without a report.
    void Reset();
    QString ErrorText() const { return FErrorText; }

Q_SIGNALS:
    void finished(int result, const QStringList &lines, const QString &error);

private:
    void onReadyRead();
    void onFinished();
    void onTimeOut();
    void end(int result);

    QNetworkAccessManager *FManager;
    QTimer *FTimer;
    QPointer<QNetworkReply> FReply;
    QByteArray FStream;
    QStringList FLines;
    ConnectionTest FConnectionTest;
    QString FErrorText;
    int FTimeOut = DefaultTimeOutMs;
    bool FBusy = false;
    bool FTooLarge = false;
};
