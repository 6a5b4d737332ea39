// What the drop targets cost the main thread while the character is dragged:
// the start of a drag (the spots, their cut and the spots' pictures drawn
// over the veil the window system fills) and one frame of the lit spot
// changing, on the offscreen platform, without a compositor (the window cut
// to the spots). Time is virtual, so nothing here waits.
#include "GuiBenchMain.h"

#include "app/Overlay/Panels/DragSpotsOverlay.h"
#include "core/GhostPlacement.h"
#include "core/GhostSpot.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Panels/FakeWindowSystem.h"
#include "platform/Panels/Panel.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"

#include <QCoreApplication>

#include <memory>

namespace {

using namespace brindo;

Screen desktop()
{
    return FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25);
}

// The eight spots of a 1920 × 1080 desktop, as a drag offers them.
std::vector<GhostPlacement::SpotFrame> desktopSpots()
{
    const Rect area = desktop().visibleFrame;
    std::vector<GhostPlacement::SpotFrame> spots;
    spots.emplace_back(GhostSpot::notch, Rect(869, 1055, 182, 25));
    for (GhostSpot spot : allGhostSpots) {
        if (spot != GhostSpot::notch) {
            spots.emplace_back(spot, pillFrame(spot, Size{182, 25}, area, 8));
        }
    }
    return spots;
}

struct Targets {
    Targets()
    {
        windowSystem->compositing = false;
        overlay.prepare(desktop());
        QCoreApplication::processEvents();
    }

    void settle()
    {
        queue.runUntilIdle();
        QCoreApplication::processEvents();
    }

    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
    FakeScreens screens{{desktop()}};
    std::shared_ptr<FakeWindowSystem> windowSystem = std::make_shared<FakeWindowSystem>();
    DragSpotsOverlay overlay{screens, windowSystem};
};

// A drag starts: the spots and their cut, and the window's first picture once
// its fade-in has made it show; then the drop takes it away again (untimed).
// "pictures": the spots' pictures a start draws, each a pass of the painter
// (with the toolkit's threads, for a spot of many rows).
void dragStart(benchmark::State& state)
{
    Targets targets;
    const std::vector<GhostPlacement::SpotFrame> spots = desktopSpots();
    double pictures = 0;
    for (auto _ : state) {
        targets.overlay.show(desktop(), spots);
        targets.queue.advance(DragSpotsOverlay::kFadeDuration);
        targets.settle();
        state.PauseTiming();
        pictures += static_cast<double>(targets.windowSystem->drawn.size());
        targets.overlay.hide();
        targets.queue.advance(1);
        targets.settle();
        targets.windowSystem->drawn.clear();
        state.ResumeTiming();
    }
    state.counters["pictures"] = benchmark::Counter(pictures, benchmark::Counter::kAvgIterations);
}
BENCHMARK(dragStart)->Unit(benchmark::kMillisecond);

// One frame of the lit spot's cross-fade, painted.
void litSpotFrame(benchmark::State& state)
{
    Targets targets;
    targets.overlay.show(desktop(), desktopSpots());
    targets.queue.advance(1);
    targets.settle();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        targets.overlay.highlight(flip ? GhostSpot::topLeft : GhostSpot::bottomRight);
        targets.queue.advance(DragSpotsOverlay::kHighlightDuration / 4);
        targets.settle();
        // The fake keeps every picture drawn: let them go now and then.
        if (targets.windowSystem->drawn.size() > 64) {
            targets.windowSystem->drawn.clear();
        }
    }
}
BENCHMARK(litSpotFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
