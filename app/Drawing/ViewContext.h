#pragma once

#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/MainQueue.h"
#include "platform/Text/TextMeasurer.h"

namespace brindo {

// What a view needs from the outside world besides its fields: the time, the
// main queue for its own delays, and text measuring. The application passes
// the real ones; tests pass a ManualMainQueue and a measurer of their choice.
struct ViewContext {
    Clock& clock;
    MainQueue& queue;
    const TextMeasurer& measurer;
};

} // namespace brindo
