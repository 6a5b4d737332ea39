#pragma once

#include "core/Nudge.h"
#include "platform/Observation/Observation.h"
#include "platform/Scheduling/MainQueue.h"

#include <functional>
#include <memory>

namespace brindo {

class Clock;
class PowerEvents;
class TaskStore;

// Turns the store's plan of nudges into events: hands every nudge that is due
// to onDue, and sleeps with one timer until the next one falls due. It plans
// afresh one main-queue turn after every change of the day, after a wake, and
// when refresh() is called (the owner calls it when the time zone changes).
// It keeps no record of what it handed on: a due nudge not shown yet is
// handed on again at every refresh, and the receiver drops the repeats.
//
// The store, clock, queue and power events must outlive the scheduler.
class NudgeScheduler {
public:
    // Plans once before returning, so nudges already due reach onDue now.
    NudgeScheduler(TaskStore& store, const Clock& clock, MainQueue& queue, PowerEvents& power,
        std::function<void(const Nudge&)> onDue);
    ~NudgeScheduler();
    NudgeScheduler(const NudgeScheduler&) = delete;
    NudgeScheduler& operator=(const NudgeScheduler&) = delete;

    void refresh();

    // Whether a timer waits for a future nudge (for tests).
    bool hasTimer() const { return timer_ && !timer_->isCancelled() && !timer_->hasRun(); }

private:
    void observeStore();

    TaskStore& store_;
    const Clock& clock_;
    MainQueue& queue_;
    std::function<void(const Nudge&)> onDue_;
    WorkItemHandle timer_;
    Subscription wake_;
    // Delayed steps hold this weakly and do nothing once the scheduler is gone.
    std::shared_ptr<NudgeScheduler*> self_;
};

} // namespace brindo
