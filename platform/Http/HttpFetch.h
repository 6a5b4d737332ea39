#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace brindo {

// What one GET came back with: an HTTP response with its status (a 404 is a
// response, not a failure), or a transport error (no answer, refused, timed
// out, unreadable) with its description.
struct HttpResult {
    // The HTTP status code; 0 when no HTTP response came back.
    int status = 0;
    QByteArray body;
    // Empty for a response; the reason otherwise.
    QString transportError;

    bool isResponse() const { return transportError.isEmpty(); }

    bool operator==(const HttpResult&) const = default;

    static HttpResult response(int status, QByteArray body = {}) { return {status, std::move(body), {}}; }
    static HttpResult failure(QString description) { return {0, {}, std::move(description)}; }
};

// Decides whether a redirect is followed. Given the address the server named,
// as it wrote it (see QtHttpFetch::writtenRedirect), none follows it; a reason
// refuses it, and the request then ends as a transport error that says so.
using RedirectRule = std::function<std::optional<QString>(const QString& address)>;

// Fetches a URL over HTTP, always from the network, never from a cache.
class HttpFetch {
public:
    static constexpr int kDefaultTimeoutMs = 10000;
    // Bodies larger than this are reported as a transport error, however
    // they are framed (a length, chunks, or until the server closes): the
    // fetch stops reading one byte past it and keeps nothing of them.
    static constexpr qint64 kMaximumBodyBytes = 4 * 1024 * 1024;

    virtual ~HttpFetch() = default;

    // Starts a GET of `url` and returns at once. `done` runs exactly once on
    // the main thread, later, with the outcome. `timeoutMs` bounds the whole
    // request, however slowly its bytes come, redirects and all: a request
    // not complete by then is a transport error. Each redirect is put to
    // `redirects` before it is followed (an empty rule follows any); one from
    // https to plain http is never followed, whatever the rule says.
    virtual void get(const QUrl& url, int timeoutMs, RedirectRule redirects,
                     std::function<void(const HttpResult&)> done) = 0;
};

} // namespace brindo
