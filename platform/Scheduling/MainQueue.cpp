#include "platform/Scheduling/MainQueue.h"

namespace brindo {

void WorkItem::perform()
{
    if (cancelled_ || ran_) {
        return;
    }
    ran_ = true;
    // Release the body after running so captures do not outlive the step.
    auto body = std::move(body_);
    body_ = nullptr;
    if (body) {
        body();
    }
}

} // namespace brindo
