#include "platform/Http/QtHttpFetch.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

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
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager_.get(request);

    // Qt reports its own transfer timeout as an abort; an abort of ours for a
    // body too large is told apart by this flag.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64) {
        if (received > kMaximumBodyBytes && !*tooLarge) {
            *tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, tooLarge, timeoutMs, done = std::move(done)] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        HttpResult result;
        if (*tooLarge) {
            result = HttpResult::failure(QStringLiteral("the answer was larger than %1 bytes").arg(kMaximumBodyBytes));
        } else if (reply->error() == QNetworkReply::OperationCanceledError
            || reply->error() == QNetworkReply::TimeoutError) {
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
