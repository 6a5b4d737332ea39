/*
 * Calls its owner back whenever the logical day may have changed: when the machine wakes, when the
 * time zone changes, and when a one-shot timer reaches the day clock's next rollover. Every such
 * event goes through possibleDayChange, which runs the callback first and then re-aims the timer
 * from the time after the event. There is never more than one timer, and a shared flag held weakly
 * stops delayed work once the watcher is gone.
 */
#include "app/App/DayWatcher.h"

namespace brindo {

namespace {
constexpr double kMillisecondsPerSecond = 1000.0;
} // namespace

DayWatcher::DayWatcher(DayClock clock, const Clock& time, MainQueue& queue, TimeZoneChanges& zones,
    std::function<void()> onPossibleDayChange)
    : clock_(std::move(clock))
    , time_(time)
    , queue_(queue)
    , onPossibleDayChange_(std::move(onPossibleDayChange))
{
    QObject::connect(&zones, &TimeZoneChanges::changed, &context_, [this] { possibleDayChange(); });
    armTimer();
}

DayWatcher::~DayWatcher()
{
    if (timer_) {
        timer_->cancel();
    }
}

void DayWatcher::systemDidWake()
{
    possibleDayChange();
}

void DayWatcher::possibleDayChange()
{
    // The call comes first; the new timer is aimed from the time after the
    // event (after sleep, or in the new zone).
    std::weak_ptr<bool> alive = alive_;
    // The callback may destroy this watcher. The weak copy of alive_ expires when that happens, so
    // no member is touched afterwards.
    onPossibleDayChange_();
    if (alive.expired()) {
        return;
    }
    armTimer();
}

void DayWatcher::armTimer()
{
    // The old timer is cancelled first, so repeated events never leave two timers running.
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    const QDateTime now = time_.now();
    const std::optional<QDateTime> next = clock_.nextRollover(now);
    // With no next rollover, timer_ stays empty and isArmed reports false until the next wake or
    // zone change.
    if (!next) {
        return;
    }
    // The delay comes from whole milliseconds: a next rollover 30 000 ms away gives a delay of
    // 30.0 seconds.
    const double seconds = double(now.msecsTo(*next)) / kMillisecondsPerSecond;
    std::weak_ptr<bool> alive = alive_;
    timer_ = queue_.after(seconds, [this, alive] {
        if (!alive.expired()) {
            possibleDayChange();
        }
    });
}

} // namespace brindo
