/*
 * Tracks reads of Observed fields and tells readers of later changes. withObservationTracking
 * makes a fresh scope the innermost one while apply runs, and each get() inside it attaches that
 * scope to the field through trackRead. notifyChanged fires each attached scope's onChange once
 * and marks it fired, so other fields still holding the same scope skip it; then it calls the
 * subscribers that are still alive.
 */
#include "platform/Observation/Observation.h"

#include <algorithm>

namespace brindo {

namespace detail {

struct TrackingScope {
    std::function<void()> onChange;
    // Once set, every field still holding this scope ignores it and drops it at its next
    // trackRead.
    bool fired = false;
};

namespace {
// Scopes nest: only the innermost one records reads. Main thread only.
thread_local const std::shared_ptr<TrackingScope>* currentScope = nullptr;

// Makes `scope` the innermost one until the guard goes, thrown through or not.
class ScopeGuard {
public:
    explicit ScopeGuard(const std::shared_ptr<TrackingScope>& scope) : previous_(currentScope) { currentScope = &scope; }
    ~ScopeGuard() { currentScope = previous_; }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

private:
    const std::shared_ptr<TrackingScope>* previous_;
};
} // namespace

} // namespace detail

Subscription ObservableBase::subscribe(std::function<void()> handler)
{
    auto shared = std::make_shared<Handler>(std::move(handler));
    // Dropping a Subscription removes nothing by itself; expired entries are only pruned here.
    std::erase_if(subscribers_, [](const std::weak_ptr<Handler>& w) { return w.expired(); });
    subscribers_.push_back(shared);
    return Subscription(shared);
}

void ObservableBase::trackRead() const
{
    if (detail::currentScope == nullptr) {
        return;
    }
    // Pruning happens only on reads, so a field never read again keeps its fired scopes.
    std::erase_if(trackers_, [](const std::shared_ptr<detail::TrackingScope>& s) { return s->fired; });
    const auto& scope = *detail::currentScope;
    // Several reads of one field in one scope register it once.
    if (std::find(trackers_.begin(), trackers_.end(), scope) == trackers_.end()) {
        trackers_.push_back(scope);
    }
}

void ObservableBase::notifyChanged()
{
    // Handlers may read, write or re-track: work on copies.
    auto trackers = std::move(trackers_);
    // A moved-from vector is only valid but unspecified, so it is emptied before handlers can
    // track again.
    trackers_.clear();
    for (const auto& scope : trackers) {
        if (!scope->fired) {
            scope->fired = true;
            // Moved out so the handler's captures are released once it has run.
            auto handler = std::move(scope->onChange);
            if (handler) {
                handler();
            }
        }
    }
    // Copied so a handler that subscribes does not invalidate the loop.
    auto subscribers = subscribers_;
    for (const auto& weak : subscribers) {
        if (auto handler = weak.lock()) {
            (*handler)();
        }
    }
}

void withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange)
{
    // If apply reads no field, nothing else holds the scope, and onChange is never called.
    auto scope = std::make_shared<detail::TrackingScope>();
    scope->onChange = std::move(onChange);
    const detail::ScopeGuard innermost(scope);
    apply();
}

} // namespace brindo
