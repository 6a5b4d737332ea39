/*
 * Checks DayClock, which puts a day that turns over at a set hour, 4 by default, on top of a
 * CivilTime. dayKey maps an instant to a yyyy-MM-dd key for its day, and day shifts and normalises
 * such keys. date turns a key and a minute of that day into an instant, relativeName labels a past
 * day against today, and nextRollover finds the next turnover. Keys stay within years 1 to 9999
 * and stay Gregorian whatever the locale.
 */
#include "core/Model/DayClock.h"

#include "core/Model/ZoneFixtures.h"
#include "support/QtPrinters.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace brindo {
namespace {

using namespace fixtures;

DayClock clockIn(const QTimeZone& zone, qint64 rolloverHour = DayClock::defaultRolloverHour)
{
    // A fixed zone keeps results independent of the machine running the tests.
    return DayClock(CivilTime::fixed(zone), rolloverHour);
}

QDateTime local(const QTimeZone& zone, int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    // Gives the UTC instant of a wall time in `zone`, for cases easier to write in local time.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), zone).toUTC();
}

struct KeyCase {
    const char* what;
    QTimeZone zone;
    QDateTime instant;
    const char* key;
};

TEST(DayClock, dayKeysTurnOverAtFourInTheMorning)
{
    const QTimeZone utcZone = QTimeZone::utc();
    // The key is the local date of the instant less the rollover hour: 03:59:59 still belongs to
    // the previous day and 04:00 starts the new one. The hour counts in wall time, so after New
    // York's gap 03:59 is 07:59 UTC and 04:00 is 08:00 UTC. The second 01:30 of a repeated hour
    // stays on the previous day.
    const std::initializer_list<KeyCase> cases{
        {"03:59:59", utcZone, utc(2024, 3, 10, 3, 59, 59), "2024-03-09"},
        {"04:00:00", utcZone, utc(2024, 3, 10, 4), "2024-03-10"},
        {"23:59", utcZone, utc(2024, 3, 10, 23, 59), "2024-03-10"},
        {"new year's night", utcZone, utc(2025, 1, 1, 0, 30), "2024-12-31"},
        {"leap night", utcZone, utc(2024, 3, 1, 1), "2024-02-29"},
        {"New York before its gap", newYork, local(newYork, 2024, 3, 10, 1, 59), "2024-03-09"},
        {"New York 03:59 after its gap", newYork, utc(2024, 3, 10, 7, 59), "2024-03-09"},
        {"New York 04:00 after its gap", newYork, utc(2024, 3, 10, 8), "2024-03-10"},
        {"New York's second 01:30", newYork, utc(2024, 11, 3, 6, 30), "2024-11-02"},
        {"New York 03:59 after its repeat", newYork, utc(2024, 11, 3, 8, 59), "2024-11-02"},
        {"New York 04:00 after its repeat", newYork, utc(2024, 11, 3, 9), "2024-11-03"},
        {"Berlin 03:59 after its gap", berlin, utc(2024, 3, 31, 1, 59), "2024-03-30"},
        {"Berlin 04:00 after its gap", berlin, utc(2024, 3, 31, 2), "2024-03-31"},
        {"Berlin 03:59 after its repeat", berlin, utc(2024, 10, 27, 2, 59), "2024-10-26"},
        {"Berlin 04:00 after its repeat", berlin, utc(2024, 10, 27, 3), "2024-10-27"},
        {"Lord Howe 03:59 after its gap", lordHowe, utc(2024, 10, 5, 16, 59), "2024-10-05"},
        {"Lord Howe 04:00 after its gap", lordHowe, utc(2024, 10, 5, 17), "2024-10-06"},
        {"Lord Howe's second 01:45", lordHowe, utc(2024, 4, 6, 15, 15), "2024-04-06"},
        {"Lord Howe 04:00 after its repeat", lordHowe, utc(2024, 4, 6, 17, 30), "2024-04-07"},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(clockIn(c.zone).dayKey(c.instant), c.key) << c.what;
}

TEST(DayClock, dayKeysAreGregorianWhateverTheLocale)
{
    const QLocale saved;
    // Under a Persian locale, keys, shifted keys and names must stay Gregorian and English; the
    // saved locale is restored afterwards.
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    const DayClock clock = clockIn(QTimeZone::utc());
    EXPECT_EQ(clock.dayKey(utc(2024, 3, 10, 12)), "2024-03-10");
    EXPECT_EQ(clock.day("2024-03-10", 1), "2024-03-11");
    EXPECT_EQ(clock.relativeName("2024-03-08", "2024-03-10"), "friday");
    QLocale::setDefault(saved);
}

TEST(DayClock, shiftsDayKeysByCalendarDays)
{
    const DayClock clock = clockIn(newYork);
    // Keys are read leniently: dashes may repeat or lead and trail, a field like xx is passed
    // over, a plus sign and single-digit parts are accepted, and the output is zero-padded.
    // Anything that does not leave three numbers forming a real date gives nothing, as do a space
    // inside a part, year 0 and an over-long year.
    const std::initializer_list<std::tuple<const char*, qint64, std::optional<QString>>> cases{
        {"2024-03-01", -1, "2024-02-29"},
        {"2024-12-31", 1, "2025-01-01"},
        {"2024-3-5", 0, "2024-03-05"},
        {"2024-03-10", -7, "2024-03-03"},
        {"2024-03-10", 1, "2024-03-11"},   // New York's short day
        {"2024-03-10", -1, "2024-03-09"},
        {"2024-11-03", 1, "2024-11-04"},   // its long day
        {"2024-11-03", -1, "2024-11-02"},
        {"--2024--03-10-", 0, "2024-03-10"},
        {"2024-03-xx-10", 0, "2024-03-10"},
        {"+2024-03-10", 0, "2024-03-10"},
        {"0099-01-01", 0, "0099-01-01"},
        {"", 0, std::nullopt},
        {"2024-03", 0, std::nullopt},
        {"2024-03-10-01", 0, std::nullopt},
        {"2024-02-30", 0, std::nullopt},
        {"2024-13-01", 0, std::nullopt},
        {"0-01-01", 0, std::nullopt},
        {"2024- 3-10", 0, std::nullopt},
        {"99999999999-01-01", 0, std::nullopt},
    };
    for (const auto& [key, offset, expected] : cases)
        EXPECT_EQ(clock.day(key, offset), expected) << key << " by " << offset;

    // Around every change in these zones, one day on and back is the neighbouring date.
    for (const QTimeZone& zone : {newYork, berlin, lordHowe}) {
        for (const char* change : {"2024-03-10", "2024-11-03", "2024-03-31", "2024-10-27", "2024-04-07", "2024-10-06"}) {
            const DayClock zoned = clockIn(zone);
            const QDate date = QDate::fromString(change, Qt::ISODate);
            EXPECT_EQ(zoned.day(change, 1), date.addDays(1).toString(Qt::ISODate)) << zone.id().data() << change;
            EXPECT_EQ(zoned.day(change, -1), date.addDays(-1).toString(Qt::ISODate)) << zone.id().data() << change;
        }
    }
}

// A key must read back as the day it names: a year before 1 would be written
// with a sign that reads as another day, so no such key is made.
TEST(DayClock, makesNoKeyBeforeTheFirstYear)
{
    const DayClock clock = clockIn(QTimeZone::utc());

    // Going back past year 1 gives nothing rather than a signed key, while landing exactly on year
    // 1's first day is allowed.
    EXPECT_EQ(clock.day("0001-01-03", -7), std::nullopt);
    EXPECT_EQ(clock.day("0001-01-08", -7), "0001-01-01");
    EXPECT_EQ(clock.day("0001-01-01", -1), std::nullopt);
    // dayKey clamps instead. An instant before year 1, or one on year 1's first day before 04:00
    // that would otherwise belong to year 0, keys to the first day.
    EXPECT_EQ(clock.dayKey(QDateTime(QDate(-5, 6, 1), QTime(12, 0), QTimeZone::utc())), "0001-01-01");
    EXPECT_EQ(clock.dayKey(QDateTime(QDate(1, 1, 1), QTime(2, 0), QTimeZone::utc())), "0001-01-01");
    for (const char* key : {"0001-01-01", "0001-12-31", "9999-12-31"})
        EXPECT_EQ(clock.day(key, 0), key);
}

// Nor after the last: a fifth digit of the year would sort "10000-01-01"
// before "2024-01-01", and a far year (a damaged row) lies beyond what a
// date-time holds, so its reminders landed in 1970.
TEST(DayClock, makesNoKeyAfterTheLastYear)
{
    const DayClock clock = clockIn(QTimeZone::utc());

    // Shifting past year 9999 gives nothing, and day and date both refuse keys with longer years.
    EXPECT_EQ(clock.day("9999-12-31", 1), std::nullopt);
    EXPECT_EQ(clock.day("9999-12-25", 6), "9999-12-31");
    for (const char* key : {"10000-01-01", "404460010-01-01", "2147483647-12-31"}) {
        EXPECT_EQ(clock.day(key, 0), std::nullopt) << key;
        EXPECT_EQ(clock.date(key, 800), std::nullopt) << key;
    }
    // dayKey clamps a later instant to the last day.
    EXPECT_EQ(clock.dayKey(QDateTime(QDate(10000, 1, 1), QTime(12, 0), QTimeZone::utc())), "9999-12-31");
}

struct ReminderCase {
    const char* what;
    QTimeZone zone;
    const char* day;
    qint64 minute;
    std::optional<QDateTime> expected;
};

TEST(DayClock, remindersBeforeFourFallOnTheNextDate)
{
    const QTimeZone utcZone = QTimeZone::utc();
    // Minutes count from local midnight. Those before the rollover (0..239 with an hour of 4) land
    // on the next calendar date, since that night still belongs to the key's day: 150 gives 02:30
    // on the following date.
    const std::initializer_list<ReminderCase> cases{
        {"midnight", utcZone, "2024-03-10", 0, utc(2024, 3, 11, 0)},
        {"03:59", utcZone, "2024-03-10", 239, utc(2024, 3, 11, 3, 59)},
        {"04:00", utcZone, "2024-03-10", 240, utc(2024, 3, 10, 4)},
        {"23:59", utcZone, "2024-03-10", 1439, utc(2024, 3, 10, 23, 59)},
        {"02:30", utcZone, "2024-03-10", 150, utc(2024, 3, 11, 2, 30)},
        {"unreadable key", utcZone, "2024-03", 600, std::nullopt},
        // Built on the next date itself: the gap on the key's own date has no say.
        {"night after New York's gap", newYork, "2024-03-10", 150, local(newYork, 2024, 3, 11, 2, 30)},
        {"night after Lord Howe's gap", lordHowe, "2024-10-06", 135, local(lordHowe, 2024, 10, 7, 2, 15)},
        {"night after New York's repeat", newYork, "2024-11-03", 90, local(newYork, 2024, 11, 4, 1, 30)},
        // The night that holds the change itself keeps the gap and repeat policies.
        {"night into New York's gap", newYork, "2024-03-09", 150, utc(2024, 3, 10, 7, 30)},
        {"night into New York's repeat", newYork, "2024-11-02", 90, utc(2024, 11, 3, 5, 30)},
        {"evening in Berlin", berlin, "2024-03-31", 1200, utc(2024, 3, 31, 18)},
    };
    // When the following date is a change day, CivilTime's rules apply. A 02:30 that falls in New
    // York's gap becomes 07:30 UTC, and a 01:30 in the repeat takes its first instant, 05:30 UTC.
    for (const ReminderCase& c : cases)
        EXPECT_EQ(clockIn(c.zone).date(c.day, c.minute), c.expected) << c.what;
}

TEST(DayClock, namesEarlierDaysRelativeToToday)
{
    const DayClock clock = clockIn(berlin);
    // One day back is yesterday; the same day, two to six days back and any later day give the
    // lowercase English weekday; seven or more back is earlier. An unreadable day reads as
    // earlier, while an unreadable today still yields the weekday.
    const std::initializer_list<std::tuple<const char*, const char*, const char*>> cases{
        {"2024-03-09", "2024-03-10", "yesterday"},
        {"2024-03-05", "2024-03-10", "tuesday"},
        {"2024-03-04", "2024-03-10", "monday"},
        {"2024-03-10", "2024-03-10", "sunday"},
        {"2024-02-29", "2024-03-01", "yesterday"},
        // A week or more back no longer reads as a day of this week.
        {"2024-03-03", "2024-03-10", "earlier"},
        {"2023-12-25", "2024-03-10", "earlier"},
        {"2024-3-9", "2024-03-10", "saturday"},
        {"garbage", "2024-03-10", "earlier"},
        {"2024-03-05", "garbage", "tuesday"},
        {"2024-03-11", "2024-03-10", "monday"},
    };
    for (const auto& [day, today, expected] : cases)
        EXPECT_EQ(clock.relativeName(day, today), expected) << day << " from " << today;
}

struct RolloverCase {
    const char* what;
    QTimeZone zone;
    qint64 rolloverHour;
    QDateTime after;
    std::optional<QDateTime> expected;
};

TEST(DayClock, nextRolloverIsStrictlyAfterTheGivenMoment)
{
    const QTimeZone utcZone = QTimeZone::utc();
    // The result is the next local occurrence of the rollover hour strictly after `after`, so
    // exactly 04:00 and a millisecond past it both move to the next day. An hour inside a gap
    // gives the gap's end, a repeated one its first instant, and an hour of 24 gives nothing.
    const std::initializer_list<RolloverCase> cases{
        {"03:59", utcZone, 4, utc(2024, 3, 10, 3, 59), utc(2024, 3, 10, 4)},
        {"04:00:00", utcZone, 4, utc(2024, 3, 10, 4), utc(2024, 3, 11, 4)},
        {"04:00:00.001", utcZone, 4, utc(2024, 3, 10, 4).addMSecs(1), utc(2024, 3, 11, 4)},
        {"04:00:01", utcZone, 4, utc(2024, 3, 10, 4, 0, 1), utc(2024, 3, 11, 4)},
        {"over New York's short night", newYork, 4, local(newYork, 2024, 3, 9, 22), utc(2024, 3, 10, 8)},
        {"over Berlin's long night", berlin, 4, local(berlin, 2024, 10, 26, 22), utc(2024, 10, 27, 3)},
        {"rollover inside New York's gap", newYork, 2, local(newYork, 2024, 3, 10, 1), utc(2024, 3, 10, 7)},
        {"rollover inside Lord Howe's gap", lordHowe, 2, utc(2024, 10, 5, 14), utc(2024, 10, 5, 15, 30)},
        {"first of New York's repeated hour", newYork, 1, utc(2024, 11, 3, 4, 30), utc(2024, 11, 3, 5)},
        {"no such hour", utcZone, 24, utc(2024, 3, 10, 3), std::nullopt},
    };
    for (const RolloverCase& c : cases)
        EXPECT_EQ(clockIn(c.zone, c.rolloverHour).nextRollover(c.after), c.expected) << c.what;
}

TEST(DayClock, theSystemClockReadsTheZoneAtEveryCall)
{
    // DayClock::system uses the default hour of 4 and reads the zone on each call. 03:00 UTC falls
    // before the rollover in UTC but at noon in Tokyo, and minute 720 in Tokyo maps back to 03:00
    // UTC.
    const DayClock clock = DayClock::system();
    EXPECT_EQ(clock.rolloverHour, 4);
    const QDateTime instant = utc(2024, 3, 10, 3);
    {
        const ScopedSystemZone zone("UTC");
        EXPECT_EQ(clock.dayKey(instant), "2024-03-09");
    }
    {
        const ScopedSystemZone zone("Asia/Tokyo");
        EXPECT_EQ(clock.dayKey(instant), "2024-03-10");
        EXPECT_EQ(clock.date("2024-03-10", 720), utc(2024, 3, 10, 3));
    }
}

} // namespace
} // namespace brindo
