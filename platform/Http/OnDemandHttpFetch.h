#pragma once

#include "platform/Http/HttpFetch.h"

#include <QLibrary>
#include <QObject>
#include <QStringList>

#include <memory>

namespace brindo {

// The program's fetcher. Qt Network lives in a module of its own, built with
// the program, that this loads on the first request: a brindo without an
// update feed makes none and never maps Qt Network. A module that cannot be
// loaded answers every request with a transport error.
class OnDemandHttpFetch final : public HttpFetch {
public:
    // Tries each path in turn on the first request.
    explicit OnDemandHttpFetch(QStringList modulePaths);
    ~OnDemandHttpFetch() override;

    // Where the program in `executableDir` finds the module: first where
    // `cmake --install` puts it (<prefix>/lib/brindo beside <prefix>/bin),
    // then beside the program itself, where the build tree keeps it.
    static QStringList modulePaths(const QString& executableDir);
    // The module's file name.
    static QString moduleFileName();

    void get(const QUrl& url, int timeoutMs, RedirectRule redirects,
             std::function<void(const HttpResult&)> done) override;

    // Whether the module has been loaded (tests).
    bool isLoaded() const { return fetch_ != nullptr; }

private:
    void load();

    QStringList modulePaths_;
    bool triedToLoad_ = false;
    QLibrary library_;
    std::unique_ptr<HttpFetch> fetch_;
    QString loadError_;
    // Answers of a module that failed to load are delivered later through
    // this, and not at all once the fetcher is gone.
    QObject context_;
};

} // namespace brindo
