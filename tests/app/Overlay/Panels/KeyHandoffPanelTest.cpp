/*
 * Checks that handing the keyboard away from a notch panel gives focus back through the window
 * system only when the panel is really key. The fake window system records each give-back in
 * restored, so an empty list after the first hand-off and one matching saved pair after the second
 * cover both cases.
 */
#include "app/Overlay/Panels/KeyHandoffPanel.h"

#include "app/Overlay/Panels/NotchPanel.h"
#include "platform/Panels/FakeWindowSystem.h"
#include "platform/Screens/FakeScreens.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace brindo;

TEST(KeyHandoffPanel, givesTheKeyboardBackOnlyWhenThePanelHasIt)
{
    FakeScreens screens{{FakeScreens::notchedScreen()}};
    auto windowSystem = std::make_shared<FakeWindowSystem>();
    windowSystem->focus = SavedFocus{42, 41};
    NotchPanel panel(screens, windowSystem);
    panel.setFrame(Rect(0, 0, 50, 50));
    panel.orderFront();
    KeyHandoffPanel handoff;

    handoff.takeKeyFrom(panel);
    EXPECT_TRUE(windowSystem->restored.empty()) << "not key: nothing to give back";

    panel.setAllowsKey(true);
    ASSERT_TRUE(panel.makeKey());
    // Becoming key is not immediate here, so the test waits up to 2000 ms for isKey before the
    // second hand-off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isKey(); }, 2000));
    handoff.takeKeyFrom(panel);
    EXPECT_EQ(windowSystem->restored, (std::vector<SavedFocus>{{42, 41}}));
}
