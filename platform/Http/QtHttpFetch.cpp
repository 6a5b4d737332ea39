#include "platform/Http/QtHttpFetch.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace brindo {

namespace {

// The most of an answer Qt holds before we take it.
constexpr qint64 kReadBufferBytes = 256 * 1024;
// The most of an address a reason shows.
constexpr qsizetype kMaximumShownAddressLength = 200;

// The statuses that send a GET on to the address in their Location.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty() && isWebScheme(url);
}

// A Location text as the server wrote it, on one short line: its control
// characters percent-encoded.
QString shownLocation(const QByteArray& location)
{
    QByteArray text = location.trimmed().left(kMaximumShownAddressLength);
    QByteArray shown;
    for (const char byte : std::as_const(text)) {
        const auto value = static_cast<unsigned char>(byte);
        shown += value < 0x20 || value == 0x7f ? QByteArray(1, byte).toPercentEncoding() : QByteArray(1, byte);
    }
    return QString::fromUtf8(shown);
}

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

QString QtHttpFetch::lessSafeRedirectDescription()
{
    return QStringLiteral("a redirect from https to plain http is refused");
}

QString QtHttpFetch::tooManyRedirectsDescription()
{
    return QStringLiteral("more than %1 redirects in a row").arg(kMaximumRedirects);
}

QString QtHttpFetch::writtenRedirect(const QUrl& from, const QUrl& to, const QByteArray& location)
{
    const QByteArray text = location.trimmed();
    if (text.isEmpty()) {
        return to.toString(QUrl::FullyEncoded);
    }
    // Read as Qt reads a Location text: one without a scheme is read
    // against `from`.
    if (!QUrl::fromEncoded(text).isRelative()) {
        return QString::fromUtf8(text);
    }
    if (text.startsWith("//")) {
        return from.scheme() + QLatin1Char(':') + QString::fromUtf8(text);
    }
    return to.toString(QUrl::FullyEncoded);
}

std::optional<QString> QtHttpFetch::redirectRefusal(const QUrl& from, const QUrl& to, const QByteArray& location,
                                                    const RedirectRule& rule)
{
    // What came over https must not be replaced on the way by anyone who
    // can read plain http.
    if (from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        return lessSafeRedirectDescription();
    }
    const QString written = writtenRedirect(from, to, location);
    const QUrl writtenUrl(written);
    if (writtenUrl.scheme().compare(to.scheme(), Qt::CaseInsensitive) != 0 || writtenUrl.host() != to.host()
        || writtenUrl.port() != to.port()) {
        return QStringLiteral("a redirect is refused: the address it names is not the one it would reach");
    }
    if (!rule) {
        return std::nullopt;
    }
    const std::optional<QString> reason = rule(written);
    if (!reason) {
        return std::nullopt;
    }
    return QStringLiteral("a redirect to %1").arg(*reason);
}

// One GET across its hops: the one time limit, the body taken so far, and
// the hop under way. Each hop's reply and the limit's timer hold it; it goes
// with the last of them.
struct QtHttpFetch::Transfer {
    // Why we aborted the reply under way, if we did.
    enum class Cut { none, timedOut, tooLarge };

    int timeoutMs = 0;
    RedirectRule redirects;
    std::function<void(const HttpResult&)> done;
    QTimer* limit = nullptr;
    // The hop under way and its address, which a relative redirect is read against.
    QNetworkReply* reply = nullptr;
    QUrl at;
    int redirectsLeft = kMaximumRedirects;
    Cut cut = Cut::none;
    QByteArray body;
    // Set once `done` has been called: the outcome is told only once.
    bool answered = false;

    void cutOff(Cut why)
    {
        if (cut == Cut::none && !answered) {
            cut = why;
            body = QByteArray();
            reply->abort();
        }
    }

    // Tells the outcome once and lets the hop and the timer go; a reply
    // deleted while it runs stops its transfer.
    void answer(const HttpResult& result)
    {
        answered = true;
        limit->stop();
        limit->deleteLater();
        reply->deleteLater();
        done(result);
    }
};

void QtHttpFetch::get(const QUrl& url, int timeoutMs, RedirectRule redirects,
                      std::function<void(const HttpResult&)> done)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->timeoutMs = timeoutMs;
    transfer->redirects = std::move(redirects);
    transfer->done = std::move(done);
    // Qt's transfer timeout counts only silence: a server that sends a byte
    // now and then would keep it open for ever. The limit is on the whole
    // request, redirects and all, counted by a timer of our own.
    transfer->limit = new QTimer(&manager_);
    transfer->limit->setSingleShot(true);
    QObject::connect(transfer->limit, &QTimer::timeout, transfer->limit,
                     [transfer] { transfer->cutOff(Transfer::Cut::timedOut); });
    transfer->limit->start(std::max(timeoutMs, 0));
    startHop(transfer, url);
}

void QtHttpFetch::startHop(const std::shared_ptr<Transfer>& transfer, const QUrl& url)
{
    using Cut = Transfer::Cut;
    QNetworkRequest request(url);
    // Redirects come back to us as answers, and we follow them ourselves
    // (see finishHop): each hop is judged on its Location text as the server
    // wrote it, before anything turns 127.1 into 127.0.0.1.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(0);
    QNetworkReply* reply = manager_.get(request);
    // Unbounded, Qt's HTTP thread reads the whole answer into memory as fast
    // as it comes, long before we could count it; bounded, it waits for us.
    reply->setReadBufferSize(kReadBufferBytes);
    transfer->reply = reply;
    transfer->at = url;
    transfer->body = QByteArray();

    // An announced length beyond the limit ends it before the body comes.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [transfer](qint64, qint64 total) {
        if (total > kMaximumBodyBytes) {
            transfer->cutOff(Cut::tooLarge);
        }
    });
    // The body is taken as it arrives and counted whatever its framing (a
    // length, chunks, or until the server closes): one byte past the limit
    // ends the transfer.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer] {
        if (transfer->cut != Cut::none || transfer->answered) {
            return;
        }
        if (transfer->body.size() + reply->bytesAvailable() > kMaximumBodyBytes) {
            transfer->cutOff(Cut::tooLarge);
            return;
        }
        transfer->body += reply->readAll();
    });
    // Qt does not always finish a reply it refused: an answer it will not
    // unpack stops the transfer where it is, and no `finished` comes. Any
    // error but our own cut ends the request there and then. Its signals stay
    // connected, as Qt's own abort goes through them.
    QObject::connect(reply, &QNetworkReply::errorOccurred, reply, [this, reply, transfer] {
        if (transfer->cut == Cut::none) {
            finishHop(transfer, reply);
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [this, reply, transfer] { finishHop(transfer, reply); });
}

void QtHttpFetch::finishHop(const std::shared_ptr<Transfer>& transfer, QNetworkReply* reply)
{
    using Cut = Transfer::Cut;
    if (transfer->answered || reply != transfer->reply) {
        return;
    }
    if (transfer->cut == Cut::none && transfer->body.size() + reply->bytesAvailable() > kMaximumBodyBytes) {
        transfer->cut = Cut::tooLarge;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.isValid() ? status.toInt() : 0;
    const QNetworkReply::NetworkError error = reply->error();
    const QByteArray location = reply->rawHeader("Location");
    if (transfer->cut == Cut::none && error == QNetworkReply::NoError && isRedirect(code) && !location.isEmpty()) {
        followRedirect(transfer, location);
        return;
    }
    if (transfer->cut == Cut::tooLarge) {
        transfer->answer(HttpResult::failure(tooLargeDescription()));
    } else if (transfer->cut == Cut::timedOut || error == QNetworkReply::TimeoutError) {
        transfer->answer(HttpResult::failure(timeoutDescription(transfer->timeoutMs)));
    } else if (code >= 400 || (code > 0 && error == QNetworkReply::NoError)) {
        // An HTTP answer, whatever its status: 404 is a status, not a
        // failure. Qt reports an error status only once the whole answer
        // is in.
        transfer->body += reply->readAll();
        transfer->answer(HttpResult::response(code, std::exchange(transfer->body, QByteArray())));
    } else if (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) {
        // An error about the content of an answer whose status is no
        // error: one Qt would not unpack, such as one that expands far
        // beyond what was sent.
        transfer->answer(HttpResult::failure(unreadableDescription()));
    } else {
        transfer->answer(HttpResult::failure(reply->errorString()));
    }
}

void QtHttpFetch::followRedirect(const std::shared_ptr<Transfer>& transfer, const QByteArray& location)
{
    // Read as Qt itself reads a Location text: relative to the hop it came from.
    const QUrl to = transfer->at.resolved(QUrl::fromEncoded(location.trimmed()));
    std::optional<QString> refusal;
    if (!to.isValid() || (isWebScheme(to) && to.host().isEmpty())) {
        // Not an address even to Qt (a space in the server's name, say): the
        // rule says what is wrong with the text as written, or it is named.
        const QString written = QString::fromUtf8(location.trimmed());
        const std::optional<QString> reason = transfer->redirects ? transfer->redirects(written) : std::nullopt;
        refusal = reason ? QStringLiteral("a redirect to %1").arg(*reason)
                         : QStringLiteral("a redirect to %1 is refused: it is not a web address with a host")
                               .arg(shownLocation(location));
    } else if (!isWebAddress(to)) {
        // Never a file of this machine, nor any other kind of address.
        refusal = QStringLiteral("a redirect to %1 is refused: only http and https are followed")
                      .arg(to.toDisplayString().left(kMaximumShownAddressLength));
    } else if (--transfer->redirectsLeft < 0) {
        refusal = tooManyRedirectsDescription();
    } else {
        refusal = redirectRefusal(transfer->at, to, location, transfer->redirects);
    }
    if (refusal) {
        transfer->answer(HttpResult::failure(*refusal));
        return;
    }
    // What the redirect's own answer carried is not the body asked for.
    transfer->reply->deleteLater();
    startHop(transfer, to);
}

} // namespace brindo
