#pragma once

#include <functional>
#include <memory>

namespace brindo {

// A delayed step that a later event may call off. Dropping the handle does not
// cancel it; cancel() does, and a cancelled item never runs.
class WorkItem {
public:
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    bool hasRun() const { return ran_; }
    // Runs the body unless cancelled or already run.
    void perform();

    explicit WorkItem(std::function<void()> body) : body_(std::move(body)) {}

private:
    std::function<void()> body_;
    bool cancelled_ = false;
    bool ran_ = false;
};

using WorkItemHandle = std::shared_ptr<WorkItem>;

// A repeating timer; it stops when cancelled or destroyed.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
    virtual void cancel() = 0;
};

// All of brindo's own work runs on the main thread through this queue.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    // Runs `body` on the next turn of the main queue.
    virtual void async(std::function<void()> body) = 0;
    // Runs `body` once after `seconds`; the returned item can call it off.
    virtual WorkItemHandle after(double seconds, std::function<void()> body) = 0;
    // Runs `body` every `interval` seconds (first after one interval). The
    // system may delay a tick by up to `tolerance` seconds to save wake-ups.
    virtual std::unique_ptr<RepeatingTimer> every(double interval, double tolerance, std::function<void()> body) = 0;
};

} // namespace brindo
