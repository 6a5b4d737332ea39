#include "app/App/UpdateController.h"

#include "app/App/UpdateFeed.h"
#include "app/App/UpdateFeedError.h"
#include "platform/Alerts/Alerts.h"
#include "platform/Scheduling/MainQueue.h"
#include "platform/Urls/UrlOpener.h"

namespace brindo {

namespace {

UpdateController* sharedController = nullptr;

std::optional<QUrl> fetchableFeed(const AppInfo& info)
{
    if (!info.feedUrl) {
        return std::nullopt;
    }
    const QUrl url(*info.feedUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        return std::nullopt;
    }
    return url;
}

} // namespace

const QString UpdateController::kUnreachableMessage = QStringLiteral("i couldn't check for updates");
const QString UpdateController::kUnreachableInformative = QStringLiteral(
    "the update list isn't reachable right now. nothing's wrong with your tasks. i'll try again tomorrow on my own.");
const QString UpdateController::kOkButton = QStringLiteral("ok");
const QString UpdateController::kOpenPageButton = QStringLiteral("open the download page");
const QString UpdateController::kNotNowButton = QStringLiteral("not now");
const QString UpdateController::kUpToDateMessage = QStringLiteral("i'm up to date");

UpdateController::UpdateController(const AppInfo& info, Services services, int timeoutMs)
    : services_(std::move(services))
    , hasUpdater_(info.hasUpdaterConfiguration())
    , currentVersion_(info.shortVersion)
    , timeoutMs_(timeoutMs)
    , self_(std::make_shared<UpdateController*>(this))
{
    if (!hasUpdater_) {
        return;
    }
    feedUrl_ = fetchableFeed(info);
    if (!feedUrl_) {
        return;
    }
    std::weak_ptr<UpdateController*> weak = self_;
    daily_ = services_.queue.every(kDailyInterval, kDailyTolerance, [weak] {
        if (auto self = weak.lock()) {
            (*self)->check(Trigger::daily);
        }
    });
}

UpdateController::~UpdateController()
{
    if (sharedController == this) {
        sharedController = nullptr;
    }
}

UpdateController* UpdateController::shared()
{
    return sharedController;
}

void UpdateController::setShared(UpdateController* controller)
{
    sharedController = controller;
}

void UpdateController::checkNow()
{
    check(Trigger::user);
}

void UpdateController::check(Trigger trigger)
{
    if (!hasUpdater_ || !feedUrl_) {
        return;
    }
    std::weak_ptr<UpdateController*> weak = self_;
    services_.http.get(*feedUrl_, timeoutMs_, [weak, trigger](const HttpResult& result) {
        if (auto self = weak.lock()) {
            (*self)->finish(trigger, result);
        }
    });
}

void UpdateController::finish(Trigger trigger, const HttpResult& result)
{
    if (!result.isResponse()) {
        services_.logError(QStringLiteral("appcast unreachable: %1").arg(result.transportError));
    } else if (result.status != 200) {
        services_.logError(QStringLiteral("appcast returned HTTP %1").arg(result.status));
    } else {
        try {
            const std::optional<UpdateFeed::Release> newest = UpdateFeed::newest(UpdateFeed::parse(result.body));
            const bool isNewer = newest
                && (!currentVersion_ || UpdateFeed::compareVersions(newest->version, *currentVersion_) > 0);
            if (isNewer) {
                offer(trigger, newest->version, newest->page);
            } else if (trigger == Trigger::user) {
                services_.alerts.run({.style = Alert::Style::informational,
                    .message = kUpToDateMessage,
                    .informativeText = upToDateInformative(currentVersion_),
                    .buttons = {kOkButton}});
            }
            return;
        } catch (const UpdateFeedError& error) {
            services_.logError(QStringLiteral("appcast unreadable: %1").arg(error.description()));
        }
    }
    if (trigger == Trigger::user) {
        showUnreachable();
    }
}

void UpdateController::showUnreachable()
{
    services_.alerts.run({.style = Alert::Style::warning,
        .message = kUnreachableMessage,
        .informativeText = kUnreachableInformative,
        .buttons = {kOkButton}});
}

void UpdateController::offer(Trigger trigger, const QString& version, const std::optional<QUrl>& page)
{
    if (trigger == Trigger::daily && !offeredByDailyCheck_.insert(version).second) {
        return;
    }
    Alert alert{.style = Alert::Style::informational,
        .message = newerMessage(version),
        .informativeText = newerInformative(currentVersion_, page.has_value()),
        .buttons = page ? QStringList{kOpenPageButton, kNotNowButton} : QStringList{kOkButton}};
    // The alert runs its own event loop; copy what is needed after it.
    UrlOpener& urls = services_.urls;
    std::weak_ptr<UpdateController*> weak = self_;
    const int answer = services_.alerts.run(alert);
    if (page && answer == 0 && !weak.expired()) {
        urls.open(*page);
    }
}

QString UpdateController::newerMessage(const QString& version)
{
    return QStringLiteral("there's a new me out: version %1").arg(version);
}

QString UpdateController::newerInformative(const std::optional<QString>& current, bool hasPage)
{
    const QString have = current ? QStringLiteral("you have version %1.").arg(*current) : QStringLiteral("you have a dev build.");
    return hasPage ? have + QStringLiteral(" want to open the download page?")
                   : have + QStringLiteral(" get it where you got me.");
}

QString UpdateController::upToDateInformative(const std::optional<QString>& current)
{
    return current ? QStringLiteral("version %1 is the newest one.").arg(*current)
                   : QStringLiteral("no newer version is out.");
}

} // namespace brindo
