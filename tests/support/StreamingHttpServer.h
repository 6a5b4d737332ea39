#pragma once

#include <QByteArray>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace brindo::test {

// An HTTP server on 127.0.0.1 for tests that answers one GET with a chunked
// body of `totalBytes`, streamed as fast as the client takes it. It runs on a
// thread of its own, so the client's event loop does not set its pace, and it
// stops by itself: when the body is out, when the client goes, or at the
// deadline. It counts the body bytes the kernel took from it.
class StreamingHttpServer {
public:
    explicit StreamingHttpServer(qint64 totalBytes, std::chrono::milliseconds deadline = std::chrono::seconds(30))
        : totalBytes_(totalBytes)
        , deadline_(std::chrono::steady_clock::now() + deadline)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 1) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~StreamingHttpServer()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }

    StreamingHttpServer(const StreamingHttpServer&) = delete;
    StreamingHttpServer& operator=(const StreamingHttpServer&) = delete;

    bool isListening() const { return port_ != 0; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(port_)); }
    // Body bytes handed to the kernel so far.
    qint64 bytesSent() const { return sent_; }
    // Whether the server has stopped: body out, client gone, or deadline.
    bool isDone() const { return done_; }
    // Whether the client went before the whole body was out.
    bool clientLeftEarly() const { return leftEarly_; }

private:
    static constexpr int kChunkBytes = 64 * 1024;
    static constexpr int kPollMs = 50;

    bool expired() const { return stop_ || std::chrono::steady_clock::now() >= deadline_; }

    // Waits for `events` on `fd` until the deadline; false when it passed or the wait failed.
    bool waitFor(int fd, short events) const
    {
        while (!expired()) {
            pollfd entry{fd, events, 0};
            const int ready = ::poll(&entry, 1, kPollMs);
            if (ready > 0) {
                return true;
            }
            if (ready < 0) {
                return false;
            }
        }
        return false;
    }

    // Sends all of `data`; false once the client has gone or time is up.
    bool sendAll(int fd, const char* data, qsizetype size) const
    {
        while (size > 0) {
            if (!waitFor(fd, POLLOUT)) {
                return false;
            }
            const ssize_t written = ::send(fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                    continue;
                }
                return false;
            }
            data += written;
            size -= written;
        }
        return true;
    }

    void serve()
    {
        serveOne();
        done_ = true;
    }

    void serveOne()
    {
        if (!waitFor(listener_, POLLIN)) {
            return;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        // A small send buffer: what the kernel holds for the client stays small.
        const int sendBuffer = kChunkBytes;
        ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n") && waitFor(client, POLLIN)) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            request.append(buffer, got);
        }
        if (request.contains("\r\n\r\n")) {
            stream(client);
        }
        ::close(client);
    }

    void stream(int client)
    {
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\n"
                                "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        if (!sendAll(client, head.constData(), head.size())) {
            return;
        }
        const QByteArray chunk
            = QByteArray::number(kChunkBytes, 16) + "\r\n" + QByteArray(kChunkBytes, ' ') + "\r\n";
        while (sent_ < totalBytes_) {
            if (!sendAll(client, chunk.constData(), chunk.size())) {
                leftEarly_ = true;
                return;
            }
            sent_ += kChunkBytes;
        }
        const QByteArray last = "0\r\n\r\n";
        sendAll(client, last.constData(), last.size());
    }

    qint64 totalBytes_;
    std::chrono::steady_clock::time_point deadline_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> done_ = false;
    std::atomic<bool> leftEarly_ = false;
    std::atomic<qint64> sent_ = 0;
    std::thread thread_;
};

} // namespace brindo::test
