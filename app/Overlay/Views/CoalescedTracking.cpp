/*
 * Runs apply under observation tracking and reruns it at most once per batch of changes. A change
 * sets pending_ and schedules one main-queue turn, and a transaction edge may flush sooner. Every
 * callback holds a weak pointer to alive_, which the destructor sets false, so queued or late
 * callbacks do nothing once the object is gone.
 */
#include "app/Overlay/Views/CoalescedTracking.h"

#include "platform/Animation/Transaction.h"

namespace brindo {

CoalescedTracking::CoalescedTracking(MainQueue& queue, std::function<void()> apply)
    : queue_(queue)
    , apply_(std::move(apply))
{
    edges_ = Transaction::observeEdges([alive = std::weak_ptr<bool>(alive_), this] {
        if (const auto live = alive.lock(); live && *live) {
            flush();
        }
    });
    track();
}

CoalescedTracking::~CoalescedTracking()
{
    *alive_ = false;
}

void CoalescedTracking::flush()
{
    if (!pending_ || applying_) {
        return;
    }
    pending_ = false;
    track();
}

void CoalescedTracking::applyNow()
{
    pending_ = false;
    track();
}

void CoalescedTracking::track()
{
    applying_ = true;
    // Clears applying_ however apply leaves, even by an exception, so later flushes are not
    // blocked.
    struct Done {
        bool& applying;
        ~Done() { applying = false; }
    } done{applying_};
    withObservationTracking(apply_, [alive = std::weak_ptr<bool>(alive_), this] {
        if (const auto live = alive.lock(); live && *live) {
            changed();
        }
    });
}

void CoalescedTracking::changed()
{
    pending_ = true;
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    queue_.async([alive = std::weak_ptr<bool>(alive_), this] {
        if (const auto live = alive.lock(); live && *live) {
            scheduled_ = false;
            flush();
        }
    });
}

} // namespace brindo
