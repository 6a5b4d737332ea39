#pragma once

#include "platform/Scheduling/MainQueue.h"

#include <QObject>
#include <QPointer>

namespace brindo {

// The real main queue over Qt's event loop. Work is bound to a context object:
// once it is gone, pending steps do nothing.
class QtMainQueue final : public MainQueue {
public:
    explicit QtMainQueue(QObject* context = nullptr);
    ~QtMainQueue() override;

    void async(std::function<void()> body) override;
    WorkItemHandle after(double seconds, std::function<void()> body) override;
    std::unique_ptr<RepeatingTimer> every(double interval, double tolerance, std::function<void()> body) override;

private:
    QObject* context_;
    bool ownsContext_;
};

} // namespace brindo
