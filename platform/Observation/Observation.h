#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace brindo {

namespace detail {
struct TrackingScope;
}

// Keeps a subscription alive; dropping it unsubscribes.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<void> token) : token_(std::move(token)) {}
    void reset() { token_.reset(); }
    explicit operator bool() const { return static_cast<bool>(token_); }

private:
    std::shared_ptr<void> token_;
};

// The change-notification half of an observed field, shared by every Observed<T>.
class ObservableBase {
public:
    ObservableBase() = default;
    ObservableBase(const ObservableBase&) = delete;
    ObservableBase& operator=(const ObservableBase&) = delete;

    // Calls `handler` after every real change until the subscription is dropped.
    Subscription subscribe(std::function<void()> handler);

protected:
    // Registers this field with the innermost tracking scope, if any.
    void trackRead() const;
    // Fires one-shot trackers first, then subscribers.
    void notifyChanged();

private:
    using Handler = std::function<void()>;
    mutable std::vector<std::shared_ptr<detail::TrackingScope>> trackers_;
    std::vector<std::weak_ptr<Handler>> subscribers_;
};

// A field that stores a new value and notifies only when it differs.
template <typename T>
class Observed : public ObservableBase {
public:
    Observed() = default;
    explicit Observed(T initial) : value_(std::move(initial)) {}

    // Reading inside withObservationTracking registers the reader.
    const T& get() const
    {
        trackRead();
        return value_;
    }
    const T& operator()() const { return get(); }

    // Reads without registering (for the owner's own bookkeeping).
    const T& peek() const { return value_; }

    // Returns whether the value changed (and observers were told).
    bool set(T value)
    {
        if (value == value_) {
            return false;
        }
        value_ = std::move(value);
        notifyChanged();
        return true;
    }

private:
    T value_{};
};

// Runs `apply`; every Observed read inside it is tracked, and the first later
// change of any of them calls `onChange` once. To keep following, the handler
// tracks again.
void withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange);

} // namespace brindo
