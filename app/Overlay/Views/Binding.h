#pragma once

#include "platform/Observation/Observation.h"

#include <functional>
#include <memory>
#include <utility>

namespace brindo {

// A two-way handle on a value that someone else owns: the list keeps one value
// for all its rows (the reorder drag's drop gap and dragged task) and hands
// each row a copy of the same binding. Every copy reads and writes the one
// value, and a write notifies only when the value really changes.
//
// Copies are equal to each other, so a row's fields compare equal as long as
// they point at the same value; two bindings made apart are never equal.
template <typename T>
class Binding {
public:
    // A binding over a value of its own (a row shown without a list).
    Binding() : value_(std::make_shared<Observed<T>>()) {}
    explicit Binding(T initial) : value_(std::make_shared<Observed<T>>(std::move(initial))) {}

    // Reading inside withObservationTracking registers the reader.
    const T& get() const { return value_->get(); }
    // Writes through to the shared value; returns whether it changed.
    bool set(T value) const { return value_->set(std::move(value)); }
    // Calls `handler` after every real change until the subscription is dropped.
    Subscription subscribe(std::function<void()> handler) const { return value_->subscribe(std::move(handler)); }

    bool operator==(const Binding& other) const { return value_ == other.value_; }

private:
    std::shared_ptr<Observed<T>> value_;
};

} // namespace brindo
