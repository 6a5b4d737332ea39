#pragma once

#include "platform/Http/HttpFetch.h"

#include <QNetworkAccessManager>

#include <memory>
#include <optional>

namespace brindo {

// The real fetcher over QNetworkAccessManager. A reply still running when the
// fetcher goes away is aborted and its `done` never runs. Redirects are
// followed here, not by Qt, one hop at a time and at most kMaximumRedirects
// in a row: each is put to the request's rule as the server wrote it. Qt unpacks a
// compressed answer itself; one it refuses to unpack (one that expands far
// beyond what was sent, or is no such stream) ends the request at once. The
// program does not link it: it lives in the network module that
// OnDemandHttpFetch loads.
class QtHttpFetch final : public HttpFetch {
public:
    QtHttpFetch();
    ~QtHttpFetch() override;

    void get(const QUrl& url, int timeoutMs, RedirectRule redirects,
             std::function<void(const HttpResult&)> done) override;

    // The text a transfer that ran out of time reports.
    static QString timeoutDescription(int timeoutMs);
    // The text an answer cut off at kMaximumBodyBytes reports.
    static QString tooLargeDescription();
    // The text an answer that Qt refuses to unpack reports.
    static QString unreadableDescription();
    // The text a redirect from https to plain http reports.
    static QString lessSafeRedirectDescription();
    // The text a chain of more than kMaximumRedirects redirects reports.
    static QString tooManyRedirectsDescription();
    static constexpr int kMaximumRedirects = 10;

    // The address a redirect from `from` names, as the server wrote it in
    // its Location text: that text itself when it names a scheme, after the
    // scheme of `from` when it names a server without one ("//host/path");
    // otherwise, a path on the same server, `to`, the text read against
    // `from` (also when there is no Location text).
    static QString writtenRedirect(const QUrl& from, const QUrl& to, const QByteArray& location);
    // Why the redirect from `from` to `to`, the address its Location text
    // `location` names, is not followed; none when it is. Never from https to
    // anything else; never where the written address and `to` are not the
    // same server (two readings of one text must not disagree); otherwise as
    // `rule` says.
    static std::optional<QString> redirectRefusal(const QUrl& from, const QUrl& to, const QByteArray& location,
                                                  const RedirectRule& rule);

private:
    struct Transfer;

    void startHop(const std::shared_ptr<Transfer>& transfer, const QUrl& url);
    void finishHop(const std::shared_ptr<Transfer>& transfer, QNetworkReply* reply);
    void followRedirect(const std::shared_ptr<Transfer>& transfer, const QByteArray& location);

    QNetworkAccessManager manager_;
};

} // namespace brindo
