#include "platform/Desktop/WatcherServices.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brindo;

TEST(WatcherServices, withoutADisplayTheListIsUnreadableAndNoInputIsHeard)
{
    // These tests run offscreen: there is no X display to share.
    ManualMainQueue queue;
    FakeScreens screens({FakeScreens::plainScreen(Rect(0, 0, 1920, 1080))});
    WatcherServices services = WatcherServices::system(screens, queue, queue);
    // Only the time zone is watched before the services are opened.
    ASSERT_TRUE(services.timeZone);
    EXPECT_FALSE(services.windows || services.workspace || services.idle);
    services.open();
    ASSERT_TRUE(services.windows && services.workspace && services.idle);
    const IdleTime* const idle = services.idle.get();
    services.open();
    EXPECT_EQ(services.idle.get(), idle) << "opened once";
    EXPECT_FALSE(services.windows->onScreenWindows());
    EXPECT_TRUE(std::isinf(services.idle->secondsSinceLast(InputKind::keyDown)));
    EXPECT_TRUE(std::isinf(services.idle->secondsSinceAny({InputKind::pointerMoved, InputKind::scrollWheel})));
}
