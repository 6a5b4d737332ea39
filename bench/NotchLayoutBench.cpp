// One layout pass of the overlay controller over a full day of 50 tasks: the
// frames, the list's measurement, the model writes and the panel's frame.
// Budget: under 1 ms a pass, collapsed or expanded. Also one pointer move of
// a drag of the character: the window follows and the nearest spot is found,
// with no layout pass (budget: well under a frame, 0.1 ms).
#include "FullDay.h"
#include "GuiBenchMain.h"

#include "app/Overlay/Controller/NotchController.h"
#include "app/Overlay/Panels/HoverHostingView.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "core/Model/CivilTime.h"
#include "core/Model/DayClock.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/TaskStore.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Panels/FakeWindowSystem.h"
#include "platform/Pointer/FakePointer.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Text/QtTextMeasurer.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTimeZone>

namespace {

using namespace brindo;

// A controller showing the full day on a 1920 × 1080 display, in virtual time.
struct Overlay {
    Overlay()
    {
        auto repository = SQLiteTaskRepository::inMemory();
        repository->saveDay(bench::fullDay());
        store = std::make_unique<TaskStore>(std::move(repository),
            DayClock(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour),
            [] { return bench::morning; });
        controller = std::make_unique<NotchController>(*store,
            NotchController::Services{screens, pointer, queue, queue, measurer, std::make_shared<FakeWindowSystem>()});
    }

    // Opens the list as a resting pointer does.
    void expand()
    {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(&controller->hostingView(), &enter);
        queue.advance(1);
    }

    ManualMainQueue queue{bench::morning};
    AnimationDriver driver{queue, queue};
    FakeScreens screens{{FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25)}};
    FakePointer pointer;
    QtTextMeasurer measurer;
    std::unique_ptr<TaskStore> store;
    std::unique_ptr<NotchController> controller;
};

void layoutPassCollapsed(benchmark::State& state)
{
    Overlay overlay;
    for (auto _ : state) {
        overlay.controller->relayout();
    }
    state.counters["tasks"] = double(overlay.store->state().tasks.size());
}
BENCHMARK(layoutPassCollapsed)->Unit(benchmark::kMicrosecond);

void layoutPassExpanded(benchmark::State& state)
{
    Overlay overlay;
    overlay.expand();
    if (!overlay.controller->model().isExpanded.peek()) {
        state.SkipWithError("the list did not open");
        return;
    }
    for (auto _ : state) {
        overlay.controller->relayout();
    }
}
BENCHMARK(layoutPassExpanded)->Unit(benchmark::kMicrosecond);

void dragPointerMove(benchmark::State& state)
{
    Overlay overlay;
    overlay.pointer.setLocation(overlay.controller->compactFrame().center());
    overlay.controller->model().onDragBegan();
    if (!overlay.controller->dragOffset()) {
        state.SkipWithError("the drag did not start");
        return;
    }
    QMouseEvent move(QEvent::MouseMove, QPointF(), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    int step = 0;
    for (auto _ : state) {
        // Back and forth across the screen, past spots and between them.
        const double x = 40 + (step++ % 200) * 9.0;
        overlay.pointer.setLocation(Point{x, step % 2 == 0 ? 540.0 : 940.0});
        overlay.pointer.send(move);
    }
}
BENCHMARK(dragPointerMove)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
