/*
 * monotonic_ is virtual seconds, and now() is wallAtZero_ plus monotonic_, so wall time and
 * elapsed time can be moved separately. async steps wait in turns_ until a turn runs. Timed steps
 * sit in timed_, keyed by due time and then a sequence number, so steps due at the same time fire
 * in the order they were scheduled. advance takes timed_ in key order: it sets the clock to each
 * due time, fires the step and drains the turns it queued.
 */
#include "platform/Scheduling/ManualMainQueue.h"

#include <cmath>
#include <stdexcept>

namespace brindo {

// Shares the alive flag with its queue entry. The entry stays in timed_, no longer pending, until
// fire drops it when it comes due.
class ManualMainQueue::ManualTimer final : public RepeatingTimer {
public:
    explicit ManualTimer(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
    ~ManualTimer() override { cancel(); }
    void cancel() override { *alive_ = false; }

private:
    std::shared_ptr<bool> alive_;
};

ManualMainQueue::ManualMainQueue(QDateTime start)
    : wallAtZero_(start.toUTC())
{
}

QDateTime ManualMainQueue::now() const
{
    // Rounded to whole milliseconds: 1.2345 s becomes 1235 ms.
    return wallAtZero_.addMSecs(static_cast<qint64>(std::llround(monotonic_ * 1000.0)));
}

void ManualMainQueue::async(std::function<void()> body)
{
    turns_.push_back(std::move(body));
}

WorkItemHandle ManualMainQueue::after(double seconds, std::function<void()> body)
{
    auto item = std::make_shared<WorkItem>(std::move(body));
    Timed timed;
    timed.item = item;
    // A negative delay is clamped to now.
    timed_.emplace(std::make_pair(monotonic_ + std::max(0.0, seconds), sequence_++), std::move(timed));
    return item;
}

std::unique_ptr<RepeatingTimer> ManualMainQueue::every(double interval, double, std::function<void()> body)
{
    auto alive = std::make_shared<bool>(true);
    Timed timed;
    timed.body = std::move(body);
    timed.alive = alive;
    // At least 1 ms, so a zero interval cannot refire forever at one instant. Tolerance is
    // ignored: ticks come exactly when due.
    timed.interval = std::max(interval, 1e-3);
    timed_.emplace(std::make_pair(monotonic_ + timed.interval, sequence_++), std::move(timed));
    return std::make_unique<ManualTimer>(alive);
}

int ManualMainQueue::runTurn()
{
    // The queue is taken out first, so steps queued by these bodies wait for the next turn.
    auto turn = std::move(turns_);
    turns_.clear();
    int ran = 0;
    for (auto& body : turn) {
        body();
        ++ran;
    }
    return ran;
}

int ManualMainQueue::runUntilIdle(int maxTurns)
{
    int ran = 0;
    for (int i = 0; !turns_.empty(); ++i) {
        if (i >= maxTurns) {
            throw std::runtime_error("main queue never became idle");
        }
        ran += runTurn();
    }
    return ran;
}

void ManualMainQueue::fire(Timed timed, double due)
{
    if (timed.item) {
        timed.item->perform();
        return;
    }
    if (!*timed.alive) {
        return;
    }
    // Rescheduled before the body runs, so a cancel inside the body clears the flag of the entry
    // already queued. next counts from due, not from now, so ticks do not drift: with interval 2
    // they come at 2, 4, 6.
    auto body = timed.body;
    const double next = due + timed.interval;
    timed_.emplace(std::make_pair(next, sequence_++), std::move(timed));
    body();
}

void ManualMainQueue::advance(double seconds)
{
    const double target = monotonic_ + std::max(0.0, seconds);
    // Turns queued before the call run at the old time.
    runUntilIdle();
    while (!timed_.empty()) {
        auto first = timed_.begin();
        const double due = first->first.first;
        if (due > target) {
            break;
        }
        Timed timed = std::move(first->second);
        timed_.erase(first);
        monotonic_ = std::max(monotonic_, due);
        fire(std::move(timed), due);
        runUntilIdle();
    }
    // The clock lands exactly on target even if no step was due there.
    monotonic_ = target;
    runUntilIdle();
}

void ManualMainQueue::shiftWallClock(double seconds)
{
    wallAtZero_ = wallAtZero_.addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

void ManualMainQueue::setNow(const QDateTime& utc)
{
    // Takes off the virtual time already elapsed, so now() equals utc at this moment.
    wallAtZero_ = utc.toUTC().addMSecs(-static_cast<qint64>(std::llround(monotonic_ * 1000.0)));
}

int ManualMainQueue::pendingTimedCount() const
{
    int count = 0;
    for (const auto& [key, timed] : timed_) {
        if (timed.isPending()) {
            ++count;
        }
    }
    return count;
}

double ManualMainQueue::secondsUntilNextTimed() const
{
    for (const auto& [key, timed] : timed_) {
        if (timed.isPending()) {
            // Key order puts the soonest first; cancelled entries still in the map are skipped.
            return key.first - monotonic_;
        }
    }
    return -1;
}

} // namespace brindo
