#pragma once

#include "platform/Pointer/Pointer.h"

#include <QObject>

#include <memory>

namespace brindo {

class Screens;

// The real pointer: QCursor flipped to y-up, and monitors as an application
// event filter that looks at events when they reach a window.
class QtPointer final : public Pointer {
public:
    explicit QtPointer(const Screens& screens);
    ~QtPointer() override;

    Point location() const override;
    Subscription addLocalMonitor(std::vector<QEvent::Type> types, EventHandler handler) override;

private:
    class Filter;

    const Screens& screens_;
    std::unique_ptr<Filter> filter_;
};

} // namespace brindo
