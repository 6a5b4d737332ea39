/*
 * Runs update checks against one feed address that is checked at construction. A check the user
 * asks for and the daily check both go through check, which fetches the feed without waiting. The
 * answer goes to finish, which records the time, reads the feed through UpdateFeed, and then
 * offers the newest version, confirms the app is current, or reports the failure. The daily path
 * is fed by an hourly timer, a wake subscription and a delayed settle task, and all three lead
 * into checkIfDue. Every callback holds self_ weakly, so an answer that arrives after destruction
 * is dropped.
 */
#include "app/App/UpdateController.h"

#include "app/App/UpdateFeed.h"
#include "app/App/UpdateFeedError.h"
#include "platform/Alerts/Alerts.h"
#include "platform/Power/PowerEvents.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/MainQueue.h"
#include "platform/Urls/UrlOpener.h"

#include <cmath>
#include <exception>

namespace brindo {

namespace {

// Set by setShared; the destructor clears it only while it still points at the instance being
// destroyed.
UpdateController* sharedController = nullptr;

// A stored time has at most this many digits (beyond the year 5000).
constexpr qsizetype kMaximumLastCheckDigits = 12;

} // namespace

const QString UpdateController::kUnreachableMessage = QStringLiteral("i couldn't check for updates");
const QString UpdateController::kUnreachableInformative = QStringLiteral(
    "the update list isn't reachable right now. nothing's wrong with your tasks. i'll try again tomorrow on my own.");
const QString UpdateController::kOkButton = QStringLiteral("ok");
const QString UpdateController::kOpenPageButton = QStringLiteral("open the download page");
const QString UpdateController::kNotNowButton = QStringLiteral("not now");
const QString UpdateController::kUpToDateMessage = QStringLiteral("i'm up to date");

// self_ is built in the initializer list so that every callback registered below can hold it
// weakly.
UpdateController::UpdateController(const AppInfo& info, Services services, int timeoutMs)
    : services_(std::move(services))
    , currentVersion_(info.shortVersion)
    , timeoutMs_(timeoutMs)
    , self_(std::make_shared<UpdateController*>(this))
{
    // Without configuration, or with a refused feed, feedUrl_ stays empty and no timer or wake
    // subscription is made. Every later check then returns at once and hasUpdater reports false.
    if (!info.hasUpdaterConfiguration()) {
        return;
    }
    feedUrl_ = UpdateFeed::secureAddress(*info.feedUrl);
    if (!feedUrl_) {
        services_.logError(
            QStringLiteral("update feed refused: %1").arg(UpdateFeed::refusal(*info.feedUrl).value_or(QString())));
        return;
    }
    std::weak_ptr<UpdateController*> weak = self_;
    poll_ = services_.queue.every(kPollInterval, kPollTolerance, [weak] {
        if (auto self = weak.lock()) {
            (*self)->checkIfDue();
        }
    });
    wake_ = services_.power.subscribe(PowerEvents::Event::didWake, [weak] {
        if (auto self = weak.lock()) {
            (*self)->settleThenCheckIfDue();
        }
    });
    // The first check waits kSettleDelay instead of running inside the constructor.
    settleThenCheckIfDue();
}

UpdateController::~UpdateController()
{
    // Only the pending settle task is cancelled here. Once self_ is destroyed, any fetch or timer
    // callback still pending finds its weak pointer expired.
    if (settle_) {
        settle_->cancel();
    }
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

void UpdateController::settleThenCheckIfDue()
{
    // Cancelling the earlier task makes repeated wakes within the delay collapse into one check,
    // timed from the last wake.
    if (settle_) {
        settle_->cancel();
    }
    std::weak_ptr<UpdateController*> weak = self_;
    settle_ = services_.queue.after(kSettleDelay, [weak] {
        if (auto self = weak.lock()) {
            (*self)->checkIfDue();
        }
    });
}

void UpdateController::checkIfDue()
{
    // dailyInFlight_ keeps an hourly poll or a wake from starting a second fetch while one is
    // outstanding; user checks do not look at it.
    if (!feedUrl_ || dailyInFlight_) {
        return;
    }
    // The time in memory wins, so a run whose settings write failed still waits a day. A missing
    // or malformed setting gives none, and a check runs at once.
    const std::optional<QDateTime> last
        = lastCheckInMemory_ ? lastCheckInMemory_ : parseLastCheck(services_.setting(kLastCheckKey));
    if (last) {
        // Example: last check at 10:00 and now 09:00 the next day gives 82800 s, below 86400, so
        // there is no check. At 10:00 it is 86400, and a check runs.
        const double since = double(last->msecsTo(services_.clock.now())) / 1000.0;
        // A clock set back by a day or more counts too: a last check left in
        // the future must not stop the checks.
        if (std::abs(since) < kCheckInterval) {
            return;
        }
    }
    check(Trigger::daily);
}

void UpdateController::check(Trigger trigger)
{
    if (!feedUrl_) {
        return;
    }
    // Only daily checks set the flag; finish clears it whatever the result.
    if (trigger == Trigger::daily) {
        dailyInFlight_ = true;
    }
    std::weak_ptr<UpdateController*> weak = self_;
    // A redirect may lead only where a feed could have been configured.
    services_.http.get(*feedUrl_, timeoutMs_, &UpdateFeed::refusal, [weak, trigger](const HttpResult& result) {
        if (auto self = weak.lock()) {
            (*self)->finish(trigger, result);
        }
    });
}

void UpdateController::finish(Trigger trigger, const HttpResult& result)
{
    if (trigger == Trigger::daily) {
        dailyInFlight_ = false;
    }
    // Whatever came back, the next check on its own is a day later: the
    // unreachable alert promises to try again tomorrow.
    recordCheck();
    // A transport failure, a status other than 200 and an unreadable feed all fall through to the
    // tail, which alerts only for a user check.
    if (!result.isResponse()) {
        services_.logError(QStringLiteral("appcast unreachable: %1").arg(result.transportError));
    } else if (result.status != 200) {
        services_.logError(QStringLiteral("appcast returned HTTP %1").arg(result.status));
    } else {
        try {
            const std::optional<UpdateFeed::Release> newest = UpdateFeed::newest(UpdateFeed::parse(result.body));
            // Without a current version (a dev build) any listed release counts as newer. Example:
            // newest "1.10" against current "1.9" compares positive, so it is offered.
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
            // Returning here skips the unreachable alert once the feed was read.
            return;
        } catch (const UpdateFeedError& error) {
            services_.logError(QStringLiteral("appcast unreadable: %1").arg(error.description()));
        }
    }
    if (trigger == Trigger::user) {
        showUnreachable();
    }
}

void UpdateController::recordCheck()
{
    const QDateTime now = services_.clock.now();
    // Memory is set before the write, so a settings store that throws still holds off the next
    // daily check for this run.
    lastCheckInMemory_ = now;
    try {
        services_.setSetting(kLastCheckKey, formatLastCheck(now));
    } catch (const std::exception&) {
        // This run remembers it; the next launch may check once more.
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
    // insert reports false for a version a daily check already offered, so each version shows at
    // most once a run; user checks are neither filtered nor recorded.
    if (trigger == Trigger::daily && !offeredByDailyCheck_.insert(version).second) {
        return;
    }
    Alert alert{.style = Alert::Style::informational,
        .message = newerMessage(version),
        .informativeText = newerInformative(currentVersion_, page.has_value()),
        .buttons = page ? QStringList{kOpenPageButton, kNotNowButton} : QStringList{kOkButton}};
    if (trigger == Trigger::daily) {
        // Nobody asked: the user may be typing in another program. The offer
        // must not take their keys (a space would open the page) nor hold
        // the program while it waits; only a click answers it.
        std::weak_ptr<UpdateController*> weak = self_;
        // This callback may run after the controller is gone; it opens the page only while the
        // weak pointer still locks.
        services_.alerts.showWithoutFocus(alert, [weak, page](int answer) {
            auto self = weak.lock();
            if (self && page && answer == 0) {
                (*self)->services_.urls.open(*page);
            }
        });
        return;
    }
    // The alert runs its own event loop; copy what is needed after it.
    UrlOpener& urls = services_.urls;
    std::weak_ptr<UpdateController*> weak = self_;
    const int answer = services_.alerts.run(alert);
    // Testing expiry after the alert returns keeps a page from opening once the controller is
    // gone.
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

QString UpdateController::formatLastCheck(const QDateTime& instant)
{
    // Only whole seconds are kept, so a check at 10:00:00.9 reads back as 10:00:00.
    return QString::number(instant.toSecsSinceEpoch());
}

std::optional<QDateTime> UpdateController::parseLastCheck(const std::optional<QString>& text)
{
    // Only a run of one to twelve ASCII digits is accepted, so toLongLong cannot overflow. A sign,
    // a space or a letter gives none, which counts as no check recorded. Example: "86400" reads
    // back as one day after the epoch, in UTC.
    if (!text || text->isEmpty() || text->size() > kMaximumLastCheckDigits) {
        return std::nullopt;
    }
    for (const QChar character : *text) {
        if (character < QLatin1Char('0') || character > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    return QDateTime::fromSecsSinceEpoch(text->toLongLong(), Qt::UTC);
}

} // namespace brindo
