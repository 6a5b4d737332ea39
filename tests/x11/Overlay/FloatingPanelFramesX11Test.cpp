// Every frame the screen shows while a panel beside the character changes its
// size, on every desktop: with and without a compositing manager, at one and
// two device pixels to a point. The undo toast widens when "undo" turns into
// "undone"; the message pill widens with a wider character. Each frame must
// show the panel whole, at its old frame or at its new one: never the new
// picture under the old cut, nor the old picture in the new window.

#include "app/Drawing/ViewContext.h"
#include "app/Overlay/Panels/MessagePillPanel.h"
#include "app/Overlay/Panels/PillMessage.h"
#include "app/Overlay/Panels/UndoToastPanel.h"
#include "platform/Panels/Panel.h"

#include "x11/support/Desktops.h"
#include "x11/support/FrameGrabber.h"
#include "x11/support/PointerHand.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace brindo;

namespace {

using test::describe;
using test::Frame;
using test::FrameGrabber;
using test::saveSheet;
using test::xdotool;

constexpr int kWaitMs = 5000;

// How far (device pixels, the worst edge) a box is from a frame.
int offBy(const QRect& box, const QRect& frame)
{
    return std::max({std::abs(box.left() - frame.left()), std::abs(box.top() - frame.top()),
        std::abs(box.right() - frame.right()), std::abs(box.bottom() - frame.bottom())});
}

class FloatingPanelFramesX11Test : public test::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure() || !windowSystem) {
            return;
        }
        QCursor::setPos(desktop().width() / 2, desktop().height() * 2 / 3);
        // None of the panels' colours.
        background = std::make_unique<test::DesktopColour>(0x8A9BB0);
    }

    void TearDown() override
    {
        background.reset();
        DesktopTest::TearDown();
    }

    static QRect desktop() { return QGuiApplication::primaryScreen()->geometry(); }

    // An anchor like the character's compact frame, below the top centre.
    Rect anchor(double width) const
    {
        const Rect screen = screens.mainScreen()->frame;
        return Rect(screen.midX() - width / 2, screen.maxY() - 100, width, 32);
    }

    // Checks that every frame shows the panel whole at `before` until the
    // change and at `after` from then on (device pixels). What differs from
    // the first frame's corner, the desktop, is the panel's.
    QStringList judge(const std::vector<Frame>& frames, QPoint origin, const QRect& before, const QRect& after,
        const QString& name, int* changed) const
    {
        QStringList faults;
        if (frames.empty()) {
            return {name + QStringLiteral(": no frames")};
        }
        const QRgb desktopColour = frames.front().image.pixel(0, 0);
        const test::Matcher panel = [desktopColour](QRgb pixel) { return !test::near(pixel, desktopColour & 0xFFFFFF, 12); };
        // Edges land on whole pixels of the toolkit; a soft edge may blend in.
        const int tolerance = 2 * ratio();
        bool turned = false;
        int saved = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const test::Seen what = test::seen(frames[i], origin, panel);
            QString fault;
            if (what.pixels == 0) {
                fault = QStringLiteral("no panel");
            } else if (offBy(what.box, after) <= tolerance) {
                turned = true;
            } else if (turned || offBy(what.box, before) > tolerance) {
                fault = QStringLiteral("the panel at %1, neither %2 before nor %3 after")
                            .arg(describe(what.box), describe(before), describe(after));
            }
            if (!fault.isEmpty()) {
                faults << QStringLiteral("%1 frame %2 at %3 ms: %4").arg(name).arg(i).arg(frames[i].ms, 0, 'f', 0).arg(fault);
                if (saved++ < 4) {
                    test::saveSnapshot(frames[i].image, QStringLiteral("x11-panel-%1-fault-%2").arg(name).arg(i));
                }
            }
        }
        if (turned) {
            ++*changed;
        }
        return faults;
    }

    ViewContext context{clock, queue, measurer};
    std::unique_ptr<test::DesktopColour> background;
};

} // namespace

TEST_P(FloatingPanelFramesX11Test, theUndoToastTurnsIntoUndoneWholeInEveryFrame)
{
    if (ranElsewhere()) {
        return;
    }
    QStringList faults;
    int changed = 0;
    constexpr int kClicks = 4;
    for (int click = 0; click < kClicks; ++click) {
        UndoToastPanel toast(screens, context, windowSystem);
        toast.show(anchor(220), anchor(220).midX());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&toast.panel(), kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return toast.panel().alpha() >= 1; }, kWaitMs));
        const QRect before = device(toast.panel().geometry());
        // The pointer comes to rest on it first, as a hand does.
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(before.center().x()),
            QString::number(before.center().y())}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return toast.isHovered(); }, kWaitMs));
        QTest::qWait(100);

        FrameGrabber grabber(before.adjusted(-24 * ratio(), -8 * ratio(), 24 * ratio(), 8 * ratio()));
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return toast.isConfirming(); }, kWaitMs));
        QTest::qWait(300);
        const QRect after = device(toast.panel().geometry());
        ASSERT_GT(after.width(), before.width()) << "\"undone\" is wider than \"undo\"";
        const std::vector<Frame> frames = grabber.stop();
        faults << judge(frames, grabber.area().topLeft(), before, after,
            shotName(QStringLiteral("toast-%1").arg(click)), &changed);
        if (click == 0) {
            saveSheet(frames, shotName(QStringLiteral("x11-panel-toast")));
        }
        QCursor::setPos(desktop().width() / 2, desktop().height() * 2 / 3);
    }
    EXPECT_EQ(changed, kClicks) << "every change was seen";
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " bad frames:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

TEST_P(FloatingPanelFramesX11Test, theMessagePillFollowsAWiderCharacterWholeInEveryFrame)
{
    if (ranElsewhere()) {
        return;
    }
    MessagePillPanel pill(screens, context, windowSystem);
    pill.show(PillMessage::timeUp(30), anchor(220));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pill.panel(), kWaitMs));
    QStringList faults;
    int changed = 0;
    constexpr int kChanges = 4;
    for (int change = 0; change < kChanges; ++change) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return pill.panel().frame() == *pill.shownFrame(); }, kWaitMs));
        QTest::qWait(150);
        const QRect before = device(pill.panel().geometry());
        const Rect wider = anchor(change % 2 == 0 ? 340 : 220);
        FrameGrabber grabber(before.adjusted(-70 * ratio(), -8 * ratio(), 70 * ratio(), 8 * ratio()));
        pill.follow(wider);
        QTest::qWait(250);
        const QRect after = device(pill.panel().geometry());
        ASSERT_NE(after.width(), before.width());
        const std::vector<Frame> frames = grabber.stop();
        faults << judge(frames, grabber.area().topLeft(), before, after,
            shotName(QStringLiteral("pill-%1").arg(change)), &changed);
        if (change == 0) {
            saveSheet(frames, shotName(QStringLiteral("x11-panel-pill")));
        }
    }
    EXPECT_EQ(changed, kChanges) << "every change was seen";
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " bad frames:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, FloatingPanelFramesX11Test, ::testing::ValuesIn(test::everyDesktop()), test::desktopName);
