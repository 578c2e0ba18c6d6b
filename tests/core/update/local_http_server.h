/*
 * Replies are prepared in advance with page(), redirect() and silent(), which store the complete
 * bytes of an HTTP answer under a path. When a client connects, its bytes are gathered per socket
 * until the request head is complete, then counted and matched to the stored answer. Everything
 * runs from signals, so the test's thread must keep its event loop turning.
 */
#pragma once

// A tiny HTTP server on 127.0.0.1 for the update-check tests: each path answers with a fixed
// reply (a page, a redirect, an error) or never answers at all.

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class LocalHttpServer : public QTcpServer
{
public:
    LocalHttpServer()
    {
        // Port 0 lets the system pick a free port, so addresses have to come from url().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }
    void page(const QString &path, const QByteArray &body, int status = 200)
    {
        m_replies[path] = reply(status, body, {});
    }
    void redirect(const QString &path, const QString &to)
    {
        m_replies[path] = reply(302, QByteArray(), "Location: " + url(to).toString().toLatin1() + "\r\n");
    }
    // The request is read and never answered.
    void silent(const QString &path) { m_replies[path] = QByteArray(); }
    int requests() const { return m_requests; }

private:
    static QByteArray reply(int status, const QByteArray &body, const QByteArray &headers)
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/html; charset=utf-8\r\n" + headers
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // A request may arrive in pieces; the blank line marks the end of its head.
        if (!buffer.contains("\r\n\r\n"))
            return;
        ++m_requests;
        const QString path = QString::fromLatin1(buffer.split(' ').value(1));
        const QByteArray answer = m_replies.value(path, reply(404, "absent", {}));
        // Empty is the mark left by silent(): the connection stays open without a reply.
        if (answer.isEmpty())
            return;
        socket->write(answer);
        // Closes only after the pending bytes are sent.
        socket->disconnectFromHost();
    }

    QHash<QString, QByteArray> m_replies;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_requests = 0;
};
