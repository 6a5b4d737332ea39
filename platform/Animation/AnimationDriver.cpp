#include "platform/Animation/AnimationDriver.h"

#include "platform/Animation/AnimationTrack.h"
#include "platform/Scheduling/QtMainQueue.h"

#include <algorithm>

namespace brindo {

namespace {
// Main thread only, like everything the driver moves.
AnimationDriver* installed = nullptr;
} // namespace

AnimationDriver::AnimationDriver(const Clock& clock, MainQueue& queue)
    : clock_(clock)
    , queue_(queue)
    , previous_(installed)
    , self_(std::make_shared<AnimationDriver*>(this))
{
    installed = this;
}

AnimationDriver::~AnimationDriver()
{
    timer_.reset();
    // Drivers usually go in the reverse order of their making; one that goes
    // early is unlinked, so no later driver falls back to it.
    if (installed == this) {
        installed = previous_;
        return;
    }
    for (AnimationDriver* later = installed; later != nullptr; later = later->previous_) {
        if (later->previous_ == this) {
            later->previous_ = previous_;
            return;
        }
    }
}

AnimationDriver& AnimationDriver::current()
{
    if (installed == nullptr) {
        // Lives to the end of the process: views may animate until then.
        static auto* clock = new SystemClock();
        static auto* queue = new QtMainQueue();
        static auto* fallback = new AnimationDriver(*clock, *queue);
        installed = fallback;
    }
    return *installed;
}

void AnimationDriver::add(const std::shared_ptr<AnimationTrack>& track)
{
    if (std::find(tracks_.begin(), tracks_.end(), track) == tracks_.end()) {
        tracks_.push_back(track);
    }
    if (!timer_) {
        // Frames must come evenly: no tolerance.
        timer_ = queue_.every(kFrameInterval, 0.0, [this] { tick(); });
    }
}

void AnimationDriver::tick()
{
    const double time = now();
    // Handlers may start or retarget motion: work on a copy.
    const auto frame = tracks_;
    for (const auto& track : frame) {
        track->advance(time);
    }
    std::erase_if(tracks_, [](const std::shared_ptr<AnimationTrack>& t) { return !t->isAnimating(); });
    if (tracks_.empty()) {
        timer_.reset();
    }
}

} // namespace brindo
