#pragma once

#include "app/Overlay/Controller/NotchController.h"
#include "app/Overlay/Panels/HoverHostingView.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "core/Model/CivilTime.h"
#include "core/Model/DayClock.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/TaskStore.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Panels/FakeWindowSystem.h"
#include "platform/Pointer/FakePointer.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Text/FakeTextMeasurer.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace brindo {

inline void PrintTo(const Rect& r, std::ostream* out)
{
    *out << "Rect(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ')';
}
inline void PrintTo(const PanelRect& r, std::ostream* out)
{
    *out << "PanelRect(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ')';
}

// Reaches the drag and move state that the drag and the moves between places
// write, so layout and hover can be tried in every state.
class NotchControllerTestAccess {
public:
    static void setDrag(NotchController& controller, std::optional<Point> origin)
    {
        controller.dragOrigin_ = origin;
        controller.dragOffset_ = origin ? std::optional(Point{20, 10}) : std::nullopt;
    }
    static void setMoving(NotchController& controller, bool moving) { controller.isMoving_ = moving; }
    static void setSuppressExpandUntilExit(NotchController& controller, bool suppress)
    {
        controller.suppressExpandUntilExit_ = suppress;
    }
    static void setWindowExpanded(NotchController& controller, bool expanded)
    {
        controller.windowIsExpanded_ = expanded;
    }
    static bool suppressesExpand(const NotchController& controller) { return controller.suppressExpandUntilExit_; }
    static bool isCelebrating(const NotchController& controller) { return controller.isCelebrating_; }
    static std::optional<GhostContent> heldContent(const NotchController& controller)
    {
        return controller.heldContent_;
    }
};

namespace test {

// The empty day's row on the desktop below: "add a task" (10 characters of 7
// points, plus 20) beside the 32-point face wing, as high as the 25-point top bar, and where it sits at
// the top centre.
constexpr double kEmptyWing = 90;
constexpr double kEmptyWidth = kEmptyWing + 32;
constexpr double kRowHeight = 25;
inline const Rect kEmptyNotch(960 - kEmptyWidth / 2, 1055, kEmptyWidth, kRowHeight);

// A 1920 × 1080 display without a notch and a 25-point top bar.
inline Screen desktopScreen()
{
    return FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25, QStringLiteral("desktop"));
}

// A controller over a real store in memory, fake screens, pointer, window
// system and text measuring, with virtual time.
class ControllerHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReduceMotion::setOverride(false);
        store = std::make_unique<TaskStore>(SQLiteTaskRepository::inMemory(),
            DayClock(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour),
            [this] { return queue.now(); });
    }
    void TearDown() override
    {
        controller.reset();
        ReduceMotion::setOverride(std::nullopt);
    }

    NotchController& make()
    {
        controller = std::make_unique<NotchController>(*store,
            NotchController::Services{screens, pointer, queue, queue, measurer, windowSystem});
        controller->onVisibleFrameChange = [this](const Rect& frame) { visibleFrames.push_back(frame); };
        return *controller;
    }

    // The pointer comes onto the panel or leaves it, as the window system reports it.
    void hover(bool inside)
    {
        HoverHostingView& view = controller->hostingView();
        if (inside) {
            pointer.setLocation(controller->panel().frame().center());
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(&view, &enter);
        } else {
            pointer.setLocation(Point{5, 5});
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&view, &leave);
        }
    }

    // Opens the list the way a resting pointer does, and lets it settle.
    void openList()
    {
        hover(true);
        queue.advance(NotchController::kExpandDelay);
        queue.runUntilIdle();
        queue.advance(1);
    }

    // Every animation, second pass and scheduled step has run.
    void settle()
    {
        queue.runUntilIdle();
        queue.advance(2);
        queue.runUntilIdle();
    }

    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
    FakeScreens screens{{desktopScreen()}};
    FakePointer pointer{Point{5, 5}};
    FakeTextMeasurer measurer;
    std::shared_ptr<FakeWindowSystem> windowSystem = std::make_shared<FakeWindowSystem>();
    std::unique_ptr<TaskStore> store;
    std::unique_ptr<NotchController> controller;
    std::vector<Rect> visibleFrames;
};

} // namespace test
} // namespace brindo
