/*
 * Checks CivilTime, which turns a wall-clock date and time in a zone into an instant and back. A
 * fixed CivilTime keeps one zone, while a system one reads the system zone on each call. instant
 * and nextInstant differ in how they treat times that a daylight-saving change skips.
 */
#include "core/Model/CivilTime.h"

#include "core/Model/ZoneFixtures.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace brindo {
namespace {

using namespace fixtures;

struct WallClockCase {
    const char* what;
    QTimeZone zone;
    QDate date;
    QTime time;
    QDateTime expected;
};

TEST(CivilTime, readsWallClockTimesAcrossDaylightSavingChanges)
{
    // Worked through: New York's 02:30 is 30 minutes into its gap, so it becomes 03:30 EDT, 07:30
    // UTC. Lord Howe's 02:15 becomes 02:45 local, 15:45 UTC on the previous UTC day. New York's
    // repeated 01:30 keeps the daylight offset, 05:30 UTC.
    const std::initializer_list<WallClockCase> cases{
        {"plain summer time", newYork, {2024, 7, 1}, {12, 0}, utc(2024, 7, 1, 16)},
        {"plain winter time", berlin, {2024, 1, 15}, {4, 0}, utc(2024, 1, 15, 3)},
        // Gaps move forward by as much as the time was into them.
        {"start of New York's gap", newYork, {2024, 3, 10}, {2, 0}, utc(2024, 3, 10, 7)},
        {"inside New York's gap", newYork, {2024, 3, 10}, {2, 30}, utc(2024, 3, 10, 7, 30)},
        {"inside Berlin's gap", berlin, {2024, 3, 31}, {2, 30}, utc(2024, 3, 31, 1, 30)},
        {"inside Lord Howe's half-hour gap", lordHowe, {2024, 10, 6}, {2, 15}, utc(2024, 10, 5, 15, 45)},
        // Repeated times take their first instant.
        {"New York's repeated hour", newYork, {2024, 11, 3}, {1, 30}, utc(2024, 11, 3, 5, 30)},
        {"Berlin's repeated hour", berlin, {2024, 10, 27}, {2, 30}, utc(2024, 10, 27, 0, 30)},
        {"Lord Howe's repeated half hour", lordHowe, {2024, 4, 7}, {1, 45}, utc(2024, 4, 6, 14, 45)},
        {"just after New York's repeat", newYork, {2024, 11, 3}, {2, 0}, utc(2024, 11, 3, 7)},
    };
    for (const WallClockCase& c : cases)
        EXPECT_EQ(CivilTime::fixed(c.zone).instant(c.date, c.time), c.expected) << c.what;
}

TEST(CivilTime, givesNothingForAnInvalidDateOrTime)
{
    // An invalid QDate or QTime yields no instant rather than a guess.
    EXPECT_EQ(CivilTime::fixed(berlin).instant(QDate(), QTime(4, 0)), std::nullopt);
    EXPECT_EQ(CivilTime::fixed(berlin).instant(QDate(2024, 1, 1), QTime()), std::nullopt);
}

struct NextCase {
    const char* what;
    QTimeZone zone;
    QDateTime after;
    QTime time;
    QDateTime expected;
};

TEST(CivilTime, nextInstantIsStrictlyLaterAndTakesTheNextExistingTimeInAGap)
{
    // nextInstant returns the first matching instant strictly after `after`, so asking exactly at
    // it moves to the next day. Inside a gap it takes the gap's end instead of shifting: New
    // York's 02:30 gives 07:00 UTC rather than instant's 07:30, and Lord Howe's 02:15 gives 15:30
    // UTC.
    const std::initializer_list<NextCase> cases{
        {"later the same day", berlin, utc(2024, 1, 15, 2), {4, 0}, utc(2024, 1, 15, 3)},
        {"exactly at it", berlin, utc(2024, 1, 15, 3), {4, 0}, utc(2024, 1, 16, 3)},
        {"across New York's short day", newYork, utc(2024, 3, 9, 10), {4, 0}, utc(2024, 3, 10, 8)},
        {"across New York's long day", newYork, utc(2024, 11, 2, 10), {4, 0}, utc(2024, 11, 3, 9)},
        {"at the start of a gap", newYork, utc(2024, 3, 10, 6), {2, 0}, utc(2024, 3, 10, 7)},
        {"inside a gap: when it ends", newYork, utc(2024, 3, 10, 6), {2, 30}, utc(2024, 3, 10, 7)},
        {"inside Lord Howe's gap", lordHowe, utc(2024, 10, 5, 13, 30), {2, 15}, utc(2024, 10, 5, 15, 30)},
        {"first of a repeated time", newYork, utc(2024, 11, 3, 4), {1, 30}, utc(2024, 11, 3, 5, 30)},
    };
    for (const NextCase& c : cases)
        EXPECT_EQ(CivilTime::fixed(c.zone).nextInstant(c.after, c.time), c.expected) << c.what;
}

TEST(CivilTime, followsTheSystemZoneAtEveryCall)
{
    // It is built before either zone is set and must still follow each ScopedSystemZone, so the
    // zone is looked up per call rather than captured.
    const CivilTime system = CivilTime::system();
    {
        const ScopedSystemZone zone("America/New_York");
        EXPECT_EQ(system.zone().id(), "America/New_York");
        EXPECT_EQ(system.instant(QDate(2024, 7, 1), QTime(12, 0)), utc(2024, 7, 1, 16));
    }
    {
        const ScopedSystemZone zone("Europe/Berlin");
        EXPECT_EQ(system.zone().id(), "Europe/Berlin");
        EXPECT_EQ(system.local(utc(2024, 7, 1, 16)).time(), QTime(18, 0));
    }
}

TEST(CivilTime, aFixedZoneIgnoresTheSystem)
{
    const ScopedSystemZone zone("Asia/Tokyo");
    EXPECT_EQ(CivilTime::fixed(berlin).zone(), berlin);
    EXPECT_EQ(CivilTime::fixed(berlin), CivilTime::fixed(berlin));
    // Fixed CivilTimes compare by zone, and a fixed one does not equal the system one.
    EXPECT_FALSE(CivilTime::fixed(berlin) == CivilTime::system());
}

} // namespace
} // namespace brindo
