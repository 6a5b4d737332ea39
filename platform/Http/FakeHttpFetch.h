#pragma once

#include "platform/Http/HttpFetch.h"

#include <vector>

namespace brindo {

// A fetcher for tests: it remembers every request, and the test answers them
// when it likes.
class FakeHttpFetch final : public HttpFetch {
public:
    struct Request {
        QUrl url;
        int timeoutMs = 0;
        RedirectRule redirects;
        std::function<void(const HttpResult&)> done;
        bool answered = false;
    };

    void get(const QUrl& url, int timeoutMs, RedirectRule redirects,
             std::function<void(const HttpResult&)> done) override
    {
        requests_.push_back({url, timeoutMs, std::move(redirects), std::move(done), false});
    }

    const std::vector<Request>& requests() const { return requests_; }
    int pendingCount() const
    {
        int count = 0;
        for (const Request& request : requests_) {
            count += request.answered ? 0 : 1;
        }
        return count;
    }

    // Answers the oldest request not answered yet; false when none waits.
    bool answer(const HttpResult& result)
    {
        for (Request& request : requests_) {
            if (!request.answered) {
                request.answered = true;
                auto done = request.done;
                done(result);
                return true;
            }
        }
        return false;
    }

private:
    std::vector<Request> requests_;
};

} // namespace brindo
