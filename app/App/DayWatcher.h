#pragma once

#include "core/Model/DayClock.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/MainQueue.h"
#include "platform/TimeZone/TimeZoneChanges.h"

#include <QObject>

#include <functional>
#include <memory>

namespace brindo {

// Tells its owner when the logical day may have changed: at each rollover
// (04:00 local time), after the machine wakes and when the time zone
// changes. It decides nothing: the callback asks the store to refresh, and
// the store finds out whether the day really changed. One timer to the next
// rollover, aimed afresh after every event; nothing runs in between.
class DayWatcher {
public:
    // Arms the first timer; does not call the callback.
    DayWatcher(DayClock clock, const Clock& time, MainQueue& queue, TimeZoneChanges& zones,
        std::function<void()> onPossibleDayChange);
    ~DayWatcher();

    DayWatcher(const DayWatcher&) = delete;
    DayWatcher& operator=(const DayWatcher&) = delete;

    // The machine woke from sleep: the owner connects the power service here.
    void systemDidWake();

    // Whether a timer waits for the next rollover (none only when the clock
    // can name no next rollover).
    bool isArmed() const { return timer_ != nullptr; }

private:
    void possibleDayChange();
    void armTimer();

    const DayClock clock_;
    const Clock& time_;
    MainQueue& queue_;
    const std::function<void()> onPossibleDayChange_;
    WorkItemHandle timer_;
    // Connections end with it, and delayed work holds it weakly.
    QObject context_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace brindo
