/*
 * Keeps one list of weak handler pointers per event, indexed by the enum's value; the Subscription
 * from subscribe() owns each handler, so send() skips ended ones and the next subscribe() prunes
 * them.
 */
#include "platform/Power/PowerEvents.h"

#include <algorithm>

namespace brindo {

Subscription PowerEvents::subscribe(Event event, std::function<void()> handler)
{
    auto shared = std::make_shared<Handler>(std::move(handler));
    auto& list = handlers_[static_cast<size_t>(event)];
    std::erase_if(list, [](const std::weak_ptr<Handler>& weak) { return weak.expired(); });
    list.push_back(shared);
    return Subscription(shared);
}

void PowerEvents::send(Event event)
{
    // A handler may subscribe or drop subscriptions: walk a copy.
    const auto list = handlers_[static_cast<size_t>(event)];
    for (const auto& weak : list) {
        // Holding the lock keeps the handler alive while it runs.
        if (const auto handler = weak.lock()) {
            (*handler)();
        }
    }
}

} // namespace brindo
