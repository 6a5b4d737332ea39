/*
 * Checks X11IdleTime against a live X display, making real key, pointer, wheel and button input
 * with xdotool. Each check reads secondsSinceLast for one InputKind. Every test first waits out
 * the pointer's mute so that only the input it makes counts. The fixture requires raw input events
 * before any test runs. The last test wires CheckInController to these real idle times while
 * running its own timer on ManualMainQueue's virtual time.
 */
#include "app/App/CheckInController.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "platform/Idle/X11IdleTime.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Scheduling/QtMainQueue.h"
#include "platform/X11/X11Connection.h"

#include "x11/support/OtherProgram.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace brindo;
using brindo::test::runTool;

namespace {

constexpr int kWaitMs = 5000;
// Long enough for the pointer's muted second to pass.
constexpr int kPastMuteMs = int(X11IdleTime::kMuteSeconds * 1000) + 300;

bool xdotool(const QStringList& arguments)
{
    // True only when xdotool ran; its output is dropped.
    return runTool(QStringLiteral("xdotool"), arguments).has_value();
}

class X11IdleTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection = X11Connection::open();
        ASSERT_TRUE(connection) << "needs an X display";
        idle = std::make_unique<X11IdleTime>(connection, clock, queue);
        // Without raw events, the assert ends the test before any input is made.
        ASSERT_TRUE(idle->hasRawEvents());
    }

    // True once `kind` was heard within the last second.
    bool heardJustNow(InputKind kind)
    {
        // Polls for up to kWaitMs, because the tool returns before its input has reached this
        // process through the event loop.
        return QTest::qWaitFor([&] { return idle->secondsSinceLast(kind) < 1.0; }, kWaitMs);
    }

    SystemClock clock;
    QtMainQueue queue;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11IdleTime> idle;
};

} // namespace

TEST_F(X11IdleTimeTest, typingIsHeardWhileThePointerRests)
{
    QTest::qWait(kPastMuteMs);
    // Read before typing; afterwards the pointer's idle time must not have dropped below this.
    const double pointerBefore = idle->secondsSinceLast(InputKind::pointerMoved);
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("busy")}));
    EXPECT_TRUE(heardJustNow(InputKind::keyDown));
    EXPECT_GE(idle->secondsSinceLast(InputKind::pointerMoved), pointerBefore) << "typing is not pointing";
    // The scroll wheel must stay untouched by typing; 0.2 s leaves room for timing jitter.
    EXPECT_GT(idle->secondsSinceLast(InputKind::scrollWheel), 0.2);
}

TEST_F(X11IdleTimeTest, pointerKindsAreToldApart)
{
    QTest::qWait(kPastMuteMs);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("7"), QStringLiteral("5")}));
    EXPECT_TRUE(heardJustNow(InputKind::pointerMoved));

    QTest::qWait(kPastMuteMs);
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("4")}));
    EXPECT_TRUE(heardJustNow(InputKind::scrollWheel));
    // Button 4 is wheel up in X's numbering. It must count as scrolling and must not count as a
    // right button press.
    EXPECT_GT(idle->secondsSinceLast(InputKind::rightMouseDown), 1.0);

    QTest::qWait(kPastMuteMs);
    // Button 3 is the right button, so the left button and the keys must stay idle.
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("3")}));
    EXPECT_TRUE(heardJustNow(InputKind::rightMouseDown));
    EXPECT_GT(idle->secondsSinceLast(InputKind::leftMouseDown), 1.0);
    EXPECT_GT(idle->secondsSinceLast(InputKind::keyDown), 1.0);
}

TEST_F(X11IdleTimeTest, anAbsoluteMoveWithoutRawMotionIsNoticedWhenAsked)
{
    QTest::qWait(kPastMuteMs);
    // One ask made before the move. The move itself is found only by the asks inside heardJustNow.
    idle->secondsSinceLast(InputKind::pointerMoved);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("123"), QStringLiteral("456")}));
    EXPECT_TRUE(heardJustNow(InputKind::pointerMoved));
}

TEST_F(X11IdleTimeTest, typingKeepsTheUserBusyForTheCheckInWhilePointingAloneDoesNot)
{
    // The controller's timer runs on virtual time; the idle times are real,
    // so the quiet-typing threshold is cut to a second.
    ManualMainQueue virtualTime;
    auto store = std::make_unique<TaskStore>(SQLiteTaskRepository::inMemory(),
        DayClock(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour), [&] { return virtualTime.now(); });
    store->add(QStringLiteral("read the paper"), false);
    int said = 0;
    CheckInController::Speech speech;
    speech.say = [&](const TourLine&, bool) { ++said; };
    const CheckIn::Timing quick{1.0, 60, 0};
    CheckInController controller(*store, virtualTime, virtualTime, *idle, speech, [](const QString&) {}, quick);

    QTest::qWait(kPastMuteMs);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("3"), QStringLiteral("3")}));
    ASSERT_TRUE(heardJustNow(InputKind::pointerMoved));
    // One interval of virtual time fires the controller's check. The keys have been quiet for
    // longer than the one-second threshold, so it speaks once.
    virtualTime.advance(CheckInController::kInterval);
    EXPECT_EQ(said, 1) << "reading: the pointer moves, the keys rest";

    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("words")}));
    ASSERT_TRUE(heardJustNow(InputKind::keyDown));
    // The keys were heard within the last second, under the threshold, so this check must not
    // speak again.
    virtualTime.advance(CheckInController::kInterval);
    EXPECT_EQ(said, 1) << "typing keeps the user busy";
}
