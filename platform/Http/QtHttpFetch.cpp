#include "platform/Http/QtHttpFetch.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace brindo {

QtHttpFetch::QtHttpFetch() = default;

QtHttpFetch::~QtHttpFetch()
{
    // Replies are children of the manager; their finished handlers must not
    // run into callers that are going away with us.
    const auto replies = manager_.findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies) {
        reply->disconnect();
        reply->abort();
    }
}

QString QtHttpFetch::timeoutDescription(int timeoutMs)
{
    return QStringLiteral("the request timed out after %1 s").arg(timeoutMs / 1000.0, 0, 'g', 3);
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

    // Why we aborted a reply, if we did.
    enum class Cut { none, timedOut, tooLarge };
    auto cut = std::make_shared<Cut>(Cut::none);
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, reply, [reply, cut] {
        if (*cut == Cut::none) {
            *cut = Cut::timedOut;
            reply->abort();
        }
    });
    limit->start(std::max(timeoutMs, 0));
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cut](qint64 received, qint64) {
        if (received > kMaximumBodyBytes && *cut == Cut::none) {
            *cut = Cut::tooLarge;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, limit, cut, timeoutMs, done = std::move(done)] {
        limit->stop();
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        HttpResult result;
        if (*cut == Cut::tooLarge) {
            result = HttpResult::failure(QStringLiteral("the answer was larger than %1 bytes").arg(kMaximumBodyBytes));
        } else if (*cut == Cut::timedOut || reply->error() == QNetworkReply::TimeoutError) {
            result = HttpResult::failure(timeoutDescription(timeoutMs));
        } else if (status.isValid() && status.toInt() > 0) {
            // An HTTP answer, whatever its status: 404 is a status, not a failure.
            result = HttpResult::response(status.toInt(), reply->read(kMaximumBodyBytes));
        } else {
            result = HttpResult::failure(reply->errorString());
        }
        done(result);
    });
}

} // namespace brindo
