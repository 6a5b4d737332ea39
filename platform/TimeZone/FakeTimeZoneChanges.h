#pragma once

#include "platform/TimeZone/TimeZoneChanges.h"

namespace brindo {

// Time-zone changes that tests report by hand.
class FakeTimeZoneChanges final : public TimeZoneChanges {
    Q_OBJECT
public:
    using TimeZoneChanges::TimeZoneChanges;

    void change() { emit changed(); }
};

} // namespace brindo
