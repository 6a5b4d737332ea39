// Every frame the screen shows while a panel beside the character changes its
// size, on every desktop: with and without a compositing manager, at one and
// two device pixels to a point. The undo toast widens when "undo" turns into
// "undone"; the message pill widens with a wider character. Each frame must
// show the panel whole, at its old frame or at its new one: never the new
// picture under the old cut, nor the old picture in the new window. And the
// toast hanging under the open list moves with it: an undo that brings a row
// back grows the list and takes the toast down in the same frame.

#include "app/App/AppDelegate.h"
#include "app/Drawing/ViewContext.h"
#include "app/Overlay/Controller/NotchController.h"
#include "app/Overlay/Panels/ExpandedPanelView.h"
#include "app/Overlay/Panels/MessagePillPanel.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "app/Overlay/Panels/NotchRootView.h"
#include "app/Overlay/Panels/PillMessage.h"
#include "app/Overlay/Panels/UndoToastPanel.h"
#include "app/Overlay/Rows/TaskRowView.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/TaskStore.h"
#include "platform/Panels/Panel.h"

#include "x11/support/Desktops.h"
#include "x11/support/FakeDesktopServices.h"
#include "x11/support/FrameGrabber.h"
#include "x11/support/PointerHand.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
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

namespace {

// What one frame shows down the middle of the undo toast (device pixels, the
// frame's rows): the toast is the lowest thing there, and above it, past a
// strip of desktop, the list ends.
struct ToastUnderList {
    int toastTop = -1;
    int toastBottom = -1;
    // -1 when nothing shows above the toast, or the toast lies on the list.
    int listBottom = -1;
};

ToastUnderList toastUnderList(const Frame& frame, int x, QRgb desktopColour)
{
    const QImage& image = frame.image;
    const auto isDesktop = [&](int y) { return test::near(image.pixel(x, y), desktopColour & 0xFFFFFF, 12); };
    ToastUnderList seen;
    int y = image.height() - 1;
    while (y >= 0 && isDesktop(y)) {
        --y;
    }
    if (y < 0) {
        return seen;
    }
    seen.toastBottom = y;
    while (y >= 0 && !isDesktop(y)) {
        --y;
    }
    seen.toastTop = y + 1;
    while (y >= 0 && isDesktop(y)) {
        --y;
    }
    seen.listBottom = y;
    return seen;
}

// The whole program over the real display, with fakes for the desktop
// services this test does not touch; its list starts with two tasks.
class UndoUnderTheListFramesX11Test : public FloatingPanelFramesX11Test {
protected:
    void TearDown() override
    {
        delegate.reset();
        FloatingPanelFramesX11Test::TearDown();
    }

    AppDelegate& launch()
    {
        AppDelegate::Services services = fakes.services(*this,
            []() -> std::unique_ptr<TaskRepository> {
                auto repository = SQLiteTaskRepository::inMemory();
                repository->setSetting(QStringLiteral("tour.seen"), QStringLiteral("yes"));
                repository->setSetting(QStringLiteral("checkin.on"), QStringLiteral("off"));
                return repository;
            });
        delegate = std::make_unique<AppDelegate>(std::move(services));
        EXPECT_TRUE(delegate->applicationDidFinishLaunching());
        for (const char* title : {"write intro", "call the bank"}) {
            delegate->store()->add(QString::fromLatin1(title), false);
        }
        return *delegate;
    }

    // Puts the pointer on `global`, a point of the screen in the toolkit's pixels.
    bool pointAt(const QPoint& global) const
    {
        const QPoint at = device(global);
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    }

    // The list is open and its window has been at the expanded frame a while.
    bool listSettles(NotchController& notch) const
    {
        QRect last;
        int still = 0;
        return QTest::qWaitFor(
            [&] {
                const QRect now = notch.panel().geometry();
                const bool open = notch.model().isExpanded.peek() && notch.rootView().listView() != nullptr
                    && now == screens.toQt(notch.expandedFrame()).toRect();
                still = open && now == last ? still + 1 : 0;
                last = now;
                return still >= 10;
            },
            kWaitMs);
    }

    test::FakeDesktopServices fakes;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

// The list is open, a row has just been deleted and the toast hangs under
// the list; the pointer rests on the toast and clicks "undo". The row comes
// back, the list grows, and the toast goes down with the list's bottom edge:
// in no frame does it lie over the swatches, nor hang further off than its gap.
TEST_P(UndoUnderTheListFramesX11Test, undoGrowsTheListAndTakesTheToastDownInTheSameFrame)
{
    if (ranElsewhere()) {
        return;
    }
    AppDelegate& app = launch();
    NotchController& notch = *app.notch();
    UndoToastPanel& toast = app.undoToast();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notch.panel(), kWaitMs));
    ASSERT_TRUE(pointAt(screens.toQt(notch.compactFrame()).toRect().center()));
    ASSERT_TRUE(listSettles(notch)) << "the list opens under the resting pointer";

    const int gap = qRound(UndoToastPanel::kGap * ratio());
    const int tolerance = 2 * ratio();
    QStringList faults;
    int changed = 0;
    constexpr int kUndos = 4;
    for (int undo = 0; undo < kUndos; ++undo) {
        // The second row's delete control, as the pointer finds it.
        ExpandedPanelView* list = notch.rootView().listView();
        ASSERT_NE(list, nullptr);
        ASSERT_GE(list->rowViews().size(), 2U);
        TaskRowView* row = list->rowViews()[1];
        const QRectF control = TaskRowView::layout(row->fields(), row->width(), measurer).deleteControl;
        ASSERT_TRUE(pointAt(row->mapToGlobal(control.center()).toPoint()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return row->controlsShown(); }, kWaitMs));
        const auto tasks = app.store()->state().tasks.size();
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.store()->state().tasks.size() == tasks - 1; }, kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return toast.isShowing() && toast.panel().alpha() >= 1; }, kWaitMs));
        ASSERT_TRUE(listSettles(notch));

        // The pointer goes down onto the toast and rests there; the list stays open.
        const QRect before = device(toast.panel().geometry());
        const QRect shortList = device(notch.panel().geometry());
        ASSERT_TRUE(pointAt(toast.panel().geometry().center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return toast.isHovered(); }, kWaitMs));
        QTest::qWait(300);
        ASSERT_TRUE(notch.model().isExpanded.peek()) << "the list stays open while the pointer rests on the toast";

        // The toast with some room beside it, from inside the list to well under
        // where the toast goes; it is judged down its middle.
        const QRect area(before.left() - 30 * ratio(), shortList.bottom() - 60 * ratio(), before.width() + 60 * ratio(),
            before.bottom() - shortList.bottom() + 120 * ratio());
        FrameGrabber grabber(area);
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.store()->state().tasks.size() == tasks; }, kWaitMs));
        ASSERT_TRUE(listSettles(notch));
        QTest::qWait(250);
        const QRect longList = device(notch.panel().geometry());
        const QRect after = device(toast.panel().geometry());
        const std::vector<Frame> frames = grabber.stop();
        ASSERT_GT(longList.bottom(), shortList.bottom()) << "the row came back";
        ASSERT_TRUE(toast.isShowing()) << "\"undone\" still shows";
        EXPECT_EQ(after.top() - longList.bottom() - 1, gap) << "the toast hangs its gap under the longer list";

        const QString name = shotName(QStringLiteral("undo-under-list-%1").arg(undo));
        // The area's bottom row lies under the toast in every frame: desktop.
        const QRgb desktopColour = frames.front().image.pixel(0, area.height() - 1);
        const int x = area.width() / 2;
        int saved = 0;
        bool turned = false;
        for (size_t i = 0; i < frames.size(); ++i) {
            const ToastUnderList seen = toastUnderList(frames[i], x, desktopColour);
            const int listBottom = seen.listBottom + area.top();
            QString fault;
            if (seen.toastBottom < 0) {
                fault = QStringLiteral("no toast");
            } else if (seen.listBottom < 0) {
                fault = QStringLiteral("the toast (down to %1) on the list").arg(seen.toastBottom + area.top());
            } else if (std::abs(seen.toastTop - seen.listBottom - 1 - gap) > tolerance) {
                fault = QStringLiteral("the toast %1 px under the list's bottom edge at %2")
                            .arg(seen.toastTop - seen.listBottom - 1)
                            .arg(listBottom);
            } else if (std::abs(listBottom - longList.bottom()) <= tolerance) {
                turned = true;
            }
            if (!fault.isEmpty()) {
                faults << QStringLiteral("%1 frame %2 at %3 ms: %4").arg(name).arg(i).arg(frames[i].ms, 0, 'f', 0).arg(fault);
                if (saved++ < 4) {
                    test::saveSnapshot(frames[i].image, QStringLiteral("x11-%1-fault-%2").arg(name).arg(i));
                }
            }
        }
        if (turned) {
            ++changed;
        }
        if (undo == 0) {
            saveSheet(frames, shotName(QStringLiteral("x11-undo-under-list")));
        }
        // "undone" goes; the next round starts without a toast.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !toast.isShowing() && !toast.panel().isVisible(); }, kWaitMs));
    }
    EXPECT_EQ(changed, kUndos) << "every undo was seen";
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " bad frames:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, UndoUnderTheListFramesX11Test, ::testing::ValuesIn(test::everyDesktop()), test::desktopName);
