#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <optional>

namespace brindo {

// Wall-clock time in one time zone, on the Gregorian calendar whatever the
// user's locale. It turns instants into local dates and times and back with
// the policies users expect around daylight-saving changes, which Qt alone
// does not give us:
// - a wall-clock time that a change skips (a gap) moves forward;
// - a wall-clock time that occurs twice (clocks going back) takes the first instant.
// Built for the system's zone, the zone is read afresh at every call, so a
// time-zone change takes effect at once.
class CivilTime {
public:
    // Follows the system's time zone.
    static CivilTime system();
    // Always the given zone.
    static CivilTime fixed(const QTimeZone& zone);

    // The zone in force now; UTC if the system names a zone we cannot read.
    QTimeZone zone() const;

    // The instant as local date and time in the zone.
    QDateTime local(const QDateTime& instant) const;

    // The instant (UTC, milliseconds) at which the zone's clocks read `time` on
    // `date`. A time in a gap is read with the offset in force before the gap,
    // so it lands as far after the gap as it was into it (02:30 in a gap from
    // 02:00 to 03:00 gives 03:30). Nothing for an invalid date or time.
    std::optional<QDateTime> instant(const QDate& date, const QTime& time) const;

    // The first instant strictly after `after` at which the clocks read `time`.
    // Where a gap skips that time on a date, the first instant after the gap
    // (the next time that exists) counts for that date.
    std::optional<QDateTime> nextInstant(const QDateTime& after, const QTime& time) const;

    bool operator==(const CivilTime&) const = default;

private:
    explicit CivilTime(std::optional<QTimeZone> fixedZone) : fixedZone_(std::move(fixedZone)) {}

    // Candidates for a wall-clock time: the first instant that reads it, or,
    // inside a gap, nothing but the instants that bracket it.
    struct Reading {
        std::optional<qint64> first;  // msecs since the epoch
        qint64 withOffsetBefore = 0;  // the time read with the offset before a gap
        qint64 withOffsetAfter = 0;   // the time read with the offset after it
    };
    static Reading read(const QTimeZone& zone, const QDate& date, const QTime& time);

    std::optional<QTimeZone> fixedZone_;
};

} // namespace brindo
