#include "platform/Animation/Transaction.h"

#include "platform/Animation/AnimationDriver.h"
#include "platform/Motion/ReduceMotion.h"

namespace brindo {

namespace {
// Main thread only; transactions nest like the bodies that open them.
Transaction* innermost = nullptr;
} // namespace

Transaction::Transaction(std::optional<Animation> animation, AnimationDriver& driver)
    : animation_(std::move(animation))
    , driver_(driver)
    , startTime_(driver.now())
    , outer_(innermost)
{
    innermost = this;
}

Transaction::~Transaction()
{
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
        Transaction transaction(effective, driver);
        if (body) {
            body();
        }
        animated = transaction.animatedChanges();
    }
    if (!completion) {
        return;
    }
    if (effective && animated > 0) {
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
