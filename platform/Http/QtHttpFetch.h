#pragma once

#include "platform/Http/HttpFetch.h"

#include <QNetworkAccessManager>

namespace brindo {

// The real fetcher over QNetworkAccessManager. A reply still running when the
// fetcher goes away is aborted and its `done` never runs. Qt unpacks a
// compressed answer itself; one it refuses to unpack (one that expands far
// beyond what was sent, or is no such stream) ends the request at once. The
// program does not link it: it lives in the network module that
// OnDemandHttpFetch loads.
class QtHttpFetch final : public HttpFetch {
public:
    QtHttpFetch();
    ~QtHttpFetch() override;

    void get(const QUrl& url, int timeoutMs, std::function<void(const HttpResult&)> done) override;

    // The text a transfer that ran out of time reports.
    static QString timeoutDescription(int timeoutMs);
    // The text an answer cut off at kMaximumBodyBytes reports.
    static QString tooLargeDescription();
    // The text an answer that Qt refuses to unpack reports.
    static QString unreadableDescription();

private:
    QNetworkAccessManager manager_;
};

} // namespace brindo
