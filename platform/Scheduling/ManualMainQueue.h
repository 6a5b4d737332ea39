#pragma once

#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/MainQueue.h"

#include <deque>
#include <map>
#include <memory>

namespace brindo {

// The fake clock and main queue for tests: time is virtual and moves only when
// told, so "one main-queue turn" and "0.22 s later" are exact and no test sleeps.
class ManualMainQueue final : public MainQueue, public Clock {
public:
    explicit ManualMainQueue(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));

    // Clock
    QDateTime now() const override;
    double monotonicSeconds() const override { return monotonic_; }

    // MainQueue
    void async(std::function<void()> body) override;
    WorkItemHandle after(double seconds, std::function<void()> body) override;
    std::unique_ptr<RepeatingTimer> every(double interval, double tolerance, std::function<void()> body) override;

    // Runs the steps queued before this call (one turn); returns how many ran.
    int runTurn();
    // Runs turns until none is queued. Throws std::runtime_error after
    // `maxTurns` turns, which means something re-queues itself forever.
    int runUntilIdle(int maxTurns = 10000);
    // Moves time forward by `seconds`, running every timed step at its due
    // time (and the turns each one queues) in order.
    void advance(double seconds);
    // Moves only the wall clock, as a user or NTP changing the time would.
    void shiftWallClock(double seconds);
    void setNow(const QDateTime& utc);

    // Steps waiting for a turn or for their time (cancelled ones excluded).
    int pendingTurnCount() const { return static_cast<int>(turns_.size()); }
    int pendingTimedCount() const;
    // Seconds until the next timed step, or a negative number when none.
    double secondsUntilNextTimed() const;

private:
    struct Timed {
        std::function<void()> body;
        std::shared_ptr<WorkItem> item;  // one-shot
        std::shared_ptr<bool> alive;     // repeating
        double interval = 0;

        // Not cancelled, and for a one-shot step not run yet.
        bool isPending() const { return item ? !item->isCancelled() && !item->hasRun() : *alive; }
    };
    class ManualTimer;

    void fire(Timed timed, double due);

    QDateTime wallAtZero_;
    double monotonic_ = 0;
    std::deque<std::function<void()>> turns_;
    std::multimap<std::pair<double, long long>, Timed> timed_;
    long long sequence_ = 0;
};

} // namespace brindo
