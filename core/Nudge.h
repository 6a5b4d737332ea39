#pragma once

#include "core/NudgeKind.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace brindo {

// A message one task of today owes the user: its timer ran out, or its
// reminder time came. Both optional fields are copied from the task whatever
// the kind.
struct Nudge {
    qint64 taskID = 0;
    NudgeKind kind = NudgeKind::timeUp;
    QDateTime dueAt{};
    QString title{};
    std::optional<qint64> durationMinutes{}; // always present for timeUp
    std::optional<qint64> scheduledMinute{}; // always present for scheduled

    bool operator==(const Nudge&) const = default;
};

} // namespace brindo
