// What a tour film costs: one camera frame painted, and the work a whole pass
// puts on the main queue. Time is virtual for the pass; the counters matter.
#include "GuiBenchMain.h"

#include "app/Tour/TourDemo.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Text/QtTextMeasurer.h"

#include <QImage>
#include <QPainter>

namespace {

using namespace brindo;

// Counts what is put on the queue, passing everything on.
class CountingQueue final : public MainQueue {
public:
    // Tallies each kind of scheduling call before forwarding it unchanged, so the film runs as it
    // would on the plain manual queue.
    explicit CountingQueue(ManualMainQueue& inner) : inner_(inner) {}
    void async(std::function<void()> body) override
    {
        ++turns;
        inner_.async(std::move(body));
    }
    WorkItemHandle after(double seconds, std::function<void()> body) override
    {
        ++delayed;
        return inner_.after(seconds, std::move(body));
    }
    std::unique_ptr<RepeatingTimer> every(double interval, double tolerance, std::function<void()> body) override
    {
        ++repeating;
        return inner_.every(interval, tolerance, std::move(body));
    }
    int turns = 0;
    int delayed = 0;
    int repeating = 0;

private:
    ManualMainQueue& inner_;
};

struct Stage {
    // Motion is forced on while the stage lives and the override is cleared when it is destroyed,
    // so the host's reduced-motion setting does not change the film.
    Stage() { ReduceMotion::setOverride(false); }
    ~Stage() { ReduceMotion::setOverride(std::nullopt); }
    ManualMainQueue clock;
    CountingQueue queue{clock};
    // The driver is handed the counting queue, so the work it schedules shows up in the counters.
    AnimationDriver driver{clock, queue};
    QtTextMeasurer measurer;
    FakeScreens screens{{FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 32)}};
};

void filmFramePaint(benchmark::State& state)
{
    Stage stage;
    TourDemo demo(TourDemo::Kind::seeYourDay, Colorway::black, GhostPlacement(), QStringLiteral("Ctrl+T"),
        ViewContext{stage.clock, stage.queue, stage.measurer}, &stage.screens);
    demo.show();
    stage.clock.advance(3); // the list is open
    // Twice the scene's size at a device-pixel ratio of 2, so each frame is painted at
    // high-density pixels.
    QImage target(demo.size() * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    for (auto _ : state) {
        // A new painter every iteration, so its setup and teardown are timed along with the
        // render.
        QPainter painter(&target);
        demo.render(&painter);
    }
}
BENCHMARK(filmFramePaint)->Unit(benchmark::kMicrosecond);

void filmPassWork(benchmark::State& state)
{
    // DenseRange(0, 3) runs the four kinds by their underlying values 0 to 3.
    const auto kind = static_cast<TourDemo::Kind>(state.range(0));
    int delayed = 0;
    int repeating = 0;
    for (auto _ : state) {
        // A fresh stage each iteration, so the counts start at zero and those of the last
        // iteration are reported.
        Stage stage;
        TourDemo demo(kind, Colorway::black, GhostPlacement(), QStringLiteral("Ctrl+T"),
            ViewContext{stage.clock, stage.queue, stage.measurer}, &stage.screens);
        demo.show();
        // Steps virtual time one frame interval at a time until passCount reaches 2.
        while (demo.passCount() < 2) {
            stage.clock.advance(AnimationDriver::kFrameInterval);
        }
        delayed = stage.queue.delayed;
        repeating = stage.queue.repeating;
    }
    // The counts cover everything from the demo's construction up to that point, setup included.
    state.counters["delayed_steps_per_pass"] = delayed;
    state.counters["timers_started_per_pass"] = repeating;
}
BENCHMARK(filmPassWork)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
