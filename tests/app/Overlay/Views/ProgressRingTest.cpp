/*
 * Checks ProgressRing, a ring showing the share of tasks done. Share, all-done and the
 * accessibility label are tested as pure functions. Presented values are tested as animations run
 * on a ManualMainQueue, and drawn colours by sampling rendered images along the stroke. Reaching
 * all done eases on the ring's own timing, while other changes follow whatever animation the
 * caller wraps around setFields. The last test saves a sheet of five days in each colorway.
 */
#include "app/Overlay/Views/ProgressRing.h"

#include "app/Overlay/Model/Colorway.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "support/QtPrinters.h"
#include "support/Snapshot.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace brindo;

namespace {

class ProgressRingTest : public ::testing::Test {
protected:
    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
};

// The colour on the stroke's centre line, `degrees` clockwise from the top,
// of a ring drawn `scale` times larger.
QColor onCircle(const QImage& image, double degrees, double scale)
{
    // The stroke runs along the 28-point circle, centred in the widget.
    const double radius = ProgressRing::kSide / 2 * scale;
    // At 90 degrees sin is 1 and cos is 0, so the sample lies one radius right of centre on the
    // middle row.
    const double angle = degrees * std::numbers::pi / 180;
    // The width's centre serves both axes, so the image is taken to be square.
    const double centre = image.width() / 2.0;
    return image.pixelColor(static_cast<int>(centre + radius * std::sin(angle)),
        static_cast<int>(centre - radius * std::cos(angle)));
}

bool sameRgb(const QColor& a, const QColor& b, int tolerance = 6)
{
    // Channels may differ by up to 6 for anti-aliasing; alpha is not compared.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(ProgressRingShare, isTheShareDoneAndAllDoneNeedsTasks)
{
    struct Case {
        qint64 done, total;
        double share;
        bool allDone;
    };
    // Share is done / total and 0 when total is 0; all done needs at least one task with every one
    // done.
    const Case cases[] = {
        {0, 0, 0.0, false},
        {0, 3, 0.0, false},
        {2, 4, 0.5, false},
        {3, 4, 0.75, false},
        {4, 4, 1.0, true},
        {1, 1, 1.0, true},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ProgressRing::share(c.done, c.total), c.share) << c.done << "/" << c.total;
        EXPECT_EQ(ProgressRing::isAllDone(c.done, c.total), c.allDone) << c.done << "/" << c.total;
    }
    EXPECT_EQ(ProgressRing::accessibilityLabel(2, 4), "2 of 4 done");
}

TEST_F(ProgressRingTest, reachingAllDoneEasesOverItsOwnDurationWhateverTheCaller)
{
    ProgressRing ring;
    ring.show();
    ring.setFields({3, 4});
    // Advancing a full second lets 0.75 settle before the flip.
    queue.advance(1);
    EXPECT_DOUBLE_EQ(ring.presentedShare(), 0.75);
    // No animation around the change, yet the flip to all done animates.
    ring.setFields({4, 4});
    // At 0.15 seconds share and done mix are both part way; by 0.35 seconds both are exactly 1.
    queue.advance(0.15);
    EXPECT_GT(ring.presentedShare(), 0.75);
    EXPECT_LT(ring.presentedShare(), 1.0);
    EXPECT_GT(ring.presentedDoneMix(), 0.0);
    EXPECT_LT(ring.presentedDoneMix(), 1.0);
    queue.advance(0.2);
    EXPECT_DOUBLE_EQ(ring.presentedShare(), 1.0);
    EXPECT_DOUBLE_EQ(ring.presentedDoneMix(), 1.0);
}

TEST_F(ProgressRingTest, otherChangesFollowTheCallersAnimation)
{
    ProgressRing ring;
    ring.show();
    ring.setFields({1, 4});
    ring.setFields({2, 4});
    // Outside an animation the share jumps straight to 0.5.
    EXPECT_DOUBLE_EQ(ring.presentedShare(), 0.5);
    withAnimation(Animation::linear(1.0), [&] { ring.setFields({3, 4}); });
    queue.advance(0.5);
    // Halfway through a 1-second linear move from 0.5 to 0.75 gives about 0.625; 3 of 4 is not all
    // done, so the done mix stays 0.
    EXPECT_NEAR(ring.presentedShare(), 0.625, 0.02);
    EXPECT_DOUBLE_EQ(ring.presentedDoneMix(), 0.0);
}

TEST_F(ProgressRingTest, aRingNotYetOnScreenShowsItsValuesAtOnce)
{
    ProgressRing ring;
    // A ring not yet shown skips even the 1-second animation.
    withAnimation(Animation::linear(1.0), [&] { ring.setFields({4, 4}); });
    EXPECT_DOUBLE_EQ(ring.presentedShare(), 1.0);
    EXPECT_DOUBLE_EQ(ring.presentedDoneMix(), 1.0);
}

TEST_F(ProgressRingTest, halfDoneCoversTheRightHalfInInk)
{
    constexpr double kScale = 4;
    QWidget host;
    const Palette mint = palette(Colorway::mint, false);
    PaletteEnvironment::setPalette(&host, mint);
    auto* ring = new ProgressRing(&host);
    ring->resize(ring->sizeHint());
    ring->setFields({2, 4});
    const QImage image = test::render(*ring, kScale);
    // At 2 of 4 the ink arc covers the right half clockwise from the top: samples at 20, 90 and
    // 160 degrees are ink and near opaque.
    for (const double degrees : {20.0, 90.0, 160.0}) {
        const QColor arc = onCircle(image, degrees, kScale);
        EXPECT_TRUE(sameRgb(arc, mint.ink)) << degrees;
        EXPECT_GT(arc.alpha(), 240) << degrees;
    }
    // Samples on the left half show only the faint track, about 0.15 alpha.
    for (const double degrees : {200.0, 270.0, 340.0}) {
        EXPECT_NEAR(onCircle(image, degrees, kScale).alphaF(), 0.15, 0.03) << degrees;
    }
}

TEST_F(ProgressRingTest, anEmptyDayShowsOnlyTheTrackAndAFullDayTheDoneColour)
{
    constexpr double kScale = 4;
    ProgressRing ring;
    ring.resize(ring.sizeHint());
    ring.setFields({0, 0});
    QImage image = test::render(ring, kScale);
    for (const double degrees : {0.0, 90.0, 180.0, 270.0}) {
        EXPECT_NEAR(onCircle(image, degrees, kScale).alphaF(), 0.15, 0.03) << degrees;
    }
    ring.setFields({4, 4});
    // Lets the all-done easing finish before rendering.
    queue.advance(1);
    image = test::render(ring, kScale);
    for (const double degrees : {10.0, 135.0, 225.0, 350.0}) {
        // With no palette set on a host, the ring's done colour matches the black palette's.
        EXPECT_TRUE(sameRgb(onCircle(image, degrees, kScale), Palette::black().done)) << degrees;
    }
}

TEST_F(ProgressRingTest, ringSheetSnapshot)
{
    const std::pair<qint64, qint64> days[] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 4}};
    constexpr int kScale = 3;
    constexpr int kCell = 40;
    // Five 40-point cells per line, six lines, one per colorway.
    QImage sheet(kCell * kScale * 5, kCell * kScale * 6, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(kScale);
    QPainter painter(&sheet);
    int line = 0;
    for (const Colorway colorway : kAllColorways) {
        // Only black is drawn with its in-notch palette.
        const Palette p = palette(colorway, colorway == Colorway::black);
        painter.fillRect(QRect(0, line * kCell, kCell * 5, kCell), p.fill);
        for (int i = 0; i < 5; ++i) {
            QWidget host;
            PaletteEnvironment::setPalette(&host, p);
            auto* ring = new ProgressRing(&host);
            ring->resize(ring->sizeHint());
            ring->setFields({days[i].first, days[i].second});
            // Lets any easing finish, so each cell shows its settled ring.
            queue.advance(1);
            // Each ring sits 6 points in from its cell's corner.
            painter.drawImage(QPoint(i * kCell + 6, line * kCell + 6), test::render(*ring, kScale));
        }
        ++line;
    }
    painter.end();
    test::saveSnapshot(sheet, QStringLiteral("progress-rings"));
    SUCCEED();
}
