// The character under the pointer while it is dragged, as the X server shows
// it. A thread of the test carries the pointer in small steps on an X
// connection of its own, the way a hand moves a mouse, and reads where the
// character's window is between the steps; the program under test keeps
// running on the main thread meanwhile. Whatever holds that thread up when
// the drop targets appear leaves the character behind the pointer, and it
// catches up in one leap afterwards.
//
// Positions are compared with the pointer's, not times with a clock: a
// loaded machine slows both sides alike.

#include "app/Overlay/Panels/DragSpotsOverlay.h"
#include "app/Overlay/Panels/NotchPanel.h"

#include "x11/support/CharacterTest.h"
#include "x11/support/PointerHand.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace brindo;

namespace {

using test::ButtonGuard;
using test::xdotool;

constexpr int kWaitMs = 5000;
using Steady = std::chrono::steady_clock;

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// One reading between two steps of the hand.
struct Sample {
    QPoint pointer;
    QRect window;
    bool spotsShown = false;
};

// Carries the pointer by `step` every `interval`, `steps` times, on its own X
// connection, reading the pointer and the character's window all the while
// and for `tail` after the last step. The button is held by the caller.
class Hand {
public:
    Hand(xcb_window_t character, xcb_window_t spots, QPoint step, int steps,
        std::chrono::milliseconds interval = std::chrono::milliseconds(15),
        std::chrono::milliseconds tail = std::chrono::milliseconds(150))
    {
        thread_ = std::thread([=, this] { run(character, spots, step, steps, interval, tail); });
    }
    ~Hand()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    Hand(const Hand&) = delete;
    Hand& operator=(const Hand&) = delete;

    bool done() const { return done_; }
    std::vector<Sample> samples()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
        return samples_;
    }

private:
    void run(xcb_window_t character, xcb_window_t spots, QPoint step, int steps, std::chrono::milliseconds interval,
        std::chrono::milliseconds tail)
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c) == 0) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            // Each step comes a full interval after the one before: a hand
            // held up by a busy machine pauses, it never makes up in a rush.
            auto next = Steady::now();
            int taken = 0;
            for (;;) {
                const auto now = Steady::now();
                if (taken < steps && now >= next) {
                    xcb_warp_pointer(c, XCB_NONE, XCB_NONE, 0, 0, 0, 0, qint16(step.x()), qint16(step.y()));
                    xcb_flush(c);
                    ++taken;
                    next = now + interval;
                }
                if (taken == steps && now >= next - interval + tail) {
                    break;
                }
                if (const std::optional<Sample> sample = read(c, root, character, spots)) {
                    samples_.push_back(*sample);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        xcb_disconnect(c);
        done_ = true;
    }

    static std::optional<Sample> read(xcb_connection_t* c, xcb_window_t root, xcb_window_t character, xcb_window_t spots)
    {
        const auto pointerCookie = xcb_query_pointer(c, root);
        const auto placeCookie = xcb_translate_coordinates(c, character, root, 0, 0);
        const auto sizeCookie = xcb_get_geometry(c, character);
        const auto spotsCookie = xcb_get_window_attributes(c, spots);
        ReplyPtr<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, pointerCookie, nullptr), &std::free);
        ReplyPtr<xcb_translate_coordinates_reply_t> place(
            xcb_translate_coordinates_reply(c, placeCookie, nullptr), &std::free);
        ReplyPtr<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(c, sizeCookie, nullptr), &std::free);
        ReplyPtr<xcb_get_window_attributes_reply_t> shown(
            xcb_get_window_attributes_reply(c, spotsCookie, nullptr), &std::free);
        if (!pointer || !place || !size) {
            return std::nullopt;
        }
        return Sample{QPoint(pointer->root_x, pointer->root_y), QRect(place->dst_x, place->dst_y, size->width, size->height),
            shown && shown->map_state == XCB_MAP_STATE_VIEWABLE};
    }

    std::thread thread_;
    std::atomic<bool> done_{false};
    std::vector<Sample> samples_;
};

// How one drag went: how far (in steps of the hand, the worse axis) the
// character was ever behind the pointer, its largest move between two
// readings, and whether the drop targets showed meanwhile.
struct Following {
    double worstLag = 0;
    double largestLeap = 0;
    bool spotsShown = false;
    int readings = 0;
};

// The character is grabbed on its row at `grabbed`, where the pill it turns
// into is centred. Until the window has the pill's size (that of the last
// reading) the character has not moved at all.
Following follow(const std::vector<Sample>& samples, QPoint grabbed, QPoint step)
{
    Following result;
    if (samples.empty()) {
        return result;
    }
    const QSize pill = samples.back().window.size();
    const double stepX = std::max(1, std::abs(step.x()));
    const double stepY = std::max(1, std::abs(step.y()));
    std::optional<QPoint> last;
    for (const Sample& s : samples) {
        ++result.readings;
        result.spotsShown = result.spotsShown || s.spotsShown;
        const QPoint travelled = s.pointer - grabbed;
        const QPoint moved = s.window.size() == pill ? s.window.center() - grabbed : QPoint(0, 0);
        const QPoint behind = travelled - moved;
        result.worstLag = std::max({result.worstLag, std::abs(behind.x()) / stepX, std::abs(behind.y()) / stepY});
        if (s.window.size() == pill) {
            if (last) {
                const QPoint leap = s.window.topLeft() - *last;
                result.largestLeap
                    = std::max({result.largestLeap, std::abs(leap.x()) / stepX, std::abs(leap.y()) / stepY});
            }
            last = s.window.topLeft();
        }
    }
    return result;
}

class DragFollowX11Test : public test::CharacterTest {
protected:
    NotchController& make()
    {
        NotchController& c = CharacterTest::make();
        c.chosen = GhostPlacement::spot(GhostSpot::notch);
        c.shownInNotch = true;
        return c;
    }

    QRect qt(const Rect& rect) const { return screens.toQt(rect).toRect(); }

    // Rests the pointer on the character's row, as a hand does before it
    // presses, then grabs it there and carries it by `step`, `steps` times;
    // the button stays down. Returns how the character followed.
    Following grabAndCarry(NotchController& c, QPoint step, int steps)
    {
        const QPoint grabbed = qt(c.compactFrame()).center();
        QCursor::setPos(grabbed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.overlay().isPrepared(); }, kWaitMs));
        QTest::qWait(300);
        if (!xdotool({QStringLiteral("mousedown"), QStringLiteral("1")})) {
            ADD_FAILURE() << "xdotool could not press";
            return {};
        }
        Hand hand(xcb_window_t(c.panel().winId()), xcb_window_t(c.overlay().panel().winId()), step, steps);
        EXPECT_TRUE(QTest::qWaitFor([&] { return hand.done(); }, 4 * kWaitMs));
        const std::vector<Sample> samples = hand.samples();
        EXPECT_TRUE(c.dragOffset()) << "the drag is under way";
        return follow(samples, grabbed, step);
    }

    bool letGo(NotchController& c)
    {
        const bool released = xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        return released && QTest::qWaitFor([&] { return !c.dragOffset() && !c.isMoving(); }, kWaitMs);
    }
};

// More than this many steps behind, or one leap of more, is a stall a user
// sees: the hand covers it in 120 ms (the stall this guards against lasted
// some 200 ms). A character that keeps up stays two or three steps behind:
// the pill is centred where it was grabbed, a step back, and each step takes
// the program a moment; a busy machine adds a few.
constexpr double kMostStepsBehind = 8;

} // namespace

TEST_F(DragFollowX11Test, theCharacterFollowsThePointerFromTheFirstMoveWhileTheDropTargetsAppear)
{
    NotchController& c = make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
    QTest::qWait(300);

    // Out of the notch, down and right; then back up from where it was let
    // go: the first drag and a later one.
    const std::vector<QPoint> steps = {QPoint(6, 9), QPoint(-6, -9)};
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "the first drag" : "a later drag");
        ButtonGuard button;
        const Following drag = grabAndCarry(c, steps[i], 30);
        EXPECT_GT(drag.readings, 60) << "the hand read the screen all along";
        EXPECT_TRUE(drag.spotsShown) << "the drop targets appeared during the carry";
        EXPECT_LE(drag.worstLag, kMostStepsBehind) << "steps the character fell behind the pointer";
        EXPECT_LE(drag.largestLeap, kMostStepsBehind) << "steps the character leapt at once";
        button.held = false;
        ASSERT_TRUE(letGo(c));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !c.overlay().panel().isOrderedIn(); }, kWaitMs));
        QTest::qWait(300);
    }
}
