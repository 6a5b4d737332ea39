// How often the timer ring repaints while a 30-minute timer drains at 20 px.
// Time is virtual: the figure that matters is the repaints_per_minute counter.
#include "GuiBenchMain.h"

#include "app/Overlay/Views/TimerRingView.h"
#include "platform/Scheduling/ManualMainQueue.h"

namespace {

using namespace brindo;

constexpr double kTimerSeconds = 30 * 60;
constexpr int kRingSide = 20;
constexpr double kRingLine = 1.5;

// Counts the repaints the ring schedules, passing everything on.
class CountingQueue final : public MainQueue {
public:
    explicit CountingQueue(ManualMainQueue& inner) : inner_(inner) {}
    void async(std::function<void()> body) override { inner_.async(std::move(body)); }
    WorkItemHandle after(double seconds, std::function<void()> body) override
    {
        ++scheduled;
        return inner_.after(seconds, std::move(body));
    }
    std::unique_ptr<RepeatingTimer> every(double interval, double tolerance, std::function<void()> body) override
    {
        return inner_.every(interval, tolerance, std::move(body));
    }
    int scheduled = 0;

private:
    ManualMainQueue& inner_;
};

// Drains a fresh timer for `seconds` of virtual time; returns the repaints.
int repaintsWhileDraining(double seconds)
{
    ManualMainQueue clock;
    CountingQueue queue(clock);
    TimerRingView ring(clock, queue, kRingLine);
    ring.resize(kRingSide, kRingSide);
    ring.show();
    ring.setState({kTimerSeconds, clock.now().addSecs(static_cast<qint64>(kTimerSeconds)), 0});
    const int first = queue.scheduled;
    clock.advance(seconds);
    return queue.scheduled - first;
}

void ringRepaintsInTheFirstMinute(benchmark::State& state)
{
    int repaints = 0;
    for (auto _ : state) {
        repaints = repaintsWhileDraining(60);
    }
    state.counters["repaints_per_minute"] = repaints;
}
BENCHMARK(ringRepaintsInTheFirstMinute)->Unit(benchmark::kMillisecond);

void ringRepaintsOverTheWholeDrain(benchmark::State& state)
{
    int repaints = 0;
    for (auto _ : state) {
        repaints = repaintsWhileDraining(kTimerSeconds + 60);
    }
    state.counters["repaints"] = repaints;
    state.counters["repaints_per_minute"] = repaints / (kTimerSeconds / 60);
}
BENCHMARK(ringRepaintsOverTheWholeDrain)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
