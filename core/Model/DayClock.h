#pragma once

#include "core/Model/CivilTime.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace brindo {

// Logical days: a day runs from the rollover hour (04:00) to the same hour of
// the next calendar date, so work at 01:30 still belongs to the evening's list.
// Days are named by keys "yyyy-MM-dd" on the Gregorian calendar. A plain value
// that reads no clock of its own and never throws.
struct DayClock {
    static constexpr qint64 defaultRolloverHour = 4;
    // From this many days back, a day is no longer named by its weekday.
    static constexpr qint64 daysUntilEarlier = 7;

    CivilTime calendar;
    qint64 rolloverHour; // 0 to 23

    DayClock(CivilTime calendar, qint64 rolloverHour);

    // The clock all of brindo uses: the system's zone, followed as it
    // changes, and rollover at 04:00.
    static DayClock system();

    // The key of the logical day that holds the instant; always a key.
    QString dayKey(const QDateTime& instant) const;
    // The key `offsetBy` calendar days later; nothing when the key cannot be read.
    std::optional<QString> day(const QString& key, qint64 offsetBy) const;
    // The instant of a minute of day within a logical day; a minute before the
    // rollover hour falls in the night at the end of the day, on the next date.
    std::optional<QDateTime> date(const QString& day, qint64 minuteOfDay) const;
    // "yesterday", "earlier" for a week or more ago or an unreadable key,
    // otherwise the lower-case English weekday.
    QString relativeName(const QString& of, const QString& from) const;
    // The next instant strictly after the given one at which a logical day begins.
    std::optional<QDateTime> nextRollover(const QDateTime& after) const;

    bool operator==(const DayClock&) const = default;
};

} // namespace brindo
