#pragma once

#include "platform/AppInfo/AppInfo.h"
#include "platform/Http/HttpFetch.h"
#include "platform/Observation/Observation.h"
#include "platform/Scheduling/MainQueue.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace brindo {

class Alerts;
class Clock;
class MainQueue;
class PowerEvents;
class RepeatingTimer;
class UrlOpener;
struct HttpResult;

// brindo's own small updater. It exists only when the app info carries both
// the feed URL and the public key, and the feed is a secure address (https; see
// UpdateFeed::secureAddress). A check fetches the feed (always from the
// network; a redirect is followed only to an address that passes the same
// rule, and only from https to https), reads which versions it lists, tells the user whether a newer one
// is out and offers to open its download page in the browser. It never
// downloads or runs anything itself, so the key signs nothing here: the feed
// is trusted through https alone.
//
// A check the user asked for always answers: newer, up to date, or "i couldn't
// check". A check also runs on its own once a day of wall-clock time has passed
// since the last one (kept in the settings, so restarts and sleep do not reset
// the day): looked at after launch, after wake and hourly while running. It
// speaks only to offer a newer version, and each version at most once a run;
// its failures are only logged. Its offer comes unasked, so it shows without
// taking the keyboard or holding the program (Alerts::showWithoutFocus); the
// answers to a check the user asked for are ordinary modal alerts.
class UpdateController {
public:
    struct Services {
        HttpFetch& http;
        Alerts& alerts;
        UrlOpener& urls;
        MainQueue& queue;
        // Wall time: a day between two checks is a day of the calendar.
        const Clock& clock;
        // Waking from sleep looks again whether a check is due.
        PowerEvents& power;
        // Writes one line to the log at error level.
        std::function<void(const QString&)> logError = [](const QString&) {};
        // The program's settings, where the time of the last check is kept.
        // Reading never fails; a write may throw, and is then dropped.
        std::function<std::optional<QString>(const QString& key)> setting
            = [](const QString&) -> std::optional<QString> { return std::nullopt; };
        std::function<void(const QString& key, const QString& value)> setSetting = [](const QString&, const QString&) {};
    };

    // The last check's time, whole seconds since 1970 as decimal text.
    static inline const QString kLastCheckKey = QStringLiteral("update.lastCheck");
    // Wall-clock time from one check to the next the program makes on its own.
    static constexpr double kCheckInterval = 24 * 60 * 60;
    // While running, this often it looks whether the day has passed.
    static constexpr double kPollInterval = 60 * 60;
    static constexpr double kPollTolerance = 5 * 60;
    // After launch and after wake the network gets this long to come up, and
    // the first frame goes first.
    static constexpr double kSettleDelay = 30;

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
    bool hasUpdater() const { return feedUrl_.has_value(); }
    // The feed, when there is an updater.
    const std::optional<QUrl>& feedUrl() const { return feedUrl_; }

    // A check the user asked for; returns at once, the answer comes later.
    // Does nothing without an updater.
    void checkNow();

    // Texts of the alert that tells of a newer version.
    static QString newerMessage(const QString& version);
    static QString newerInformative(const std::optional<QString>& current, bool hasPage);
    static QString upToDateInformative(const std::optional<QString>& current);

    // The setting's text for an instant, and the instant it names: only
    // whole decimal seconds name one.
    static QString formatLastCheck(const QDateTime& instant);
    static std::optional<QDateTime> parseLastCheck(const std::optional<QString>& text);

private:
    enum class Trigger { user, daily };

    void checkIfDue();
    void settleThenCheckIfDue();
    void check(Trigger trigger);
    void finish(Trigger trigger, const HttpResult& result);
    void recordCheck();
    void showUnreachable();
    void offer(Trigger trigger, const QString& version, const std::optional<QUrl>& page);

    Services services_;
    std::optional<QUrl> feedUrl_;
    std::optional<QString> currentVersion_;
    int timeoutMs_;
    std::unique_ptr<RepeatingTimer> poll_;
    WorkItemHandle settle_;
    Subscription wake_;
    bool dailyInFlight_ = false;
    // This run's last check, kept in memory as well: settings that cannot be
    // written must not bring a check every hour.
    std::optional<QDateTime> lastCheckInMemory_;
    // Versions the daily check already told of this run.
    std::set<QString> offeredByDailyCheck_;
    // Checks still in flight hold this weakly and drop their answer once the
    // controller is gone.
    std::shared_ptr<UpdateController*> self_;
};

} // namespace brindo
