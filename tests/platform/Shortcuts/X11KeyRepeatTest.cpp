/*
 * Checks X11KeyListener::recordKey, which takes one key's press or release with its server
 * timestamp, keeps what it needs in a KeyTimes, and answers whether a press is an auto-repeat
 * rather than a new press. Each case feeds its events in order into a fresh KeyTimes, so a verdict
 * may depend on every earlier event of that case.
 */
#include "platform/Shortcuts/X11KeyListener.h"

#include <gtest/gtest.h>

using namespace brindo;

// One key's presses and releases as the X server sends them, and which
// presses count as new.
TEST(X11KeyRepeatTest, aHeldKeyFiresOnceWhicheverWayTheServerRepeatsIt)
{
    struct Event {
        bool press;
        xcb_timestamp_t time;
        // The answer recordKey is expected to give; every release here expects false.
        bool repeat;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
    };
    // A press with no release since the last press is a repeat when 600 later (1600 after 1000)
    // but new when 8000 later; a press sharing its timestamp with the release just before is a
    // repeat, while one 50 after its release is new.
    const Case cases[] = {
        {"detectable auto-repeat: presses without releases",
            {{true, 1000, false}, {true, 1600, true}, {true, 1640, true}, {true, 1680, true}, {false, 1700, false},
                {true, 2500, false}}},
        {"plain auto-repeat: a release and a press at the same instant",
            {{true, 1000, false}, {false, 1600, false}, {true, 1600, true}, {false, 1640, false}, {true, 1640, true},
                {false, 1700, false}, {true, 1900, false}}},
        {"quick presses each count", {{true, 1000, false}, {false, 1050, false}, {true, 1100, false}}},
        {"a lost release does not silence the key", {{true, 1000, false}, {true, 9000, false}}},
    };
    for (const Case& c : cases) {
        // Fresh per case, so no case sees another's times.
        X11KeyListener::KeyTimes times;
        int index = 0;
        for (const Event& event : c.events) {
            EXPECT_EQ(X11KeyListener::recordKey(times, event.press, event.time), event.repeat)
                << c.name << ", event " << index;
            ++index;
        }
    }
}
