#include "platform/X11/DisplayReach.h"

#include <QtGlobal>

#include <gtest/gtest.h>

namespace brindo {
namespace {

// The display the tests run on is reached; a screen it lacks is named as such.
TEST(DisplayReach, theRunningDisplayIsReachedAndAScreenItLacksIsNamed)
{
    const QByteArray display = qgetenv("DISPLAY");
    ASSERT_FALSE(display.isEmpty());
    EXPECT_EQ(unreachableDisplayReason(display), std::nullopt);

    QByteArray withoutScreen = display;
    const qsizetype dot = withoutScreen.lastIndexOf('.');
    if (dot > withoutScreen.lastIndexOf(':')) {
        withoutScreen.truncate(dot);
    }
    EXPECT_EQ(unreachableDisplayReason(withoutScreen + ".7"), QStringLiteral("that X server has no such screen"));
}

} // namespace
} // namespace brindo
