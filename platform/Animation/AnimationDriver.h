#pragma once

#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/MainQueue.h"

#include <memory>
#include <vector>

namespace brindo {

class AnimationTrack;

// The one clock of every animation: it moves all running presented values at
// display rate and ticks only while at least one of them moves.
//
// A driver installs itself as the current one for its lifetime (the app builds
// one at start over the real clock and queue; a test builds one over a
// ManualMainQueue and steps virtual time). Without one, a driver over the
// system clock and Qt's main queue is made on first use.
class AnimationDriver {
public:
    static constexpr double kFrameInterval = 1.0 / 60.0;

    AnimationDriver(const Clock& clock, MainQueue& queue);
    ~AnimationDriver();
    AnimationDriver(const AnimationDriver&) = delete;
    AnimationDriver& operator=(const AnimationDriver&) = delete;

    static AnimationDriver& current();

    // Monotonic seconds of the driver's clock.
    double now() const { return clock_.monotonicSeconds(); }
    MainQueue& queue() const { return queue_; }

    // Moves `track` at every frame until it comes to rest.
    void add(const std::shared_ptr<AnimationTrack>& track);

    // Brings every moving value to the present at once, between frames (a
    // completion sees the values its animation moved at their targets).
    void advanceToNow() { tick(); }

    // Stays valid while the driver lives: for steps that run later.
    std::weak_ptr<AnimationDriver*> handle() const { return self_; }

    bool isTicking() const { return static_cast<bool>(timer_); }
    int movingCount() const { return static_cast<int>(tracks_.size()); }

private:
    void tick();

    const Clock& clock_;
    MainQueue& queue_;
    std::vector<std::shared_ptr<AnimationTrack>> tracks_;
    std::unique_ptr<RepeatingTimer> timer_;
    AnimationDriver* previous_;
    std::shared_ptr<AnimationDriver*> self_;
};

} // namespace brindo
