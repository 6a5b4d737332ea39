#pragma once

#include "platform/Observation/Observation.h"

#include <QString>

namespace brindo {

// What the speech bubble shows: the line's text and whether the face is
// happy. Each field notifies only when a new value differs.
struct TourBubbleModel {
    Observed<QString> text;
    Observed<bool> happy{false};
};

} // namespace brindo
