/*
 * Each monitor is owned only by the Subscription that add() returns, while the list holds weak
 * pointers, so an ended subscription simply stops matching; deliver() tries live monitors in the
 * order added.
 */
#include "platform/Pointer/LocalMonitors.h"

#include <algorithm>

namespace brindo {

Subscription LocalMonitors::add(std::vector<QEvent::Type> types, Pointer::EventHandler handler)
{
    auto monitor = std::make_shared<Monitor>(Monitor{std::move(types), std::move(handler)});
    // Expired entries are pruned only here, on add; deliver() and count() skip them instead.
    std::erase_if(monitors_, [](const std::weak_ptr<Monitor>& m) { return m.expired(); });
    monitors_.push_back(monitor);
    return Subscription(monitor);
}

bool LocalMonitors::deliver(QEvent& event)
{
    // A handler may add or drop monitors: walk a snapshot.
    const auto snapshot = monitors_;
    for (const auto& weak : snapshot) {
        const auto monitor = weak.lock();
        // A monitor whose subscription ended, even during this walk, fails to lock and is skipped.
        if (!monitor || std::find(monitor->types.begin(), monitor->types.end(), event.type()) == monitor->types.end()) {
            continue;
        }
        // The first true stops the walk: later monitors never see the event.
        if (monitor->handler(event)) {
            return true;
        }
    }
    return false;
}

int LocalMonitors::count() const
{
    return static_cast<int>(std::count_if(monitors_.begin(), monitors_.end(),
        [](const std::weak_ptr<Monitor>& m) { return !m.expired(); }));
}

} // namespace brindo
