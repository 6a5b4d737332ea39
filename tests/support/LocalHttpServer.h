#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <map>

namespace brindo::test {

// A tiny HTTP server on 127.0.0.1 for tests: it answers every GET with one
// canned response, or holds the connection open without a word.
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
    }
    // The next requests get no answer at all.
    void stayQuiet() { status_ = 0; }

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
        if (status_ == 0) {
            return;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(status_) + " Status\r\n"
            + extraHeaders_
            + "Content-Length: " + QByteArray::number(body_.size()) + "\r\n"
            "Connection: close\r\n\r\n" + body_);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> buffers_;
    int status_ = 200;
    QByteArray body_;
    QByteArray extraHeaders_;
    int requests_ = 0;
};

} // namespace brindo::test
