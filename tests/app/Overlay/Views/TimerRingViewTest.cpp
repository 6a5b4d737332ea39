/*
 * Tests TimerRingView, which draws an arc for the share of a timer's length still left, clockwise
 * from the top, over a faint full track. Time is a ManualMainQueue. The helpers make a shown ring
 * of a given side and stroke width, and a running state whose end lies a given number of seconds
 * after the queue's now. The tests read colours on the stroke's centre line, check how often a
 * draining ring schedules repaints, and check when it schedules none: at the end, for still or
 * lengthless timers, while hidden, after destruction and under reduced motion.
 */
#include "app/Overlay/Views/TimerRingView.h"

#include "app/Overlay/Model/Colorway.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "support/Snapshot.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace brindo;

namespace {

constexpr double kRingSide = 20;
constexpr double kRingLine = 1.5;

class TimerRingViewTest : public ::testing::Test {
protected:
    // The ReduceMotion override is global, so it is cleared after every test.
    void TearDown() override { ReduceMotion::setOverride(std::nullopt); }

    std::unique_ptr<TimerRingView> shownRing(double side = kRingSide, double line = kRingLine)
    {
        auto ring = std::make_unique<TimerRingView>(queue, queue, line);
        ring->resize(static_cast<int>(side), static_cast<int>(side));
        ring->show();
        return ring;
    }

    TimerRingState running(double total, double left) const
    {
        // The end is now plus `left` seconds, rounded to whole milliseconds for addMSecs; a
        // negative `left` puts the end in the past. The third value stays 0.
        return {total, queue.now().addMSecs(static_cast<qint64>(std::llround(left * 1000))), 0};
    }

    ManualMainQueue queue;
};

// The colour painted on the stroke's centre line, `degrees` clockwise from the top.
QColor colourOnCircle(const QImage& image, double side, double line, double degrees)
{
    const double radius = (side - line) / 2;
    const double angle = degrees * std::numbers::pi / 180;
    // Sine for x and minus cosine for y put 0° at the top and turn clockwise in image coordinates;
    // at 45° on the 100-side ring this reads pixel (82, 17).
    const int x = static_cast<int>(std::floor(side / 2 + radius * std::sin(angle)));
    const int y = static_cast<int>(std::floor(side / 2 - radius * std::cos(angle)));
    return image.pixelColor(x, y);
}

} // namespace

TEST_F(TimerRingViewTest, arcCoversTheTimeLeftFromTheTopClockwiseOverAFaintTrack)
{
    constexpr double kSide = 100;
    constexpr double kLine = 8;
    QWidget host;
    host.resize(static_cast<int>(kSide), static_cast<int>(kSide));
    const Palette mint = palette(Colorway::mint, false);
    PaletteEnvironment::setPalette(&host, mint);
    // As a child of host, the ring picks up the palette set on the host.
    auto* ring = new TimerRingView(queue, queue, kLine, &host);
    ring->resize(host.size());
    // 450 s left of 1800 is a quarter, so the arc should span 0° to 90°.
    ring->setState(running(1800, 450));

    const QImage image = test::render(*ring);
    test::saveSnapshot(image, QStringLiteral("timer-ring-quarter-large"));
    const QColor arc = colourOnCircle(image, kSide, kLine, 45);
    const QColor track = colourOnCircle(image, kSide, kLine, 225);
    // The arc lies over the track: 0.7 over 0.18.
    EXPECT_NEAR(arc.alphaF(), 0.7 + 0.18 * 0.3, 0.03);
    EXPECT_NEAR(track.alphaF(), 0.18, 0.03);
    for (const QColor& painted : {arc, track}) {
        EXPECT_NEAR(painted.red(), mint.ink.red(), 4);
        EXPECT_NEAR(painted.green(), mint.ink.green(), 4);
        EXPECT_NEAR(painted.blue(), mint.ink.blue(), 4);
    }
    // Just before the top on the left the arc has not reached.
    EXPECT_NEAR(colourOnCircle(image, kSide, kLine, 300).alphaF(), 0.18, 0.03);
    EXPECT_NEAR(colourOnCircle(image, kSide, kLine, 80).alphaF(), arc.alphaF(), 0.03);
    // The centre lies off the stroke and stays clear.
    EXPECT_EQ(image.pixelColor(50, 50).alpha(), 0);
}

TEST_F(TimerRingViewTest, aTimerWithoutLengthShowsOnlyTheTrack)
{
    constexpr double kSide = 60;
    constexpr double kLine = 6;
    auto ring = shownRing(kSide, kLine);
    // A length of 0 gives no share to draw, so only the track shows and nothing drains.
    ring->setState({0, queue.now().addSecs(600), 0});
    const QImage image = test::render(*ring);
    for (const double degrees : {10.0, 90.0, 180.0, 350.0}) {
        EXPECT_NEAR(colourOnCircle(image, kSide, kLine, degrees).alphaF(), 0.18, 0.03) << degrees;
    }
    EXPECT_FALSE(ring->isDraining());
}

TEST_F(TimerRingViewTest, drainsFromTheClockWithARepaintPerHalfDevicePixel)
{
    auto ring = shownRing();
    ring->setState(running(1800, 1800));
    EXPECT_DOUBLE_EQ(ring->displayedFraction(), 1.0);
    ASSERT_TRUE(ring->isDraining());
    const double radius = (kRingSide - kRingLine) / 2;
    // One repaint per half pixel of arc: the centre-line circumference is 2π × 9.25 ≈ 58.1, so
    // half a pixel takes 1800 × 0.5 / 58.1 ≈ 15.5 s, and a device pixel ratio of 2 halves that.
    const double step = 0.5 * 1800 / (2 * std::numbers::pi * radius);
    EXPECT_NEAR(queue.secondsUntilNextTimed(), step, 1e-9);
    EXPECT_DOUBLE_EQ(TimerRingView::repaintInterval(1800, radius, 1), step);
    EXPECT_DOUBLE_EQ(TimerRingView::repaintInterval(1800, radius, 2), step / 2);

    // Halfway through the 1800 s, the ring shows half.
    queue.advance(900);
    EXPECT_NEAR(ring->displayedFraction(), 0.5, 1e-6);
    EXPECT_TRUE(ring->isDraining());
}

TEST_F(TimerRingViewTest, stopsSchedulingOnceTheArcIsEmpty)
{
    auto ring = shownRing();
    ring->setState(running(60, 30));
    // 29.9 of the 30 s left have passed; 0.11 s more crosses the end.
    queue.advance(29.9);
    EXPECT_TRUE(ring->isDraining());
    // The last repaint lands on the end (to the clock's millisecond).
    queue.advance(0.11);
    EXPECT_DOUBLE_EQ(ring->displayedFraction(), 0);
    EXPECT_FALSE(ring->isDraining());
    EXPECT_EQ(queue.pendingTimedCount(), 0);
}

TEST_F(TimerRingViewTest, stillTimersScheduleNothing)
{
    auto ring = shownRing();
    // Two states with no end time, and one whose end passed 5 s ago; none of them may leave a
    // timer pending.
    for (const TimerRingState& state : {TimerRingState{1800, std::nullopt, 900}, TimerRingState{1800, std::nullopt, -30},
             running(1800, -5)}) {
        ring->setState(state);
        EXPECT_FALSE(ring->isDraining());
        EXPECT_EQ(queue.pendingTimedCount(), 0);
    }
    // The last state set is already past its end, so the ring shows empty.
    EXPECT_DOUBLE_EQ(ring->displayedFraction(), 0);
}

TEST_F(TimerRingViewTest, theSameStateAgainLeavesTheDrainAlone)
{
    auto ring = shownRing();
    const TimerRingState state = running(1800, 1800);
    ring->setState(state);
    queue.advance(5);
    // Setting an equal state must keep the pending timer as it is, neither adding nor moving one.
    const double due = queue.secondsUntilNextTimed();
    ring->setState(state);
    EXPECT_DOUBLE_EQ(queue.secondsUntilNextTimed(), due);
    EXPECT_EQ(queue.pendingTimedCount(), 1);
}

TEST_F(TimerRingViewTest, aFullArcWaitsUntilTheTimeLeftDropsBelowTheLength)
{
    auto ring = shownRing();
    ring->setState(running(600, 900));
    EXPECT_DOUBLE_EQ(ring->displayedFraction(), 1.0);
    // With 900 s left of a 600 s length the arc stays full, and the first repaint is due once 300
    // s have passed and the time left falls to the length.
    EXPECT_NEAR(queue.secondsUntilNextTimed(), 300, 1e-9);
    queue.advance(450);
    // After 450 s, 450 left of 600 gives 0.75.
    EXPECT_NEAR(ring->displayedFraction(), 0.75, 1e-6);
}

TEST_F(TimerRingViewTest, reduceMotionHoldsTheArcStillAndEachUpdateResetsIt)
{
    ReduceMotion::setOverride(true);
    auto ring = shownRing();
    const TimerRingState state = running(1000, 1000);
    // With reduced motion on, the ring reads the clock only when a state is set and schedules
    // nothing.
    ring->setState(state);
    EXPECT_FALSE(ring->isDraining());
    queue.advance(250);
    EXPECT_DOUBLE_EQ(ring->displayedFraction(), 1.0);
    // Even the same state set again is read afresh: 750 of 1000 left gives 0.75.
    ring->setState(state);
    EXPECT_DOUBLE_EQ(ring->displayedFraction(), 0.75);
    EXPECT_EQ(queue.pendingTimedCount(), 0);

    // Once motion is back, the same state drains again.
    ReduceMotion::setOverride(false);
    // With the override off the same state drains again; 250 s later, 500 of 1000 left gives 0.5.
    ring->setState(state);
    EXPECT_TRUE(ring->isDraining());
    queue.advance(250);
    EXPECT_NEAR(ring->displayedFraction(), 0.5, 1e-6);
}

TEST_F(TimerRingViewTest, reduceMotionTurnedOnMidDrainStopsAtTheNextRepaint)
{
    auto ring = shownRing();
    ring->setState(running(1800, 1800));
    queue.advance(100);
    ReduceMotion::setOverride(true);
    // A repaint falls within these 60 s, since they come about 15.5 s apart, and that repaint sees
    // reduced motion and schedules no more.
    queue.advance(60);
    EXPECT_FALSE(ring->isDraining());
    const double still = ring->displayedFraction();
    queue.advance(600);
    EXPECT_DOUBLE_EQ(ring->displayedFraction(), still);
    EXPECT_LT(still, 1.0);
}

TEST_F(TimerRingViewTest, aHiddenRingDoesNotTick)
{
    // Never shown, the ring must schedule nothing until show.
    TimerRingView ring(queue, queue, kRingLine);
    ring.resize(20, 20);
    ring.setState(running(1800, 1800));
    EXPECT_FALSE(ring.isDraining());
    ring.show();
    EXPECT_TRUE(ring.isDraining());
    ring.hide();
    EXPECT_FALSE(ring.isDraining());
    EXPECT_EQ(queue.pendingTimedCount(), 0);
    // Painting reads the clock, so a ring shown again is current at once.
    queue.advance(900);
    EXPECT_NEAR(ring.displayedFraction(), 0.5, 1e-6);
}

TEST_F(TimerRingViewTest, aDestroyedRingLeavesNothingBehind)
{
    auto ring = shownRing();
    ring->setState(running(1800, 1800));
    ring.reset();
    EXPECT_EQ(queue.pendingTimedCount(), 0);
    // Advancing the clock afterwards would run any callback the ring left behind.
    queue.advance(60);
}

// Rings at their real size over each away palette's fill, at four times the
// pixels, to look at.
TEST_F(TimerRingViewTest, ringSheetSnapshot)
{
    // Five arc shares per row and one row per palette; each 28-point cell holds the 20-point ring
    // inset by 4.
    const std::vector<double> fractions = {1.0, 0.75, 0.4, 0.1, 0.0};
    constexpr int kScale = 4;
    constexpr int kCell = 28;
    // At four times scale the sheet is 5 × 28 × 4 = 560 wide and 3 × 28 × 4 = 336 high.
    QImage sheet(kCell * kScale * static_cast<int>(fractions.size()), kCell * kScale * 3, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    int row = 0;
    for (const Palette& p : {palette(Colorway::black, true), palette(Colorway::lavender, true),
             palette(Colorway::babyPink, false)}) {
        for (size_t i = 0; i < fractions.size(); ++i) {
            QWidget host;
            host.resize(kCell, kCell);
            PaletteEnvironment::setPalette(&host, p);
            auto* ring = new TimerRingView(queue, queue, kRingLine, &host);
            ring->setGeometry(4, 4, static_cast<int>(kRingSide), static_cast<int>(kRingSide));
            // No end time, with the third value set to each fraction of the 600 s length.
            ring->setState({600, std::nullopt, 600 * fractions[i]});
            const QPoint at(static_cast<int>(i) * kCell * kScale, row * kCell * kScale);
            painter.fillRect(QRect(at, QSize(kCell, kCell) * kScale), p.fill);
            // The ring is rendered at scale 4 and drawn into a destination four times its 20-point
            // side, at the scaled inset of its cell.
            painter.drawImage(QRectF(at + QPoint(4, 4) * kScale, QSizeF(kRingSide, kRingSide) * kScale),
                test::render(*ring, kScale));
        }
        ++row;
    }
    painter.end();
    test::saveSnapshot(sheet, QStringLiteral("timer-rings"));
    // The test only writes the image, so it passes by design.
    SUCCEED();
}
