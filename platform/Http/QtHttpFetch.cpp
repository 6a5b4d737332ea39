#include "platform/Http/QtHttpFetch.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace brindo {

namespace {

// The most of an answer Qt holds before we take it.
constexpr qint64 kReadBufferBytes = 256 * 1024;

} // namespace

QtHttpFetch::QtHttpFetch() = default;

QtHttpFetch::~QtHttpFetch()
{
    // Replies are children of the manager; their finished handlers must not
    // run into callers that are going away with us.
    const auto replies = manager_.findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies) {
        reply->disconnect();
        // One that failed is stopped already, and goes with the manager.
        if (reply->error() == QNetworkReply::NoError) {
            reply->abort();
        }
    }
}

QString QtHttpFetch::timeoutDescription(int timeoutMs)
{
    return QStringLiteral("the request timed out after %1 s").arg(timeoutMs / 1000.0, 0, 'g', 3);
}

QString QtHttpFetch::tooLargeDescription()
{
    return QStringLiteral("the answer was larger than %1 bytes").arg(kMaximumBodyBytes);
}

QString QtHttpFetch::unreadableDescription()
{
    return QStringLiteral("the answer could not be read");
}

void QtHttpFetch::get(const QUrl& url, int timeoutMs, std::function<void(const HttpResult&)> done)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt's transfer timeout counts only silence: a server that sends a byte
    // now and then would keep it open for ever. The limit is on the whole
    // request, counted by a timer of our own.
    request.setTransferTimeout(0);
    QNetworkReply* reply = manager_.get(request);
    // Unbounded, Qt's HTTP thread reads the whole answer into memory as fast
    // as it comes, long before we could count it; bounded, it waits for us.
    reply->setReadBufferSize(kReadBufferBytes);

    // Why we aborted a reply, if we did, and the body taken so far.
    enum class Cut { none, timedOut, tooLarge };
    struct Transfer {
        Cut cut = Cut::none;
        QByteArray body;
        // Set once `done` has been called: the outcome is told only once.
        bool answered = false;
    };
    auto transfer = std::make_shared<Transfer>();
    const auto cutOff = [reply, transfer](Cut cut) {
        if (transfer->cut == Cut::none && !transfer->answered) {
            transfer->cut = cut;
            transfer->body = QByteArray();
            reply->abort();
        }
    };
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, reply, [cutOff] { cutOff(Cut::timedOut); });
    limit->start(std::max(timeoutMs, 0));
    // An announced length beyond the limit ends it before the body comes.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [cutOff](qint64, qint64 total) {
        if (total > kMaximumBodyBytes) {
            cutOff(Cut::tooLarge);
        }
    });
    // The body is taken as it arrives and counted whatever its framing (a
    // length, chunks, or until the server closes): one byte past the limit
    // ends the transfer.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, cutOff] {
        if (transfer->cut != Cut::none || transfer->answered) {
            return;
        }
        if (transfer->body.size() + reply->bytesAvailable() > kMaximumBodyBytes) {
            cutOff(Cut::tooLarge);
            return;
        }
        transfer->body += reply->readAll();
    });

    // Tells the outcome once and lets the reply go; a reply deleted while it
    // runs stops its transfer. Its signals stay connected, as Qt's own
    // abort goes through them.
    const auto answer = [reply, limit, transfer, timeoutMs, done = std::move(done)] {
        if (transfer->answered) {
            return;
        }
        transfer->answered = true;
        limit->stop();
        reply->deleteLater();
        if (transfer->cut == Cut::none && transfer->body.size() + reply->bytesAvailable() > kMaximumBodyBytes) {
            transfer->cut = Cut::tooLarge;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.isValid() ? status.toInt() : 0;
        const QNetworkReply::NetworkError error = reply->error();
        HttpResult result;
        if (transfer->cut == Cut::tooLarge) {
            result = HttpResult::failure(tooLargeDescription());
        } else if (transfer->cut == Cut::timedOut || error == QNetworkReply::TimeoutError) {
            result = HttpResult::failure(timeoutDescription(timeoutMs));
        } else if (code >= 400 || (code > 0 && error == QNetworkReply::NoError)) {
            // An HTTP answer, whatever its status: 404 is a status, not a
            // failure. Qt reports an error status only once the whole answer
            // is in.
            transfer->body += reply->readAll();
            result = HttpResult::response(code, std::exchange(transfer->body, QByteArray()));
        } else if (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) {
            // An error about the content of an answer whose status is no
            // error: one Qt would not unpack, such as one that expands far
            // beyond what was sent.
            result = HttpResult::failure(unreadableDescription());
        } else {
            result = HttpResult::failure(reply->errorString());
        }
        done(result);
    };
    // Qt does not always finish a reply it refused: an answer it will not
    // unpack stops the transfer where it is, and no `finished` comes. Any
    // error but our own cut ends the request there and then.
    QObject::connect(reply, &QNetworkReply::errorOccurred, reply, [transfer, answer] {
        if (transfer->cut == Cut::none) {
            answer();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, answer);
}

} // namespace brindo
