/*
 * Checks that DayWatcher calls its callback at each daily rollover, on a system wake and on a
 * time-zone change, and that each time it leaves exactly one timer aimed at the next rollover. A
 * Harness builds the watcher over a ManualMainQueue and a FakeTimeZoneChanges. Tests move the
 * queue's virtual time with advance() or shiftWallClock(), and change() plays a zone notification.
 * The parameterised cases cover ordinary and daylight-saving days in three zones, and each case
 * gives the two rollovers after its start in UTC.
 */
#include "app/App/DayWatcher.h"
#include "core/Model/ZoneFixtures.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/TimeZone/FakeTimeZoneChanges.h"

#include <gtest/gtest.h>

#include <memory>

using namespace brindo;
using fixtures::utc;

namespace {

// Builds a clock fixed to one zone with the default rollover hour, which the cases and test names
// take to be 04:00 local time.
DayClock clockIn(const QTimeZone& zone)
{
    return DayClock(CivilTime::fixed(zone), DayClock::defaultRolloverHour);
}

struct Harness {
    explicit Harness(DayClock clock, const QDateTime& start)
        : queue(start)
    {
        // The same ManualMainQueue fills two constructor parameters. The callback only counts
        // calls and captures this, so a Harness must stay where it was built.
        watcher = std::make_unique<DayWatcher>(clock, queue, queue, zones, [this] { ++calls; });
    }

    // Seconds from now to the armed timer.
    double untilTimer() const { return queue.secondsUntilNextTimed(); }

    ManualMainQueue queue;
    FakeTimeZoneChanges zones;
    int calls = 0;
    // Declared last so it is destroyed first, while the queue and zone source it was given still
    // exist.
    std::unique_ptr<DayWatcher> watcher;
};

struct RolloverCase {
    const char* name;
    QByteArray zone;
    QDateTime start;
    // The two rollovers that follow, in UTC.
    QDateTime first;
    QDateTime second;
};

} // namespace

class DayWatcherRollover : public ::testing::TestWithParam<RolloverCase> {};

TEST_P(DayWatcherRollover, callsOnceAtFourAndAimsAtTheNextDaysFour)
{
    const RolloverCase& c = GetParam();
    Harness h(clockIn(QTimeZone(c.zone)), c.start);
    EXPECT_EQ(h.calls, 0) << "constructing calls nothing";

    // Stops one second short of the rollover. In the ordinary New York case, 15:00 UTC to 09:00
    // UTC next day is 64800 s, so this advances 64799 s.
    h.queue.advance(double(c.start.secsTo(c.first)) - 1);
    EXPECT_EQ(h.calls, 0) << "never before 04:00:00";
    h.queue.advance(1);
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(h.queue.now(), c.first);
    EXPECT_EQ(h.queue.pendingTimedCount(), 1);
    // In every listed case the gap from first to second is 24 h in UTC. The daylight-saving shift
    // shows up in the gap from start to first, e.g. 04:00 EDT after the spring jump is 08:00 UTC,
    // not 09:00.
    EXPECT_DOUBLE_EQ(h.untilTimer(), double(c.first.secsTo(c.second)));

    h.queue.advance(double(c.first.secsTo(c.second)));
    EXPECT_EQ(h.calls, 2);
}

INSTANTIATE_TEST_SUITE_P(Zones, DayWatcherRollover,
    ::testing::Values(
        RolloverCase{"newYorkOrdinaryDay", "America/New_York", utc(2026, 3, 2, 15), utc(2026, 3, 3, 9), utc(2026, 3, 4, 9)},
        // 02:00 jumps to 03:00: a 23-hour day.
        RolloverCase{"newYorkSpringForward", "America/New_York", utc(2026, 3, 7, 15), utc(2026, 3, 8, 8), utc(2026, 3, 9, 8)},
        // 02:00 falls back to 01:00: a 25-hour day.
        RolloverCase{"newYorkFallBack", "America/New_York", utc(2026, 10, 31, 14), utc(2026, 11, 1, 9), utc(2026, 11, 2, 9)},
        // 03:00 jumps to 04:00: the rollover is the instant of the change itself.
        RolloverCase{"helsinkiGapEndsAtFour", "Europe/Helsinki", utc(2026, 3, 28, 10), utc(2026, 3, 29, 1), utc(2026, 3, 30, 1)},
        // 04:00 summer time becomes 03:00: the 04:00 that follows is an hour later.
        RolloverCase{"helsinkiRepeatEndsAtFour", "Europe/Helsinki", utc(2026, 10, 24, 10), utc(2026, 10, 25, 2), utc(2026, 10, 26, 2)},
        // Half an hour forward at 02:00.
        RolloverCase{"lordHoweHalfHour", "Australia/Lord_Howe", utc(2026, 10, 3, 0), utc(2026, 10, 3, 17), utc(2026, 10, 4, 17)}),
    [](const ::testing::TestParamInfo<RolloverCase>& info) { return std::string(info.param.name); });

TEST(DayWatcher, wakeCallsAtOnceAndAimsFromTheTimeAfterSleep)
{
    Harness h(clockIn(fixtures::newYork), utc(2026, 3, 2, 15));
    // Asleep through the night: the wall clock moved, our timer did not run.
    h.queue.shiftWallClock(20 * 3600);
    // The watcher starts at 10:00 New York time, and the 20-hour jump lands at 11:00 UTC on the
    // 3rd. That is two hours past that day's 09:00 UTC rollover, so the wake must call at once and
    // aim 22 h ahead at 09:00 UTC on the 4th.
    h.watcher->systemDidWake();
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(h.queue.pendingTimedCount(), 1) << "the old timer is replaced, not added to";
    EXPECT_DOUBLE_EQ(h.untilTimer(), double(h.queue.now().secsTo(utc(2026, 3, 4, 9))));

    // A wake on the same day calls again: the store finds nothing to do.
    h.watcher->systemDidWake();
    EXPECT_EQ(h.calls, 2);
    EXPECT_EQ(h.queue.pendingTimedCount(), 1);
}

TEST(DayWatcher, zoneChangeCallsAtOnceAndAimsAtFourInTheNewZone)
{
    // Sets the system zone for this scope before DayClock::system() is built; the second
    // ScopedSystemZone below moves it to Berlin before change() is played.
    fixtures::ScopedSystemZone zone("America/New_York");
    Harness h(DayClock::system(), utc(2026, 3, 2, 15));
    EXPECT_DOUBLE_EQ(h.untilTimer(), 18 * 3600.0) << "04:00 in New York";

    fixtures::ScopedSystemZone moved("Europe/Berlin");
    // The change must both call at once and re-arm from the current system zone. From 15:00 UTC,
    // the timer drops from New York's 18 h to 12 h.
    h.zones.change();
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(h.queue.pendingTimedCount(), 1);
    EXPECT_DOUBLE_EQ(h.untilTimer(), 12 * 3600.0) << "04:00 in Berlin is 03:00 UTC";

    h.queue.advance(12 * 3600.0);
    EXPECT_EQ(h.calls, 2);
}

TEST(DayWatcher, doesNothingOnceReleased)
{
    Harness h(clockIn(fixtures::berlin), utc(2026, 3, 2, 15));
    // Destroying the watcher must leave neither its armed timer nor its zone subscription able to
    // reach the callback, which the Harness still owns.
    h.watcher.reset();
    h.queue.advance(3 * 24 * 3600.0);
    h.zones.change();
    EXPECT_EQ(h.calls, 0);
}

TEST(DayWatcher, withoutARolloverArmsNothingButStillAnswersEvents)
{
    // With a rollover hour of 24 the watcher arms no timer, yet a wake must still reach the
    // callback.
    Harness h(DayClock(CivilTime::fixed(fixtures::berlin), 24), utc(2026, 3, 2, 15));
    EXPECT_FALSE(h.watcher->isArmed());
    h.watcher->systemDidWake();
    EXPECT_EQ(h.calls, 1);
}
