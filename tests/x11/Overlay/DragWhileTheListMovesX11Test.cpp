// Press-and-drag on the character whatever its list is doing at the press:
// opening, open, or closing. From a spot in the bottom row the list opens
// upwards and the row moves to its top, so a press where the pointer came to
// rest lands on the list, which the drag folds away under the held button.
// Each drag must move the character, and so must the next one.

#include "app/Overlay/Panels/DragSpotsOverlay.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "app/Overlay/Panels/NotchRootView.h"

#include "x11/support/CharacterTest.h"
#include "x11/support/PointerHand.h"

#include <QCursor>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace brindo {
// Failures show placements in their saved form.
inline void PrintTo(const GhostPlacement& placement, std::ostream* out)
{
    *out << placement.saved().toStdString();
}
} // namespace brindo

using namespace brindo;

namespace {

using test::ButtonGuard;
using test::xdotool;

constexpr int kWaitMs = 5000;
// A hand's step while it carries or brings the pointer.
constexpr int kStepMs = 15;

bool moveBy(QPoint by)
{
    return xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QString::number(by.x()),
        QString::number(by.y())});
}

// Brings the pointer by `by` in `steps` relative moves, a step apart.
bool glide(QPoint by, int steps)
{
    QPoint done(0, 0);
    for (int i = 1; i <= steps; ++i) {
        const QPoint next(by.x() * i / steps, by.y() * i / steps);
        if (!moveBy(next - done)) {
            return false;
        }
        done = next;
        QTest::qWait(kStepMs);
    }
    return true;
}

// The whole screen through ImageMagick's import, into BRINDO_SNAPSHOT_DIR when that is set.
void importScreen(const QString& name)
{
    const QString dir = qEnvironmentVariable("BRINDO_SNAPSHOT_DIR");
    if (dir.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) {
        return;
    }
    QProcess::execute(QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), dir + QLatin1Char('/') + name + QStringLiteral(".png")});
}

// How one press-and-drag went.
struct Drag {
    // The drop targets showed and the character was being dragged before the release.
    bool spotsShown = false;
    bool dragging = false;
    // Where it was dropped.
    GhostPlacement dropped;
};

class DragWhileTheListMovesX11Test : public test::CharacterTest {
protected:
    NotchController& makeAt(GhostPlacement placement)
    {
        NotchController& c = make();
        // As the application does at launch, with the placement restored.
        c.chosen = placement;
        c.shownInNotch = placement.isNotch();
        c.relayout();
        return c;
    }

    QRect qt(const Rect& rect) const { return screens.toQt(rect).toRect(); }
    QPoint rowCentre(const NotchController& c) const { return qt(c.compactFrame()).center(); }

    // Has the pointer come to rest on the character's row, from `away`
    // (relative to the row) in a few steps.
    bool arrive(const NotchController& c, QPoint away)
    {
        QCursor::setPos(rowCentre(c) + away);
        QTest::qWait(300);
        return glide(-away, 5);
    }

    // Presses where the pointer is, carries it to `to` and lets go there;
    // says whether the character was dragged and where it went.
    Drag pressCarryAndDrop(NotchController& c, QPoint to)
    {
        Drag drag;
        ButtonGuard button;
        if (!xdotool({QStringLiteral("mousedown"), QStringLiteral("1")})) {
            ADD_FAILURE() << "xdotool could not press";
            return drag;
        }
        constexpr int kSteps = 24;
        if (!glide(to - QCursor::pos(), kSteps)) {
            ADD_FAILURE() << "xdotool could not move the pointer";
            return drag;
        }
        // Whatever it is now, it is read below.
        (void)QTest::qWaitFor([&] { return c.dragOffset() && c.overlay().panel().isOrderedIn(); }, 500);
        drag.dragging = c.dragOffset().has_value();
        drag.spotsShown = c.overlay().panel().isOrderedIn();
        button.held = false;
        EXPECT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !c.dragOffset() && !c.isMoving(); }, kWaitMs));
        QTest::qWait(300);
        drag.dropped = c.chosen;
        return drag;
    }

    // From the top centre, a press 30 ms after the pointer arrives, carried
    // to the bottom-left spot: the drag after the one under test.
    void expectTheNextDragMovesIt(NotchController& c, const std::string& shot)
    {
        SCOPED_TRACE("the next drag, from the top centre");
        ASSERT_TRUE(arrive(c, QPoint(0, 200)));
        QTest::qWait(30);
        const QPoint spot(8 + 40, 1080 - 8 - 12);
        const Drag next = pressCarryAndDrop(c, spot);
        EXPECT_TRUE(next.dragging) << "the character was being dragged";
        EXPECT_TRUE(next.spotsShown) << "the drop targets showed";
        EXPECT_EQ(next.dropped, GhostPlacement::spot(GhostSpot::bottomLeft));
        importScreen(QString::fromStdString(shot));
    }
};

} // namespace

TEST_F(DragWhileTheListMovesX11Test, fromABottomSpotToTheTopCentreWhateverTheListIsDoingAndThenBack)
{
    struct Case {
        const char* name;
        const char* shot;
        // From the pointer's arrival on the row to the press.
        std::function<bool(NotchController&)> untilThePress;
    };
    const Case cases[] = {
        {"pressed 150 ms after arriving, as the list begins to open", "opening",
            [](NotchController&) {
                QTest::qWait(150);
                return true;
            }},
        {"pressed with the list open", "open",
            [](NotchController& c) {
                if (!QTest::qWaitFor([&] { return c.model().isExpanded.peek(); }, kWaitMs)) {
                    return false;
                }
                QTest::qWait(400);
                return c.rootView().listView() != nullptr;
            }},
        {"pressed as the list closes", "closing",
            [this](NotchController& c) {
                if (!QTest::qWaitFor([&] { return c.model().isExpanded.peek(); }, kWaitMs)) {
                    return false;
                }
                QTest::qWait(400);
                // Off the list to the right, and back onto the row once it has begun to fold.
                const QPoint out(qt(c.expandedFrame()).right() + 60 - QCursor::pos().x(), 0);
                const auto closing = [&] { return !c.model().isExpanded.peek() && c.windowIsExpanded(); };
                return moveBy(out) && QTest::qWaitFor(closing, kWaitMs) && moveBy(-out) && closing();
            }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        controller.reset();
        QCursor::setPos(960, 700);
        NotchController& c = makeAt(GhostPlacement::spot(GhostSpot::bottomLeft));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.panel(), kWaitMs));
        QTest::qWait(300);

        ASSERT_TRUE(arrive(c, QPoint(160, 0)));
        ASSERT_TRUE(k.untilThePress(c));
        const Drag toTop = pressCarryAndDrop(c, QPoint(960, 12));
        EXPECT_TRUE(toTop.dragging);
        EXPECT_TRUE(toTop.spotsShown);
        EXPECT_EQ(toTop.dropped, GhostPlacement::spot(GhostSpot::notch));
        EXPECT_FALSE(c.rootView().isDragging()) << "the root view's move ended with the button";

        expectTheNextDragMovesIt(c, std::string("x11-drag-after-a-press-with-the-list-") + k.shot);
    }
    QCursor::setPos(960, 700);
}
