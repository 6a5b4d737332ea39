/*
 * Defers the network module until the first get. load tries the given paths in order, keeps the
 * first library that both loads and exports the entry, and holds the fetcher that the entry makes.
 * Later requests go straight to that fetcher. If no path worked, each request is answered later
 * with the collected load errors.
 */
#include "platform/Http/OnDemandHttpFetch.h"

#include "platform/Http/NetworkModule.h"

#include <QDir>
#include <QTimer>

namespace brindo {

OnDemandHttpFetch::OnDemandHttpFetch(QStringList modulePaths)
    : modulePaths_(std::move(modulePaths))
{
}

// The fetcher goes first: its replies must not outlive the code they run.
// The module itself stays loaded until the process ends.
OnDemandHttpFetch::~OnDemandHttpFetch()
{
    fetch_.reset();
}

QString OnDemandHttpFetch::moduleFileName()
{
    return QStringLiteral(BRINDO_NETWORK_MODULE_FILE);
}

QStringList OnDemandHttpFetch::modulePaths(const QString& executableDir)
{
    return {
        QDir::cleanPath(executableDir + QStringLiteral("/" BRINDO_NETWORK_MODULE_FROM_BIN "/") + moduleFileName()),
        QDir::cleanPath(executableDir + QLatin1Char('/') + moduleFileName()),
    };
}

void OnDemandHttpFetch::load()
{
    // Set before trying, so a failed load is never retried: each later request reuses loadError_.
    triedToLoad_ = true;
    QStringList errors;
    for (const QString& path : modulePaths_) {
        // One QLibrary is reused for every path. Each failure's text is kept, and if none succeeds
        // they are joined with "; " into loadError_.
        library_.setFileName(path);
        if (!library_.load()) {
            errors << library_.errorString();
            continue;
        }
        using Make = HttpFetch* (*)();
        const auto make = reinterpret_cast<Make>(library_.resolve(kBrindoMakeHttpFetchSymbol));
        if (!make) {
            errors << library_.errorString();
            continue;
        }
        fetch_.reset(make());
        return;
    }
    loadError_ = QStringLiteral("the network module could not be loaded (%1)").arg(errors.join(QStringLiteral("; ")));
}

void OnDemandHttpFetch::get(const QUrl& url, int timeoutMs, RedirectRule redirects,
                            std::function<void(const HttpResult&)> done)
{
    if (!triedToLoad_) {
        load();
    }
    if (fetch_) {
        fetch_->get(url, timeoutMs, std::move(redirects), std::move(done));
        return;
    }
    // Deferred through the event loop, so done never runs before get returns to its caller.
    QTimer::singleShot(0, &context_, [error = loadError_, done = std::move(done)] {
        done(HttpResult::failure(error));
    });
}

} // namespace brindo
