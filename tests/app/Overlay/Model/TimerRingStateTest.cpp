#include "app/Overlay/Model/TimerRingState.h"

#include <gtest/gtest.h>

#include <vector>

using namespace brindo;

namespace {
const QDateTime kNow(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
} // namespace

TEST(TimerRingState, fractionLeftIsTheTimeLeftOverTheLengthKeptWithinTheCircle)
{
    struct Case {
        const char* what;
        TimerRingState state;
        double secondsLeft;
        double fraction;
    };
    const std::vector<Case> cases = {
        {"paused halfway", {1800, std::nullopt, 900}, 900, 0.5},
        {"running, a quarter left", {1800, kNow.addSecs(450), 0}, 450, 0.25},
        {"no length", {0, kNow.addSecs(450), 0}, 450, 0},
        {"negative length", {-60, std::nullopt, 30}, 30, 0},
        {"paused past its length", {1800, std::nullopt, -120}, -120, 0},
        {"paused at zero", {1800, std::nullopt, 0}, 0, 0},
        {"end already passed", {1800, kNow.addSecs(-5), 900}, -5, 0},
        {"end further off than the length", {1800, kNow.addSecs(3600), 0}, 3600, 1},
        {"paused with more than the length", {600, std::nullopt, 900}, 900, 1},
        {"running with milliseconds", {10, kNow.addMSecs(2500), 0}, 2.5, 0.25},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.state.secondsLeft(kNow), c.secondsLeft) << c.what;
        EXPECT_DOUBLE_EQ(c.state.fractionLeft(kNow), c.fraction) << c.what;
    }
}

TEST(TimerRingState, comparesFieldByField)
{
    const TimerRingState running{1800, kNow, 0};
    EXPECT_EQ(running, (TimerRingState{1800, kNow, 0}));
    EXPECT_NE(running, (TimerRingState{1800, kNow.addMSecs(1), 0}));
    EXPECT_NE(running, (TimerRingState{1800, std::nullopt, 0}));
    EXPECT_NE(running, (TimerRingState{1800, kNow, 1}));
    EXPECT_TRUE(running.isRunning());
}
