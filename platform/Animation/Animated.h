#pragma once

#include "platform/Animation/Animatable.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Animation/AnimationTrack.h"
#include "platform/Animation/Transaction.h"

#include <functional>
#include <memory>

namespace brindo {

// A value a view draws, kept twice: the target (the model's value, changed at
// once) and the presented value (what to draw now), which follows the target
// along the animation in effect when the target was set.
//
//     Animated<PanelRect> shape_;            // a view's member
//     shape_.onChange = [this] { update(); };
//     shape_.set(model.compactRect());       // inside withAnimation: moves
//     painter.drawPath(outline(shape_.presented()));
template <typename T>
class Animated {
public:
    explicit Animated(T initial = T{})
        : target_(initial)
        , track_(std::make_shared<AnimationTrack>(Animatable<T>::dimension, Animatable<T>::toVector(initial)))
    {
        track_->onChange = [this] { onChange(); };
    }
    ~Animated() { track_->detach(); }
    Animated(const Animated&) = delete;
    Animated& operator=(const Animated&) = delete;

    const T& target() const { return target_; }
    T presented() const { return Animatable<T>::fromVector(track_->presented()); }
    bool isAnimating() const { return track_->isAnimating(); }

    // Follows the animation in effect (withAnimation); jumps outside one. The
    // same target again changes nothing, and a running motion goes on.
    void set(const T& value)
    {
        if (value == target_) {
            return;
        }
        target_ = value;
        Transaction* transaction = Transaction::current();
        if (transaction != nullptr && transaction->animation()) {
            track_->animate(Animatable<T>::toVector(value), *transaction->animation(), transaction->startTime());
            transaction->driver().add(track_);
            transaction->noteAnimatedChange();
            return;
        }
        track_->jump(Animatable<T>::toVector(value));
    }

    // As set(), but a value whose view is not on screen has nothing to move
    // from: it jumps, whatever animation is in effect.
    void set(const T& value, bool onScreen)
    {
        if (onScreen) {
            set(value);
        } else {
            jump(value);
        }
    }

    // Shows `value` at once and stops any motion, whatever is in effect.
    void jump(const T& value)
    {
        target_ = value;
        track_->jump(Animatable<T>::toVector(value));
    }

    // Ends a running motion at once, at its target.
    void finish()
    {
        if (isAnimating()) {
            jump(target_);
        }
    }

    // Moves to `value` along its own animation, whatever is in effect; the
    // completion follows withAnimation's rules.
    void animate(const T& value, const Animation& animation, std::function<void()> completion = {})
    {
        withAnimation(animation, [&] { set(value); }, std::move(completion));
    }

    // Called after every change of the presented value (a view repaints).
    std::function<void()> onChange = [] {};

private:
    T target_;
    std::shared_ptr<AnimationTrack> track_;
};

} // namespace brindo
