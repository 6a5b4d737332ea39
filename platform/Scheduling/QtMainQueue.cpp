/*
 * Maps the main queue onto Qt's event loop, with every step bound to context_. async posts a
 * queued call. after arms a precise single-shot timer that calls WorkItem::perform, so cancel()
 * still stops the step. every wraps a QTimer parented to the context. A context created here is
 * deleted with the queue, and the steps tied to it go with it.
 */
#include "platform/Scheduling/QtMainQueue.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace brindo {

namespace {

int toMilliseconds(double seconds)
{
    // Negative values, zero and NaN all fail this test and give 0 ms.
    if (!(seconds > 0)) {
        return 0;
    }
    // QTimer takes an int of milliseconds; a longer wait is clamped, and the
    // callers re-plan long before then anyway.
    constexpr double maxMs = 2'000'000'000.0;
    // Rounded up so no step fires early: 0.0001 s becomes 1 ms.
    return static_cast<int>(std::min(std::ceil(seconds * 1000.0), maxMs));
}

class QtRepeatingTimer final : public RepeatingTimer {
public:
    QtRepeatingTimer(QObject* context, double interval, double tolerance, std::function<void()> body)
        : timer_(new QTimer(context))
    {
        // At least 1 ms, so a zero interval does not fire on every pass of the loop.
        const int ms = std::max(1, toMilliseconds(interval));
        timer_->setInterval(ms);
        // A tolerance of 5 % or more lets Qt coalesce the wake-ups.
        timer_->setTimerType(tolerance >= interval * 0.05 ? Qt::CoarseTimer : Qt::PreciseTimer);
        // With the timer as the connection's context, deleting the timer also disconnects the
        // body.
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(body));
        timer_->start();
    }
    ~QtRepeatingTimer() override { cancel(); }
    void cancel() override
    {
        if (timer_) {
            timer_->stop();
            // deleteLater stays usable from inside the timer's own timeout. QPointer is already
            // null if the context deleted the timer, so nothing is stopped twice.
            timer_->deleteLater();
            timer_ = nullptr;
        }
    }

private:
    QPointer<QTimer> timer_;
};

} // namespace

QtMainQueue::QtMainQueue(QObject* context)
    : context_(context ? context : new QObject())
    , ownsContext_(context == nullptr)
{
}

QtMainQueue::~QtMainQueue()
{
    if (ownsContext_) {
        delete context_;
    }
}

void QtMainQueue::async(std::function<void()> body)
{
    QMetaObject::invokeMethod(context_, std::move(body), Qt::QueuedConnection);
}

WorkItemHandle QtMainQueue::after(double seconds, std::function<void()> body)
{
    auto item = std::make_shared<WorkItem>(std::move(body));
    // The lambda keeps its own reference to the item, so the item outlives a dropped handle until
    // the timer fires.
    QTimer::singleShot(toMilliseconds(seconds), Qt::PreciseTimer, context_, [item] { item->perform(); });
    return item;
}

std::unique_ptr<RepeatingTimer> QtMainQueue::every(double interval, double tolerance, std::function<void()> body)
{
    return std::make_unique<QtRepeatingTimer>(context_, interval, tolerance, std::move(body));
}

} // namespace brindo
