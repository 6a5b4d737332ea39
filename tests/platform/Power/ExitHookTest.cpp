#include "platform/Power/ExitHook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace brindo;

namespace {

// An object of static storage made after the hook, as the first failure of
// a save makes the words it logs: it says whether it is still there.
struct Witness {
    std::string state = "still there";
    ~Witness() { state = "destroyed"; }
};

Witness& madeLater()
{
    static Witness witness;
    return witness;
}

void say()
{
    std::fprintf(stderr, "last action: %s\n", madeLater().state.c_str());
}

} // namespace

// A library that ends the run with exit() on the hook's thread: the action
// runs once, before what is of static storage goes, even what was made after
// the hook; never once disarmed, nor once the hook has gone.
TEST(ExitHookTest, anExitWhileArmedRunsTheActionOnceBeforeAnythingStaticGoes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using ::testing::HasSubstr;
    using ::testing::Not;
    struct Case {
        const char* name;
        std::function<void()> run;
        ::testing::Matcher<const std::string&> said;
    };
    const Case cases[] = {
        {"armed",
            [] {
                ExitHook hook(say);
                madeLater();
                std::exit(1);
            },
            ::testing::AllOf(
                HasSubstr("last action: still there\n"), Not(::testing::ContainsRegex("last action:.*last action:")))},
        {"disarmed",
            [] {
                ExitHook hook(say);
                madeLater();
                hook.disarm();
                std::exit(1);
            },
            Not(HasSubstr("last action"))},
        {"gone",
            [] {
                { ExitHook hook(say); }
                madeLater();
                std::exit(1);
            },
            Not(HasSubstr("last action"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.said);
    }
}
