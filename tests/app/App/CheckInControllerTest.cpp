/*
 * Tests the check-in controller against a task store whose repository can be made to fail setting
 * writes and counts its reads, a manual main queue that both runs the timer and gives the store
 * its clock, fake idle times, and speech and log callbacks that only record. Each test builds a
 * CheckInHarness, adds a task, stores any settings, then calls start() and tick(). It then checks
 * what was said, queued, logged and shown, and which settings were written. Parameterised suites
 * cover which kinds of recent input count as busy, how the stored last check-in time is parsed and
 * cools down, and which stored values turn check-ins off.
 */
#include "app/App/CheckInController.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/StoreFixtures.h"
#include "platform/Idle/FakeIdleTime.h"
#include "platform/Scheduling/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace brindo;

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

// A repository whose setting writes fail while the test says so; reads work
// and are counted.
class WriteFailingRepository final : public fixtures::FlakyRepository {
public:
    using FlakyRepository::FlakyRepository;
    // While true, setSetting throws a disk-full StorageError before reaching the inner repository,
    // so nothing is written; reads still pass through.
    bool failSettingWrites = false;
    // Counts every loadDay, openTasks, tasksAfter, latestDayWithTasks and setting call; tests take
    // it after start() and compare it after ticks to show a tick read nothing.
    int reads = 0;
    void setSetting(const QString& key, const std::optional<QString>& to) override
    {
        if (failSettingWrites) {
            throw StorageError(StorageError::Kind::diskFull, QStringLiteral("could not save the setting"));
        }
        FlakyRepository::setSetting(key, to);
    }
    DayState loadDay(const QString& day) override
    {
        ++reads;
        return FlakyRepository::loadDay(day);
    }
    QList<TaskItem> openTasks(const QString& before) override
    {
        ++reads;
        return FlakyRepository::openTasks(before);
    }
    QList<TaskItem> tasksAfter(const QString& day) override
    {
        ++reads;
        return FlakyRepository::tasksAfter(day);
    }
    std::optional<QString> latestDayWithTasks(const QString& before) override
    {
        ++reads;
        return FlakyRepository::latestDayWithTasks(before);
    }
    std::optional<QString> setting(const QString& key) override
    {
        ++reads;
        return FlakyRepository::setting(key);
    }
};

// One recorded speech call: the line's text and seconds plus the happy flag; the defaulted == lets
// EXPECT_EQ compare a whole call at once.
struct Spoken {
    QString text;
    double seconds;
    bool happy;
    bool operator==(const Spoken&) const = default;
};

// The store, the idle times and the speech of a check-in controller, which
// is made at start() (at the first tick when not before), after the settings
// a test stores: brindo reads them once, when it makes the controller.
class CheckInHarness {
public:
    // The queue starts at fixtures::at(10), and the store's clock reads queue.now(), so advancing
    // the queue moves the timer and the store's time together. The wrapper is owned by the store;
    // repo stays valid only while store lives.
    explicit CheckInHarness(std::unique_ptr<SQLiteTaskRepository> inner = SQLiteTaskRepository::inMemory())
        : queue(fixtures::at(10))
    {
        auto repository = std::make_unique<WriteFailingRepository>(std::move(inner));
        repo = repository.get();
        store = std::make_unique<TaskStore>(std::move(repository), fixtures::utcDayClock(), [this] { return queue.now(); });
        // Reading something: the keyboard quiet for ten minutes, the mouse just moved.
        idle.seconds = {{InputKind::keyDown, 600}, {InputKind::pointerMoved, 5}};
    }

    // Makes the controller once and returns the same one on later calls, so settings stored after
    // the first call are not seen by it. say and queue go to said and queued, log lines to logged,
    // and canShow counts each ask and answers showable.
    CheckInController& start()
    {
        if (controller) {
            return *controller;
        }
        CheckInController::Speech speech;
        speech.say = [this](const TourLine& line, bool happy) { said.push_back({line.text, line.seconds, happy}); };
        speech.queue = [this](const TourLine& line, bool happy) { queued.push_back({line.text, line.seconds, happy}); };
        controller = std::make_unique<CheckInController>(
            *store, queue, queue, idle, speech, [this](const QString& message) { logged.append(message); });
        controller->canShow = [this] {
            ++canShowAsked;
            return showable;
        };
        controller->onShown = [this] { ++shown; };
        return *controller;
    }

    void addTask() { store->add(QStringLiteral("write the report"), false); }
    // One tick of the 30-second timer.
    void tick()
    {
        // The timer only exists once the controller does, so start() must come before the advance
        // or the tick would do nothing.
        start();
        queue.advance(CheckInController::kInterval);
    }
    std::optional<QString> setting(const QString& key) { return store->setting(key); }
    void set(const QString& key, const std::optional<QString>& value) { store->setSetting(key, value); }

    ManualMainQueue queue;
    WriteFailingRepository* repo = nullptr;
    std::unique_ptr<TaskStore> store;
    FakeIdleTime idle;
    std::vector<Spoken> said;
    std::vector<Spoken> queued;
    QStringList logged;
    int canShowAsked = 0;
    // What canShow answers; tests set it false to make a tick skip before any idle time is read.
    bool showable = true;
    int shown = 0;
    std::unique_ptr<CheckInController> controller;
};

// Seconds since the last input of each kind, where an absent kind means never; due says whether
// one tick should speak and show.
struct IdleCase {
    const char* name;
    std::map<InputKind, double> seconds;
    bool due;
};

} // namespace

class CheckInByIdleKind : public ::testing::TestWithParam<IdleCase> {};

TEST_P(CheckInByIdleKind, typingKeepsYouBusyAndOnlyLeftButtonScrollAndMotionCountAsPointing)
{
    CheckInHarness h;
    h.addTask();
    h.idle.seconds = GetParam().seconds;
    h.tick();
    EXPECT_EQ(h.said.size(), GetParam().due ? 1u : 0u);
    EXPECT_EQ(h.shown, GetParam().due ? 1 : 0);
}

// The cases set the edges: keyboard quiet for 299 seconds is still busy and 300 is not; pointing
// 59 seconds ago counts and 60 does not. Scroll, left click and left drag count as pointing, right
// and other buttons do not, and no input at all is never due.
INSTANTIATE_TEST_SUITE_P(Kinds, CheckInByIdleKind,
    ::testing::Values(IdleCase{"typedRecently", {{InputKind::keyDown, 299}, {InputKind::pointerMoved, 5}}, false},
        IdleCase{"quietTypingAndMotion", {{InputKind::keyDown, 300}, {InputKind::pointerMoved, 59}}, true},
        IdleCase{"neverTypedAndMotion", {{InputKind::pointerMoved, 1}}, true},
        IdleCase{"motionTooLongAgo", {{InputKind::keyDown, 600}, {InputKind::pointerMoved, 60}}, false},
        IdleCase{"scrollOnly", {{InputKind::keyDown, 600}, {InputKind::scrollWheel, 10}}, true},
        IdleCase{"leftClickOnly", {{InputKind::keyDown, 600}, {InputKind::leftMouseDown, 10}}, true},
        IdleCase{"dragOnly", {{InputKind::keyDown, 600}, {InputKind::leftMouseDragged, 10}}, true},
        IdleCase{"rightClickOnly", {{InputKind::keyDown, 600}, {InputKind::rightMouseDown, 1}}, false},
        IdleCase{"otherButtonOnly", {{InputKind::keyDown, 600}, {InputKind::otherMouseDown, 1}}, false},
        IdleCase{"noInputAtAll", {}, false},
        IdleCase{"typingWhilePointing", {{InputKind::keyDown, 2}, {InputKind::pointerMoved, 1}}, false}),
    [](const ::testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

// Either secondsAgo or text is set; a negative secondsAgo puts the stored time in the future.
struct LastCase {
    const char* name;
    // "checkin.last" relative to the first check (10:00:30), or a raw text.
    std::optional<double> secondsAgo;
    std::optional<QString> text;
    bool due;
};

class CheckInByLast : public ::testing::TestWithParam<LastCase> {};

TEST_P(CheckInByLast, coolDownFromTheStoredTime)
{
    const LastCase& c = GetParam();
    CheckInHarness h;
    h.addTask();
    // The first check is one 30-second interval after the harness time, so times are set relative
    // to it: secondsAgo 3600 stores exactly an hour before that check, 3599 one second less, which
    // stays silent.
    const QDateTime firstCheck = h.queue.now().addSecs(30);
    if (c.secondsAgo) {
        // The offset is in milliseconds: secondsAgo -600 becomes +600000 ms, ten minutes ahead of
        // the check.
        h.set(CheckInController::kLastKey, CheckInController::formatLast(firstCheck.addMSecs(qint64(-*c.secondsAgo * 1000))));
    } else {
        h.set(CheckInController::kLastKey, c.text);
    }
    h.tick();
    EXPECT_EQ(h.said.size(), c.due ? 1u : 0u);
    if (c.due) {
        // A check-in that speaks replaces the stored time with the time of this check, whatever
        // was stored before.
        EXPECT_EQ(h.setting(CheckInController::kLastKey), CheckInController::formatLast(firstCheck));
    }
}

// Any text that does not parse whole counts as no record and lets the check-in through, including
// a valid number with a leading blank or trailing text.
INSTANTIATE_TEST_SUITE_P(Records, CheckInByLast,
    ::testing::Values(LastCase{"none", std::nullopt, std::nullopt, true},
        LastCase{"justUnderAnHour", 3599, std::nullopt, false},
        LastCase{"anHour", 3600, std::nullopt, true},
        LastCase{"aDayAgo", 86400, std::nullopt, true},
        // Written while the clock ran ahead: the rule counts it as none, and
        // the check-in writes the real time, so the next one is an hour later.
        LastCase{"tenMinutesInTheFuture", -600, std::nullopt, true},
        LastCase{"aYearInTheFuture", -86400.0 * 365, std::nullopt, true},
        LastCase{"notANumber", std::nullopt, QStringLiteral("yesterday"), true},
        LastCase{"leadingBlank", std::nullopt, QStringLiteral(" 1710064800.0"), true},
        LastCase{"trailingText", std::nullopt, QStringLiteral("1710064800.0s"), true},
        LastCase{"empty", std::nullopt, QStringLiteral(""), true},
        LastCase{"nan", std::nullopt, QStringLiteral("nan"), true},
        LastCase{"infinity", std::nullopt, QStringLiteral("inf"), true}),
    [](const ::testing::TestParamInfo<LastCase>& info) { return std::string(info.param.name); });

// Parsing accepts a number without a fraction, so this stored time is only 30 seconds before the
// check and the cool-down keeps the first tick silent.
TEST(CheckInByLast, aWholeNumberWrittenElsewhereCounts)
{
    CheckInHarness h;
    h.addTask();
    // 10:00:00 as a whole number, half a minute before the first check.
    h.set(CheckInController::kLastKey, QStringLiteral("1710064800"));
    h.tick();
    EXPECT_TRUE(h.said.empty());
}

struct OnCase {
    const char* name;
    std::optional<QString> value;
    bool on;
};

class CheckInBySwitch : public ::testing::TestWithParam<OnCase> {};

// Only the exact lower-case text "off" turns check-ins off; other spellings and an absent row
// leave them on, and when off a tick asks neither canShow nor the idle times.
TEST_P(CheckInBySwitch, onlyExactlyOffTurnsThemOff)
{
    CheckInHarness h;
    h.addTask();
    h.set(CheckInController::kOnKey, GetParam().value);
    h.tick();
    EXPECT_EQ(h.said.size(), GetParam().on ? 1u : 0u);
    if (!GetParam().on) {
        EXPECT_EQ(h.canShowAsked, 0) << "nothing else is asked when off";
        EXPECT_EQ(h.idle.queries, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, CheckInBySwitch,
    ::testing::Values(OnCase{"absent", std::nullopt, true}, OnCase{"off", QStringLiteral("off"), false},
        OnCase{"capitalOff", QStringLiteral("Off"), true}, OnCase{"shoutedOff", QStringLiteral("OFF"), true},
        OnCase{"offWithBlank", QStringLiteral("off "), true}, OnCase{"on", QStringLiteral("on"), true},
        OnCase{"no", QStringLiteral("no"), true}),
    [](const ::testing::TestParamInfo<OnCase>& info) { return std::string(info.param.name); });

// chooseLine is replaced after start() and before the first tick. Both the chosen line and the
// first-time follow-up are recorded with 4.5 seconds and not happy, the told key is stored as
// "yes", and the log line is prefixed with "Check-in: ".
TEST(CheckInController, firstCheckInSaysItsLineThenTheFollowUpAndLogsIt)
{
    CheckInHarness h;
    h.addTask();
    h.start().chooseLine = [](const std::optional<QString>&) { return QStringLiteral("you got this :)"); };
    h.tick();
    ASSERT_EQ(h.said.size(), 1u);
    EXPECT_EQ(h.said[0], (Spoken{QStringLiteral("you got this :)"), 4.5, false}));
    ASSERT_EQ(h.queued.size(), 1u);
    EXPECT_EQ(h.queued[0], (Spoken{CheckIn::firstTimeFollowUp, 4.5, false}));
    EXPECT_EQ(h.setting(CheckInController::kToldKey), QStringLiteral("yes"));
    EXPECT_EQ(h.logged, QStringList{QStringLiteral("Check-in: you got this :)")});
    EXPECT_EQ(h.shown, 1);
}

// The first check is at 10:00:30; advancing 3570 seconds reaches 11:00:00 with every check in
// between under an hour. The next 30 seconds reach exactly an hour, so one more line is said.
// Twelve hours give 13 in all, each line differing from the one before.
TEST(CheckInController, laterCheckInsComeHourlyWithoutTheFollowUpAndNeverRepeatALine)
{
    CheckInHarness h;
    h.addTask();
    h.tick();
    // An hour of checks: the cool-down holds every one of them.
    h.queue.advance(3600 - 30);
    EXPECT_EQ(h.said.size(), 1u);
    for (int hour = 0; hour < 12; ++hour) {
        h.queue.advance(30);
        ASSERT_EQ(h.said.size(), size_t(hour + 2)) << hour;
        EXPECT_NE(h.said[hour + 1].text, h.said[hour].text);
        h.queue.advance(3600 - 30);
    }
    EXPECT_EQ(h.queued.size(), 1u) << "the follow-up is said once";
    EXPECT_EQ(h.shown, 13);
}

// With every setting write failing, no last time is stored, yet the test expects the hour's
// cool-down and the single follow-up to hold all the same.
TEST(CheckInController, aFailingStoreStillKeepsTheHoursCoolDownAndTheFollowUpOnce)
{
    CheckInHarness h;
    h.addTask();
    h.repo->failSettingWrites = true;
    h.tick();
    ASSERT_EQ(h.said.size(), 1u) << "the check-in is still said";
    EXPECT_EQ(h.shown, 1);
    EXPECT_FALSE(h.setting(CheckInController::kLastKey));

    h.queue.advance(3600 - 30);
    EXPECT_EQ(h.said.size(), 1u) << "not again every 30 seconds";
    h.queue.advance(30);
    EXPECT_EQ(h.said.size(), 2u);
    EXPECT_EQ(h.queued.size(), 1u);
}

// A stored time 30 days ahead counts as none, is replaced by the check time, and that new time
// then keeps the next hour silent.
TEST(CheckInController, aLastCheckInInTheFutureIsRewrittenAndThenHoldsForAnHour)
{
    CheckInHarness h;
    h.addTask();
    h.set(CheckInController::kLastKey, CheckInController::formatLast(h.queue.now().addDays(30)));
    h.tick();
    EXPECT_EQ(h.said.size(), 1u);
    h.queue.advance(3600 - 30);
    EXPECT_EQ(h.said.size(), 1u);
}

// A tick that cannot show stops before the idle times and writes no last time, so the next tick
// decides again from nothing.
TEST(CheckInController, skipsWhileItCannotShowAndTestsAgainFromScratch)
{
    CheckInHarness h;
    h.addTask();
    h.showable = false;
    h.tick();
    EXPECT_TRUE(h.said.empty());
    EXPECT_EQ(h.idle.queries, 0) << "canShow is asked before the idle times";
    EXPECT_FALSE(h.setting(CheckInController::kLastKey));
    h.showable = true;
    h.tick();
    EXPECT_EQ(h.said.size(), 1u);
}

// The harness is built on a repository already holding an open task from an earlier day; the store
// loads it, yet no check-in follows because it is not current. Completing the only task added
// today leaves nothing current again, and adding another makes it current.
TEST(CheckInController, needsACurrentTask)
{
    // Yesterday's open task comes in as a leftover, which is not current.
    auto inner = SQLiteTaskRepository::inMemory();
    TaskItem leftover = fixtures::openTask(1, QStringLiteral("old thing"));
    leftover.day = QStringLiteral("2024-03-09");
    inner->saveDay(DayState{QStringLiteral("2024-03-09"), {leftover}, 0});
    CheckInHarness h(std::move(inner));
    ASSERT_FALSE(h.store->state().tasks.isEmpty());
    h.tick();
    EXPECT_TRUE(h.said.empty());

    h.addTask();
    h.store->completeCurrent();
    h.tick();
    EXPECT_TRUE(h.said.empty()) << "all done";

    h.addTask();
    h.tick();
    EXPECT_EQ(h.said.size(), 1u);
}

// Three ways to have nothing to do: no task, "off" stored before start(), or switched off through
// the controller after start(). The baseline read count is taken after start(), so only the ten
// ticks are measured.
TEST(CheckInController, aTickWithoutACurrentTaskOrWithCheckInsOffReadsAndAsksNothing)
{
    struct Case {
        const char* name;
        bool task;
        std::optional<QString> stored;
        bool switchedOff;
    };
    for (const Case& c : {Case{"no task", false, std::nullopt, false},
             Case{"stored off", true, QStringLiteral("off"), false},
             Case{"switched off", true, std::nullopt, true}}) {
        CheckInHarness h;
        if (c.task) {
            h.addTask();
        }
        h.set(CheckInController::kOnKey, c.stored);
        h.start();
        if (c.switchedOff) {
            h.controller->setNudgesOn(false);
        }
        const int readsBefore = h.repo->reads;
        for (int tick = 0; tick < 10; ++tick) {
            h.tick();
        }
        EXPECT_EQ(h.repo->reads, readsBefore) << c.name;
        EXPECT_EQ(h.canShowAsked, 0) << c.name;
        EXPECT_EQ(h.idle.queries, 0) << c.name << ": neither the keyboard nor the pointer";
        EXPECT_TRUE(h.said.empty()) << c.name;
    }
}

// The tick speaks at 30 seconds; advancing 3600 more runs checks up to 3630, where exactly an hour
// has passed, so a second line comes. Neither needs a store read, and the follow-up is still not
// repeated.
TEST(CheckInController, ticksWithATaskReadNoSettingFromTheStore)
{
    CheckInHarness h;
    h.addTask();
    h.start();
    const int readsBefore = h.repo->reads;
    // A check-in, then an hour of cool-down, then the next one.
    h.tick();
    h.queue.advance(3600);
    EXPECT_EQ(h.said.size(), 2u);
    EXPECT_EQ(h.repo->reads, readsBefore);
    EXPECT_EQ(h.queued.size(), 1u) << "the follow-up once, without asking the store";
}

// nudgesOn follows what the store holds: a failed write throws and leaves it off, and a successful
// switch-on removes the row instead of storing "on".
TEST(CheckInController, theSwitchHoldsWhatWasWrittenAndNotWhatFailed)
{
    CheckInHarness h;
    h.addTask();
    CheckInController& controller = h.start();
    EXPECT_TRUE(controller.nudgesOn());

    controller.setNudgesOn(false);
    EXPECT_FALSE(controller.nudgesOn());
    EXPECT_EQ(h.setting(CheckInController::kOnKey), QStringLiteral("off"));
    h.tick();
    EXPECT_TRUE(h.said.empty());

    h.repo->failSettingWrites = true;
    EXPECT_THROW(controller.setNudgesOn(true), StorageError);
    EXPECT_FALSE(controller.nudgesOn()) << "the store still says off";
    h.tick();
    EXPECT_TRUE(h.said.empty());

    h.repo->failSettingWrites = false;
    controller.setNudgesOn(true);
    EXPECT_TRUE(controller.nudgesOn());
    EXPECT_EQ(h.setting(CheckInController::kOnKey), std::nullopt) << "turning them on deletes the row";
    h.tick();
    EXPECT_EQ(h.said.size(), 1u);
}

// 29.9 seconds is still short of the interval, and the extra 0.1 reaches it. Once the controller
// is destroyed, two more hours of queue time say nothing.
TEST(CheckInController, firstCheckComesAfterOneIntervalAndNothingOnceReleased)
{
    CheckInHarness h;
    h.addTask();
    h.start();
    h.queue.advance(29.9);
    EXPECT_TRUE(h.said.empty());
    h.queue.advance(0.1);
    EXPECT_EQ(h.said.size(), 1u);

    h.controller.reset();
    h.queue.advance(2 * 3600);
    EXPECT_EQ(h.said.size(), 1u);
}

// Far from 1970 a double of seconds no longer holds every millisecond: what
// is written there reads back to the same instant all the same.
TEST(CheckInController, readsLastToTheNearestMillisecondAndWritesItBackAsFarAsADateGoes)
{
    // Each case gives the stored text, the milliseconds it should read as, and the text written
    // back. "1.0005" reads as 1001 ms and "1.00049" as 1000, so it rounds to the nearest
    // millisecond. An exponent form is read but written back without one.
    struct Case {
        const char* stored;
        qint64 msecs;
        const char* written;
    };
    for (const Case& c : {Case{"4456001772460.4", 4456001772460400, "4456001772460.4"},
             Case{"-4456001772460.401", -4456001772460401, "-4456001772460.401"},
             Case{"1.0005", 1001, "1.001"}, Case{"1.00049", 1000, "1.0"}, Case{"-1.5", -1500, "-1.5"},
             Case{"1.7e9", 1700000000000, "1700000000.0"}, Case{"8640000000000000.0", 8640000000000000000,
                 "8640000000000000.0"}}) {
        SCOPED_TRACE(c.stored);
        const std::optional<QDateTime> read = CheckInController::parseLast(QLatin1String(c.stored));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->toMSecsSinceEpoch(), c.msecs);
        EXPECT_EQ(CheckInController::formatLast(*read), QLatin1String(c.written));
        // Writing a read time and reading it again must give the same instant.
        EXPECT_EQ(CheckInController::parseLast(CheckInController::formatLast(*read)), read);
    }
    // A number too large, a lone minus, two points, a comma as the point and a trailing blank are
    // each rejected as a whole.
    for (const char* stored : {"99999999999999999999.0", "-", "1.2.3", "1,5", "1.5 "}) {
        EXPECT_EQ(CheckInController::parseLast(QLatin1String(stored)), std::nullopt) << stored;
    }
}

// Whole seconds keep one fractional digit ("0.0", "1.0"), and other times write only the digits
// the milliseconds need: 500 ms gives ".5" and 123 ms gives ".123".
TEST(CheckInController, writesLastAsTheShortestDecimalWithAFraction)
{
    struct Case {
        qint64 msecs;
        const char* text;
    };
    for (const Case& c : {Case{1710064830000, "1710064830.0"}, Case{1710064830123, "1710064830.123"},
             Case{1710064830500, "1710064830.5"}, Case{0, "0.0"}, Case{1000, "1.0"}}) {
        // Built in UTC so it compares equal to what parseLast gives back for the same text.
        const QDateTime instant = QDateTime::fromMSecsSinceEpoch(c.msecs, Qt::UTC);
        EXPECT_EQ(CheckInController::formatLast(instant), QLatin1String(c.text));
        EXPECT_EQ(CheckInController::parseLast(QLatin1String(c.text)), instant);
    }
}
