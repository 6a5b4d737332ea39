#include "app/App/NudgeScheduler.h"

#include "core/TaskStore.h"
#include "platform/Power/PowerEvents.h"
#include "platform/Scheduling/Clock.h"

namespace brindo {

NudgeScheduler::NudgeScheduler(TaskStore& store, const Clock& clock, MainQueue& queue, PowerEvents& power,
    std::function<void(const Nudge&)> onDue)
    : store_(store)
    , clock_(clock)
    , queue_(queue)
    , onDue_(std::move(onDue))
    , self_(std::make_shared<NudgeScheduler*>(this))
{
    observeStore();
    std::weak_ptr<NudgeScheduler*> weak = self_;
    wake_ = power.subscribe(PowerEvents::Event::didWake, [weak] {
        if (const auto self = weak.lock()) {
            (*self)->refresh();
        }
    });
    refresh();
}

NudgeScheduler::~NudgeScheduler()
{
    if (timer_) {
        timer_->cancel();
    }
}

void NudgeScheduler::refresh()
{
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    const QDateTime now = clock_.now();
    const QList<Nudge> plan = store_.pendingNudges();
    for (const Nudge& nudge : plan) {
        if (nudge.dueAt <= now) {
            onDue_(nudge);
        }
    }
    // onDue may have changed the store; the change re-plans a turn later, so
    // this plan only needs its next future time.
    for (const Nudge& nudge : plan) {
        if (nudge.dueAt > now) {
            const double seconds = static_cast<double>(now.msecsTo(nudge.dueAt)) / 1000.0;
            std::weak_ptr<NudgeScheduler*> weak = self_;
            timer_ = queue_.after(seconds, [weak] {
                if (const auto self = weak.lock()) {
                    (*self)->refresh();
                }
            });
            break;
        }
    }
}

void NudgeScheduler::observeStore()
{
    std::weak_ptr<NudgeScheduler*> weak = self_;
    // One-shot: the first change schedules one turn, which plans from the
    // state as it then is and tracks again, so no change is missed.
    withObservationTracking([this] { (void)store_.state(); },
        [weak] {
            if (weak.expired()) {
                return;
            }
            (*weak.lock())->queue_.async([weak] {
                if (const auto self = weak.lock()) {
                    (*self)->refresh();
                    (*self)->observeStore();
                }
            });
        });
}

} // namespace brindo
