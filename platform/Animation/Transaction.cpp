/*
 * Keeps a stack of open transactions, linked through each one's outer_ and topped by innermost,
 * and tells subscribed handlers at each transaction's edges. withAnimation drops the animation
 * when reduce motion applies, opens a transaction around the body and reports the body's end while
 * it is still current. It then schedules the completion after the animation's logical duration, or
 * on the next turn of the queue.
 */
#include "platform/Animation/Transaction.h"

#include "platform/Animation/AnimationDriver.h"
#include "platform/Motion/ReduceMotion.h"

#include <memory>
#include <vector>

namespace brindo {

namespace {
// Main thread only; transactions nest like the bodies that open them.
Transaction* innermost = nullptr;

std::vector<std::weak_ptr<std::function<void()>>>& edgeHandlers()
{
    static std::vector<std::weak_ptr<std::function<void()>>> handlers;
    return handlers;
}

void notifyEdge()
{
    auto& handlers = edgeHandlers();
    if (handlers.empty()) {
        return;
    }
    // Entries whose shared function no longer lives, such as those of a dropped Subscription, are
    // pruned here at the next edge.
    std::erase_if(handlers, [](const auto& weak) { return weak.expired(); });
    // Handlers may subscribe, unsubscribe or open transactions of their own.
    const auto snapshot = handlers;
    // Iterating a copy keeps the loop valid while handlers change the list; a handler released
    // meanwhile fails to lock and is skipped.
    for (const auto& weak : snapshot) {
        if (const auto handler = weak.lock()) {
            (*handler)();
        }
    }
}
} // namespace

Subscription Transaction::observeEdges(std::function<void()> handler)
{
    auto shared = std::make_shared<std::function<void()>>(std::move(handler));
    edgeHandlers().push_back(shared);
    return Subscription(shared);
}

Transaction::Transaction(std::optional<Animation> animation, AnimationDriver& driver)
    : animation_(std::move(animation))
    , driver_(driver)
    , startTime_(driver.now())
    , outer_(innermost)
{
    // Handlers run before this becomes innermost, so they still see the enclosing transaction, if
    // any, as current.
    notifyEdge();
    innermost = this;
}

void Transaction::bodyEnded()
{
    notifyEdge();
}

Transaction::~Transaction()
{
    // Restoring the saved outer pointer pops this transaction, which holds only while transactions
    // are destroyed in the reverse order of their construction.
    innermost = outer_;
}

Transaction* Transaction::current()
{
    return innermost;
}

void withAnimation(const std::optional<Animation>& animation, const std::function<void()>& body,
    std::function<void()> completion)
{
    AnimationDriver& driver = AnimationDriver::current();
    std::optional<Animation> effective = animation;
    if (effective && effective->honoursReduceMotion() && ReduceMotion::isOn()) {
        effective.reset();
    }
    int animated = 0;
    {
        // The braces end the transaction before the completion is scheduled, so innermost is back
        // to the outer one by then.
        Transaction transaction(effective, driver);
        if (body) {
            body();
        }
        transaction.bodyEnded();
        animated = transaction.animatedChanges();
    }
    if (!completion) {
        return;
    }
    // Example: a 0.3 s animation that retargeted two values runs the completion 0.3 s later; with
    // zero animated changes it runs on the next turn.
    if (effective && animated > 0) {
        // The driver is held weakly: if it still exists it is brought up to now first, and the
        // completion runs either way.
        driver.queue().after(effective->logicalDuration(), [driver = driver.handle(), completion = std::move(completion)] {
            if (const auto alive = driver.lock()) {
                (*alive)->advanceToNow();
            }
            completion();
        });
    } else {
        driver.queue().async(std::move(completion));
    }
}

} // namespace brindo
