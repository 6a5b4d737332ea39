#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <map>

namespace brindo::test {

// A tiny HTTP server on 127.0.0.1 for tests: it answers every GET with one
// canned response, holds the connection open without a word, or drips its
// answer a byte at a time. One-off answers, such as a redirect, may go first.
class LocalHttpServer {
public:
    LocalHttpServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }

    QUrl url(const QString& path = QStringLiteral("/appcast.xml")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    bool isListening() const { return server_.isListening(); }
    int requestCount() const { return requests_; }

    // What the next requests get.
    void answer(int status, QByteArray body, QByteArray extraHeaders = {})
    {
        status_ = status;
        body_ = std::move(body);
        extraHeaders_ = std::move(extraHeaders);
        dripMs_ = 0;
    }
    // The next request gets this answer, once, before the standing one; one-off
    // answers go out in the order given.
    void answerOnce(int status, QByteArray body, QByteArray extraHeaders = {})
    {
        once_.push_back({status, std::move(body), std::move(extraHeaders)});
    }
    // The next request is sent on to `location` with a 302.
    void redirectOnce(const QByteArray& location) { answerOnce(302, {}, "Location: " + location + "\r\n"); }
    // The next requests get no answer at all.
    void stayQuiet() { status_ = 0; }
    // The next requests get a 200 whose body comes one byte every `everyMs`.
    void drip(QByteArray body, int everyMs)
    {
        answer(200, std::move(body));
        dripMs_ = everyMs;
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        ++requests_;
        buffers_.erase(socket);
        if (!once_.empty()) {
            const Answer answer = std::move(once_.front());
            once_.pop_front();
            socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n" + answer.extraHeaders
                + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n"
                "Connection: close\r\n\r\n" + answer.body);
            socket->disconnectFromHost();
            return;
        }
        if (status_ == 0) {
            return;
        }
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(status_) + " Status\r\n" + extraHeaders_
            + "Content-Length: " + QByteArray::number(body_.size()) + "\r\n"
            "Connection: close\r\n\r\n";
        if (dripMs_ > 0) {
            socket->write(head);
            startDrip(socket, body_);
            return;
        }
        socket->write(head + body_);
        socket->disconnectFromHost();
    }

    // The timer belongs to the socket and stops with it.
    void startDrip(QTcpSocket* socket, QByteArray body)
    {
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent = qsizetype(0)]() mutable {
            if (sent >= body.size() || socket->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid(sent++, 1));
        });
        timer->start(dripMs_);
    }

    struct Answer {
        int status;
        QByteArray body;
        QByteArray extraHeaders;
    };

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> buffers_;
    std::deque<Answer> once_;
    int status_ = 200;
    QByteArray body_;
    QByteArray extraHeaders_;
    int requests_ = 0;
    int dripMs_ = 0;
};

} // namespace brindo::test
