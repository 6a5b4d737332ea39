#include "platform/X11/DisplayReach.h"

#include "support/UnusedDisplay.h"

#include <gtest/gtest.h>

namespace brindo {
namespace {

// A display that cannot be reached says why, with no X server needed to ask.
TEST(DisplayReach, aDisplayThatCannotBeReachedSaysWhy)
{
    const QByteArray unused = test::unusedDisplay();
    ASSERT_FALSE(unused.isEmpty()) << "every display number is taken";
    struct Case {
        QByteArray name;
        const char* reason;
    };
    const Case cases[] = {
        {unused, "no X server answers there, or it does not let this user in"},
        {unused + ".0", "no X server answers there, or it does not let this user in"},
        {"not a display", "that is not the name of a display, such as :0"},
        {"localhost", "that is not the name of a display, such as :0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unreachableDisplayReason(c.name), QString::fromUtf8(c.reason)) << c.name.toStdString();
    }
}

} // namespace
} // namespace brindo
