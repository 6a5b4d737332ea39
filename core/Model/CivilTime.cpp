#include "core/Model/CivilTime.h"

namespace brindo {

namespace {

constexpr qint64 msecsPerSecond = 1000;
constexpr qint64 msecsPerDay = 24 * 60 * 60 * msecsPerSecond;
// A gap can swallow a whole date (Samoa skipped 30 December 2011), so the
// search for the next wall-clock time looks a few dates ahead.
constexpr int datesToSearch = 4;

QDateTime utcInstant(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

qint64 offsetAt(const QTimeZone& zone, qint64 msecs)
{
    return qint64(zone.offsetFromUtc(utcInstant(msecs))) * msecsPerSecond;
}

} // namespace

CivilTime CivilTime::system()
{
    return CivilTime(std::nullopt);
}

CivilTime CivilTime::fixed(const QTimeZone& zone)
{
    return CivilTime(zone);
}

QTimeZone CivilTime::zone() const
{
    if (fixedZone_)
        return *fixedZone_;
    // Qt reads TZ and /etc/localtime again on each call, so asking every time
    // follows a change of the system's zone.
    QTimeZone system = QTimeZone::systemTimeZone();
    return system.isValid() ? system : QTimeZone::utc();
}

QDateTime CivilTime::local(const QDateTime& instant) const
{
    return instant.toTimeZone(zone());
}

// A wall-clock time can be read with the offset in force a day before it and
// with the one a day after it (zones change at most once in such a span). Each
// reading that the zone confirms is an instant showing that time; none means a
// gap, two mean a repeated hour.
CivilTime::Reading CivilTime::read(const QTimeZone& zone, const QDate& date, const QTime& time)
{
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const qint64 offsetBefore = offsetAt(zone, wall - msecsPerDay);
    const qint64 offsetAfter = offsetAt(zone, wall + msecsPerDay);
    Reading reading{.first = std::nullopt, .withOffsetBefore = wall - offsetBefore, .withOffsetAfter = wall - offsetAfter};
    for (const qint64 offset : {offsetBefore, offsetAfter}) {
        const qint64 candidate = wall - offset;
        if (offsetAt(zone, candidate) == offset && (!reading.first || candidate < *reading.first))
            reading.first = candidate;
    }
    return reading;
}

std::optional<QDateTime> CivilTime::instant(const QDate& date, const QTime& time) const
{
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const Reading reading = read(zone(), date, time);
    return utcInstant(reading.first.value_or(reading.withOffsetBefore));
}

std::optional<QDateTime> CivilTime::nextInstant(const QDateTime& after, const QTime& time) const
{
    if (!after.isValid() || !time.isValid())
        return std::nullopt;
    const QTimeZone zone = this->zone();
    const qint64 afterMsecs = after.toMSecsSinceEpoch();
    const QDate startDate = after.toTimeZone(zone).date();
    for (int dates = 0; dates < datesToSearch; ++dates) {
        const Reading reading = read(zone, startDate.addDays(dates), time);
        qint64 found = reading.withOffsetBefore;
        if (reading.first) {
            found = *reading.first;
        } else {
            // In a gap the next time that exists is the instant the gap ends:
            // the change that lies between the two readings.
            const QTimeZone::OffsetData change = zone.nextTransition(utcInstant(reading.withOffsetAfter));
            if (change.atUtc.isValid() && change.atUtc.toMSecsSinceEpoch() <= reading.withOffsetBefore)
                found = change.atUtc.toMSecsSinceEpoch();
        }
        if (found > afterMsecs)
            return utcInstant(found);
    }
    return std::nullopt;
}

} // namespace brindo
