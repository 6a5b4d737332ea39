#pragma once

#include "platform/Animation/Animation.h"
#include "platform/Observation/Observation.h"

#include <functional>
#include <optional>

namespace brindo {

class AnimationDriver;

// The animation in effect while the body of withAnimation runs. Presented
// values that get a new target inside it move along its animation from the
// moment it began; one that gets none counts as "nothing animated".
class Transaction {
public:
    // The innermost transaction, or none outside withAnimation.
    static Transaction* current();

    // None when writes jump (no animation asked for, or reduce motion is on).
    const std::optional<Animation>& animation() const { return animation_; }
    double startTime() const { return startTime_; }
    AnimationDriver& driver() const { return driver_; }

    // A presented value took a new target under this transaction's animation.
    void noteAnimatedChange() { ++animatedChanges_; }
    int animatedChanges() const { return animatedChanges_; }

    // Calls `handler` at both edges of every transaction: just before one
    // opens (the enclosing one, if any, still current) and just after its body
    // ran (it is still current). A view that gathers model changes to apply
    // them once applies what it holds there, so each change still moves along
    // the animation it was written under.
    static Subscription observeEdges(std::function<void()> handler);

    Transaction(std::optional<Animation> animation, AnimationDriver& driver);
    ~Transaction();
    // The body has run: handlers of the edge apply their changes while this
    // transaction is still current.
    void bodyEnded();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    std::optional<Animation> animation_;
    AnimationDriver& driver_;
    double startTime_;
    int animatedChanges_ = 0;
    Transaction* outer_;
};

// Runs `body` at once, so writes to the model change it at once; every
// presented value that gets a new target inside `body` moves there along
// `animation`. With no animation, or when the desktop asks to reduce motion
// (read now, unless the animation ignores it), the values jump.
//
// `completion` runs exactly once on the main queue: when the animation is
// logically complete (delay + duration, or delay + response for a spring),
// even if a later change retargets the values meanwhile; on the next turn
// when nothing animated or the values jumped.
void withAnimation(const std::optional<Animation>& animation, const std::function<void()>& body,
    std::function<void()> completion = {});

} // namespace brindo
