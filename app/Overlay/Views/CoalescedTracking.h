#pragma once

#include "platform/Observation/Observation.h"
#include "platform/Scheduling/MainQueue.h"

#include <functional>
#include <memory>

namespace brindo {

// Follows observed fields for a view: runs `apply` (tracking what it reads),
// and when any of that changes, runs it again once for all the changes that
// came meanwhile: on the next main-queue turn, or earlier at the next edge of
// an animation transaction (withAnimation), so a change written inside an
// animation is applied inside it and one written outside jumps. A layout pass
// that writes twenty fields thus costs one apply, not twenty.
class CoalescedTracking {
public:
    // Applies at once.
    CoalescedTracking(MainQueue& queue, std::function<void()> apply);
    ~CoalescedTracking();
    CoalescedTracking(const CoalescedTracking&) = delete;
    CoalescedTracking& operator=(const CoalescedTracking&) = delete;

    // Applies the changes that are waiting now, if any.
    void flush();
    // Applies now, whether or not anything changed (what it reads may have
    // grown: a view it feeds has just been made).
    void applyNow();
    bool isPending() const { return pending_; }

private:
    void track();
    void changed();

    MainQueue& queue_;
    std::function<void()> apply_;
    bool pending_ = false;
    bool scheduled_ = false;
    // An apply that opens a transaction of its own does not run itself again.
    bool applying_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Subscription edges_;
};

} // namespace brindo
