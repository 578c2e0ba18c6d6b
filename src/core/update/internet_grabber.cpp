#include "core/update/internet_grabber.h"

#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

InternetGrabber::InternetGrabber(QObject *parent)
    : QObject(parent)
    , FManager(new QNetworkAccessManager(this))
    , FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer, &QTimer::timeout, this, &InternetGrabber::onTimeOut);
}

InternetGrabber::~InternetGrabber()
{
    Reset();
}

bool InternetGrabber::SystemReportsConnection()
{
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return true;
    return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

bool InternetGrabber::IsConnected() const
{
    return FConnectionTest ? FConnectionTest() : SystemReportsConnection();
}

void InternetGrabber::Reset()
{
    FTimer->stop();
    FBusy = false;
    if (FReply) {
        QNetworkReply *reply = FReply;
        FReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void InternetGrabber::Grab(const QUrl &url)
{
    Reset();
    FStream.clear();
    FLines.clear();
    FTooLarge = false;
    if (!IsConnected()) {
        QTimer::singleShot(0, this, [this] { Q_EMIT finished(0, QStringList(), FErrorText); });
        return;
    }
    FBusy = true;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    FReply = FManager->get(request);
    connect(FReply, &QNetworkReply::readyRead, this, &InternetGrabber::onReadyRead);
    connect(FReply, &QNetworkReply::finished, this, &InternetGrabber::onFinished);
    FTimer->start(FTimeOut);
}

void InternetGrabber::onReadyRead()
{
    if (!FReply || !FReply->isOpen())
        return;
    FStream += FReply->read(MaxPageBytes + 1 - FStream.size());
    if (FStream.size() > MaxPageBytes) {
        // Nothing the update check needs is that large: stop reading.
        FTooLarge = true;
        FReply->abort();
    }
}

void InternetGrabber::onFinished()
{
    if (!FReply)
        return;
    QNetworkReply *reply = FReply;
    onReadyRead();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (FTooLarge) {
        FErrorText = QStringLiteral("La page dépasse la taille admise (%1 octets)").arg(MaxPageBytes);
        end(0);
    } else if (status != 0 && (status < 200 || status > 299)) {
        FErrorText = QStringLiteral("Le serveur a répondu %1 %2")
                         .arg(status)
                         .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                         .trimmed();
        end(0);
    } else if (reply->error() != QNetworkReply::NoError) {
        FErrorText = reply->errorString();
        end(0);
    } else {
        QString text = QString::fromUtf8(FStream);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        FLines = text.split(u'\n');
        if (!FLines.isEmpty() && FLines.constLast().isEmpty())
            FLines.removeLast();
        FErrorText.clear();
        end(1);
    }
}

void InternetGrabber::onTimeOut()
{
    FErrorText = QStringLiteral("Timeout interne dépassé (%1 ms)").arg(FTimeOut);
    end(-1);
}

void InternetGrabber::end(int result)
{
    const QStringList lines = result == 1 ? FLines : QStringList();
    const QString error = FErrorText;
    Reset();
    Q_EMIT finished(result, lines, error);
}
