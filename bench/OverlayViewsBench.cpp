// What a write to the overlay model costs the views, end to end: the write,
// the main-queue turn in which the views take it up, the expanded list's
// layout pass and the repaint of what changed; with a day of 50 tasks and one
// of 500, real fonts and real text measuring, on the offscreen platform.
// Time is virtual, so nothing here waits.
#include "GuiBenchMain.h"

#include "app/Overlay/Model/NotchModel.h"
#include "app/Overlay/Rows/TaskRowView.h"
#include "app/Overlay/Panels/ExpandedPanelView.h"
#include "app/Overlay/Panels/NotchRootView.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Text/QtTextMeasurer.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>

namespace {

using namespace brindo;

const QString kDay = QStringLiteral("2026-03-02");
constexpr double kPanelWidth = 380;
constexpr double kRowHeight = 32;
constexpr qsizetype kMegabyte = 1'000'000;
// The expanded window is at most 40 % of the screen's visible height; past
// that the list scrolls.
constexpr double kWindowCap = 0.4 * 1080;

// `count` open tasks of ordinary length, a third of them timed.
DayState dayOf(int count)
{
    DayState day{.day = kDay};
    for (int i = 1; i <= count; ++i) {
        TaskItem task{.id = i, .day = kDay, .title = QStringLiteral("task number %1 with a few words").arg(i)};
        if (i % 3 == 0) {
            task.durationMinutes = 25;
        }
        day.tasks.append(task);
    }
    return day;
}

// An expanded root view over a model of `count` tasks, in a window as high as
// the list needs up to the cap.
struct ExpandedOverlay {
    explicit ExpandedOverlay(int count)
    {
        model.state.set(dayOf(count));
        model.compactRect.set(PanelRect(99, 0, 182, kRowHeight));
        const double height = std::min(kWindowCap,
            ExpandedPanelView::fittingSize(NotchRootView::listFields(model), kPanelWidth, measurer).height() + kRowHeight);
        model.expandedRect.set(PanelRect(0, 0, kPanelWidth, height));
        model.isExpanded.set(true);
        root = std::make_unique<NotchRootView>(model, ViewContext{queue, queue, measurer});
        root->resize(static_cast<int>(kPanelWidth), static_cast<int>(height) + 1);
        // Shown, so sizes reach the views and what changed is painted.
        root->show();
        settle();
    }

    // The main-queue turn, and whatever Qt posted meanwhile (the repaint
    // included).
    void settle()
    {
        queue.runUntilIdle();
        QCoreApplication::processEvents();
    }

    // The turn in which the views take the write up and lay themselves out,
    // timed; with `painting` the repaint that follows is timed too.
    void settle(benchmark::State& state, bool painting)
    {
        queue.runUntilIdle();
        if (!painting) {
            state.PauseTiming();
        }
        QCoreApplication::processEvents();
        if (!painting) {
            state.ResumeTiming();
        }
    }

    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
    QtTextMeasurer measurer;
    NotchModel model;
    std::unique_ptr<NotchRootView> root;
};

// A write the list shows: one task renamed (back and forth).
void listLayoutPass(benchmark::State& state)
{
    ExpandedOverlay overlay(static_cast<int>(state.range(0)));
    DayState day = overlay.model.state.peek();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        day.tasks[1].title = flip ? QStringLiteral("renamed task") : QStringLiteral("task number 2 with a few words");
        overlay.model.state.set(day);
        overlay.settle(state, state.range(1) != 0);
    }
}
// Second argument 1: the repaint is timed too.
BENCHMARK(listLayoutPass)->ArgsProduct({{50, 500}, {0, 1}})->Unit(benchmark::kMicrosecond);

// A write the list does not show: the face changes.
void writeTheListDoesNotShow(benchmark::State& state)
{
    ExpandedOverlay overlay(static_cast<int>(state.range(0)));
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        overlay.model.faceState.set(flip ? FaceState::focused : FaceState::sleepy);
        overlay.settle(state, state.range(1) != 0);
    }
}
BENCHMARK(writeTheListDoesNotShow)->ArgsProduct({{50, 500}, {0, 1}})->Unit(benchmark::kMicrosecond);

// One frame of the panel growing while a task is added: the list is one
// point shorter or taller than before.
void growingPanelFrame(benchmark::State& state)
{
    ExpandedOverlay overlay(static_cast<int>(state.range(0)));
    const PanelRect full = overlay.model.expandedRect.peek();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        overlay.model.expandedRect.set(PanelRect(full.x, full.y, full.width, full.height - (flip ? 1 : 0)));
        overlay.settle(state, state.range(1) != 0);
    }
}
BENCHMARK(growingPanelFrame)->ArgsProduct({{50, 500}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Laying out one row whose title is a pasted megabyte.
void megabyteTitleRowLayout(benchmark::State& state)
{
    const QtTextMeasurer measurer;
    QString title;
    while (title.size() < kMegabyte) {
        title += QStringLiteral("lorem ipsum dolor sit amet ");
    }
    TaskRowView::Fields fields;
    fields.task = TaskItem{.id = 1, .day = kDay, .title = title};
    for (auto _ : state) {
        benchmark::DoNotOptimize(TaskRowView::fittingSize(fields, kPanelWidth - 12, measurer));
    }
}
BENCHMARK(megabyteTitleRowLayout)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
