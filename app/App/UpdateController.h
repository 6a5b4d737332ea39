#pragma once

#include "platform/AppInfo/AppInfo.h"
#include "platform/Http/HttpFetch.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace brindo {

class Alerts;
class MainQueue;
class RepeatingTimer;
class UrlOpener;
struct HttpResult;

// brindo's own small updater. It exists only when the app info carries both
// the feed URL and the public key. A check fetches the feed (always from the
// network), reads which versions it lists, tells the user whether a newer one
// is out and offers to open its download page in the browser. It never
// downloads or runs anything itself.
//
// A check the user asked for always answers: newer, up to date, or "i couldn't
// check". The daily check on its own speaks only to offer a newer version, and
// each version at most once a run; its failures are only logged.
class UpdateController {
public:
    struct Services {
        HttpFetch& http;
        Alerts& alerts;
        UrlOpener& urls;
        MainQueue& queue;
        // Writes one line to the log at error level.
        std::function<void(const QString&)> logError = [](const QString&) {};
    };

    static constexpr double kDailyInterval = 24 * 60 * 60;
    // The daily check may run this much late, to share a wake-up.
    static constexpr double kDailyTolerance = 60 * 60;

    static const QString kUnreachableMessage;
    static const QString kUnreachableInformative;
    static const QString kOkButton;
    static const QString kOpenPageButton;
    static const QString kNotNowButton;
    static const QString kUpToDateMessage;

    UpdateController(const AppInfo& info, Services services, int timeoutMs = HttpFetch::kDefaultTimeoutMs);
    ~UpdateController();
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    // The instance the tray menu and the settings window ask, built once at
    // launch; none until then.
    static UpdateController* shared();
    static void setShared(UpdateController* controller);

    // Whether an updater exists: the tray menu's "Check for Updates…" and
    // the settings window's link are offered only then.
    bool hasUpdater() const { return hasUpdater_; }
    // The feed, when the updater has one it can fetch (http or https).
    const std::optional<QUrl>& feedUrl() const { return feedUrl_; }

    // A check the user asked for; returns at once, the answer comes later.
    // Does nothing without an updater or a feed it can fetch.
    void checkNow();

    // Texts of the alert that tells of a newer version.
    static QString newerMessage(const QString& version);
    static QString newerInformative(const std::optional<QString>& current, bool hasPage);
    static QString upToDateInformative(const std::optional<QString>& current);

private:
    enum class Trigger { user, daily };

    void check(Trigger trigger);
    void finish(Trigger trigger, const HttpResult& result);
    void showUnreachable();
    void offer(Trigger trigger, const QString& version, const std::optional<QUrl>& page);

    Services services_;
    bool hasUpdater_ = false;
    std::optional<QUrl> feedUrl_;
    std::optional<QString> currentVersion_;
    int timeoutMs_;
    std::unique_ptr<RepeatingTimer> daily_;
    // Versions the daily check already told of this run.
    std::set<QString> offeredByDailyCheck_;
    // Checks still in flight hold this weakly and drop their answer once the
    // controller is gone.
    std::shared_ptr<UpdateController*> self_;
};

} // namespace brindo
