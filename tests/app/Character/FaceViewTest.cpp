/*
 * Tests FaceView in three ways. Static helpers give sizes, heights, opacities and labels as plain
 * numbers. Static paint draws into an offscreen image that is checked by sampling alpha at
 * fractions of the face's square. A shown widget runs blink and brow-hop timers on a
 * ManualMainQueue whose clock each test advances by hand. The fixture's injected random source
 * records every (low, high) range it is asked for and returns low, so each wait takes its shortest
 * length and every timing below can be traced to the second. The last test saves a sheet of all
 * expressions for eye checks.
 */
#include "app/Character/FaceView.h"

#include "app/Overlay/Model/Colorway.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Text/FakeTextMeasurer.h"
#include "support/Snapshot.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace brindo;

namespace {

// A double so that the fraction arithmetic in alphaAt stays in floating point until the final
// truncation.
constexpr double kLarge = 100;
// The large face is drawn with this much room around its square, so the
// sleepy letters that reach past it show.
constexpr int kMargin = 20;

class FaceViewTest : public ::testing::Test {
protected:
    // The override is set through a static call, so it outlives a test that sets it unless it is
    // cleared here.
    void TearDown() override { ReduceMotion::setOverride(std::nullopt); }

    // A shown face whose waits are always the shortest.
    std::unique_ptr<FaceView> shownFace(FaceState state, std::optional<QDateTime> hopUntil = std::nullopt)
    {
        auto face = std::make_unique<FaceView>(context);
        // Returning low makes, for example, the focused range (4, 7) blink at exactly 4.0 s. Tests
        // count waitsAsked to see whether a fresh wait was scheduled.
        face->setRandomSource([this](double low, double high) {
            waitsAsked.emplace_back(low, high);
            return low;
        });
        // The fields are set before show(), and the tests below expect timers only for shown
        // faces, so show() is the step that starts a loop.
        face->setFields({state, FaceView::kDefaultSize, hopUntil});
        face->resize(24, 24);
        face->show();
        return face;
    }

    // The members are declared in this order because C++ initialises them in declaration order,
    // and driver and context take the queue, and context the measurer, by name as they are built.
    // One queue acts as both arguments, so a single advance() moves animations and timers
    // together.
    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
    FakeTextMeasurer measurer;
    ViewContext context{queue, queue, measurer};
    std::vector<std::pair<double, double>> waitsAsked;
};

// The image is 100 + 2 × 20 = 140 px square, transparent, with the face in (20, 20, 100, 100). Any
// alpha read back is therefore ink alone.
QImage renderLarge(FaceState state, const QColor& ink = Qt::white)
{
    const int side = static_cast<int>(kLarge) + 2 * kMargin;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    FaceView::paint(painter, QRectF(kMargin, kMargin, kLarge, kLarge), state, ink);
    return image;
}

// Alpha at a point of the large face's square, in its own fractions.
int alphaAt(const QImage& image, double x, double y)
{
    // Fractions map into the 140 px image and are truncated toward zero. For example, (0.26, 0.48)
    // lands near pixel (46, 68).
    return image.pixelColor(static_cast<int>(kMargin + x * kLarge), static_cast<int>(kMargin + y * kLarge)).alpha();
}

int inkIn(const QImage& image, const QRect& area)
{
    int count = 0;
    // The loop bounds clamp the rect to the image, so an area reaching past an edge counts only
    // the pixels inside it.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            // Pixels at alpha 40 or below are not counted.
            count += image.pixelColor(x, y).alpha() > 40 ? 1 : 0;
        }
    }
    return count;
}

// Scans every pixel. The sleepy test uses this to show that nothing it draws exceeds its faded
// opacity.
int maximumAlpha(const QImage& image)
{
    int most = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            most = std::max(most, image.pixelColor(x, y).alpha());
        }
    }
    return most;
}

} // namespace

// At 100 the line is 8, yet at 12 it is 1.0 rather than 0.08 × 12 = 0.96. The dot scales with
// size: 3.12 is 0.26 × 12 for focused and 3.9 is 0.325 × 12 for overtime. Done and sleepy faces
// have no dots.
TEST(FaceViewGeometry, smallFacesKeepOnePointLinesAndScaleTheirDots)
{
    EXPECT_DOUBLE_EQ(FaceView::lineWidth(12), 1.0);
    EXPECT_DOUBLE_EQ(FaceView::lineWidth(100), 8.0);
    EXPECT_NEAR(FaceView::eyeDotDiameter(FaceState::focused, 12), 3.12, 1e-9);
    EXPECT_NEAR(FaceView::eyeDotDiameter(FaceState::overtime, 12), 3.9, 1e-9);
    EXPECT_EQ(FaceView::eyeDotDiameter(FaceState::done, 12), 0);
    EXPECT_EQ(FaceView::eyeDotDiameter(FaceState::sleepy, 12), 0);
}

TEST(FaceViewGeometry, browsSitHigherTheMoreSurprisedTheFace)
{
    // At size 50 the brows sit at 9, 6, 13 and 5 for focused, done, sleepy and overtime. The label
    // is streamed into a failure so it names the case.
    const std::pair<FaceState, double> cases[] = {
        {FaceState::focused, 0.18}, {FaceState::done, 0.12}, {FaceState::sleepy, 0.26}, {FaceState::overtime, 0.10}};
    for (const auto& [state, fraction] : cases) {
        EXPECT_NEAR(FaceView::browY(state, 50), fraction * 50, 1e-9) << FaceView::accessibilityLabel(state).toStdString();
    }
}

TEST(FaceViewGeometry, onlyTheSleepyFaceIsFadedAndEachStateHasItsLabel)
{
    EXPECT_DOUBLE_EQ(FaceView::opacity(FaceState::sleepy), 0.55);
    for (const FaceState state : {FaceState::focused, FaceState::done, FaceState::overtime}) {
        EXPECT_DOUBLE_EQ(FaceView::opacity(state), 1.0);
    }
    EXPECT_EQ(FaceView::accessibilityLabel(FaceState::focused), "brindo, focused");
    EXPECT_EQ(FaceView::accessibilityLabel(FaceState::done), "brindo, happy");
    EXPECT_EQ(FaceView::accessibilityLabel(FaceState::sleepy), "brindo, sleepy");
    EXPECT_EQ(FaceView::accessibilityLabel(FaceState::overtime), "brindo, surprised: time's up");
}

// Dots sit on the 0.48 eye line, the mouth crosses 0.80 and the brow sits at 0.18, matching browY.
// The gap at 0.30 keeps the brow separate from the eye.
TEST(FaceViewDrawing, focusedFaceHasDotEyesAStraightMouthAndBrowsAbove)
{
    const QImage image = renderLarge(FaceState::focused);
    EXPECT_EQ(alphaAt(image, 0.26, 0.48), 255);
    EXPECT_EQ(alphaAt(image, 0.74, 0.48), 255);
    // A 0.26 dot does not reach 0.15 below the eye line; the wide one does.
    EXPECT_EQ(alphaAt(image, 0.26, 0.63), 0);
    EXPECT_EQ(alphaAt(image, 0.5, 0.80), 255);
    EXPECT_EQ(alphaAt(image, 0.26, 0.18), 255);
    EXPECT_EQ(alphaAt(image, 0.26, 0.30), 0);
}

TEST(FaceViewDrawing, overtimeFaceHasWideEyesHighBrowsAndAnOpenMouth)
{
    // The eye ink reaching 0.15 below the eye line is what tells the wide overtime dot from the
    // focused one. Its brow at 0.10 matches browY for overtime.
    const QImage image = renderLarge(FaceState::overtime);
    EXPECT_EQ(alphaAt(image, 0.26, 0.48 + 0.15), 255);
    EXPECT_EQ(alphaAt(image, 0.74, 0.10), 255);
    // The "o" is hollow.
    EXPECT_EQ(alphaAt(image, 0.5, 0.80), 0);
    EXPECT_EQ(alphaAt(image, 0.5, 0.80 - 0.07), 255);
}

TEST(FaceViewDrawing, doneFaceHasArchedEyesAndASmile)
{
    // Each sample sits on the line that the focused face fills, so inverted arcs show up as clear
    // pixels there with ink just beside.
    const QImage image = renderLarge(FaceState::done);
    // The arcs bulge upwards, leaving the eye line clear.
    EXPECT_EQ(alphaAt(image, 0.26, 0.48), 0);
    EXPECT_EQ(alphaAt(image, 0.26, 0.42), 255);
    // The smile bulges downwards.
    EXPECT_EQ(alphaAt(image, 0.5, 0.80), 0);
    EXPECT_EQ(alphaAt(image, 0.5, 0.86), 255);
    EXPECT_EQ(alphaAt(image, 0.26, 0.12), 255);
}

TEST(FaceViewDrawing, sleepyFaceIsFadedWithClosedEyesAndTwoZs)
{
    // Fully opaque ink multiplied by 0.55 gives about 140 alpha, and the tolerance of 3 covers
    // rounding.
    const QImage image = renderLarge(FaceState::sleepy);
    EXPECT_NEAR(alphaAt(image, 0.26, 0.51), 0.55 * 255, 3);
    EXPECT_EQ(alphaAt(image, 0.26, 0.51 + 0.06), 0);
    EXPECT_NEAR(maximumAlpha(image), 0.55 * 255, 3);
    // The letters sit right of the brows, in the top-trailing corner and
    // past it; the other faces draw nothing there.
    const QRect corner(kMargin + 90, 0, kMargin + 10, kMargin + 45);
    // In image pixels the corner is QRect(110, 0, 30, 65): right of 0.9 of the square, running
    // from the top edge through the margin.
    EXPECT_GT(inkIn(image, corner), 20);
    for (const FaceState state : {FaceState::focused, FaceState::done, FaceState::overtime}) {
        EXPECT_EQ(inkIn(renderLarge(state), corner), 0);
    }
}

// The face is a child of host, so it finds the mint palette through PaletteEnvironment's ancestor
// walk. It samples pixel (10, 19), which is 0.26 and 0.48 of 40 truncated, and compares rgb only.
TEST(FaceViewDrawing, drawsInThePalettesInk)
{
    QWidget host;
    PaletteEnvironment::setPalette(&host, palette(Colorway::mint, false));
    ManualMainQueue queue;
    FakeTextMeasurer measurer;
    auto* face = new FaceView(ViewContext{queue, queue, measurer}, &host);
    face->setFields({FaceState::focused, 40, std::nullopt});
    face->resize(40, 40);
    const QImage image = test::render(*face);
    const QColor eye = image.pixelColor(static_cast<int>(0.26 * 40), static_cast<int>(0.48 * 40));
    EXPECT_EQ(eye.rgb(), palette(Colorway::mint, false).ink.rgb());
}

// The first wait is 4.0 s, so the blink has not begun at 3.99 but has at 4.01. By 4.13 the eyes
// are open again, and closing the blink asked for a second wait.
TEST_F(FaceViewTest, focusedFaceBlinksAfterItsWaitAndReopens)
{
    auto face = shownFace(FaceState::focused);
    ASSERT_EQ(waitsAsked.size(), 1u);
    EXPECT_EQ(waitsAsked[0], std::make_pair(4.0, 7.0));
    queue.advance(3.99);
    EXPECT_FALSE(face->isBlinking());
    queue.advance(0.02);
    EXPECT_TRUE(face->isBlinking());
    queue.advance(0.12);
    EXPECT_FALSE(face->isBlinking());
    // The next blink waits again.
    EXPECT_EQ(waitsAsked.size(), 2u);
    EXPECT_TRUE(face->isLoopRunning());
}

// A state change mid-blink must open the eyes at once and cancel every timer, or a pending reopen
// or next blink could fire on the done face.
TEST_F(FaceViewTest, leavingFocusedMidBlinkOpensTheEyes)
{
    auto face = shownFace(FaceState::focused);
    queue.advance(4.05);
    ASSERT_TRUE(face->isBlinking());
    face->setFields({FaceState::done, FaceView::kDefaultSize, std::nullopt});
    EXPECT_FALSE(face->isBlinking());
    EXPECT_FALSE(face->isLoopRunning());
    queue.advance(30);
    EXPECT_FALSE(face->isBlinking());
}

// With the moment 10 s ahead, the range (6, 10) gives a 6.0 s wait. The hop steps alternate about
// every 0.11 s: up at 6.0, down by 6.11, up by 6.22, down by 6.33. The following check, at about
// 12.4, falls past the 10 s moment, so the loop ends.
TEST_F(FaceViewTest, overtimeBrowsHopTwiceAtATimeUntilTheirMoment)
{
    auto face = shownFace(FaceState::overtime, queue.now().addSecs(10));
    EXPECT_EQ(waitsAsked.at(0), std::make_pair(6.0, 10.0));
    queue.advance(6.0);
    EXPECT_TRUE(face->isBrowHopping());
    queue.advance(0.11);
    EXPECT_FALSE(face->isBrowHopping());
    queue.advance(0.11);
    EXPECT_TRUE(face->isBrowHopping());
    queue.advance(0.11);
    EXPECT_FALSE(face->isBrowHopping());
    // The next check comes after the moment: no more hops, for good.
    queue.advance(0.11 + 6.0);
    EXPECT_FALSE(face->isBrowHopping());
    EXPECT_FALSE(face->isLoopRunning());
}

TEST_F(FaceViewTest, overtimeWithoutAMomentWaitsOnceAndNeverHops)
{
    auto face = shownFace(FaceState::overtime);
    EXPECT_TRUE(face->isLoopRunning());
    queue.advance(6.0);
    EXPECT_FALSE(face->isBrowHopping());
    EXPECT_FALSE(face->isLoopRunning());
    EXPECT_EQ(queue.pendingTimedCount(), 0);
}

// The first wait of 6.0 already passes the 3 s moment. Moving the moment to 600 while the state
// stays overtime changes nothing, so only that one wait is ever asked for.
TEST_F(FaceViewTest, aLaterMomentAloneNeitherRestartsNorExtendsTheLoop)
{
    auto face = shownFace(FaceState::overtime, queue.now().addSecs(3));
    face->setFields({FaceState::overtime, FaceView::kDefaultSize, queue.now().addSecs(600)});
    queue.advance(6.0);
    EXPECT_FALSE(face->isBrowHopping());
    EXPECT_FALSE(face->isLoopRunning());
    EXPECT_EQ(waitsAsked.size(), 1u);
}

// Hiding must drop the brows and leave no timed work on the queue. A later show() asks for a new
// wait instead of resuming the old one.
TEST_F(FaceViewTest, hidingMidHopBringsTheBrowsDownAndStopsTheLoop)
{
    auto face = shownFace(FaceState::overtime, queue.now().addSecs(60));
    queue.advance(6.05);
    ASSERT_TRUE(face->isBrowHopping());
    face->hide();
    EXPECT_FALSE(face->isBrowHopping());
    EXPECT_FALSE(face->isLoopRunning());
    queue.advance(1);
    EXPECT_FALSE(face->isBrowHopping());
    EXPECT_EQ(queue.pendingTimedCount(), 0);
    // Shown again, it starts over with a fresh wait.
    face->show();
    EXPECT_TRUE(face->isLoopRunning());
    EXPECT_EQ(waitsAsked.size(), 2u);
}

TEST_F(FaceViewTest, reduceMotionAtTheStartKeepsTheFaceStill)
{
    // ReduceMotion is read when the loop would start, so both faces stay still. Switching it off
    // takes effect only after setFields changes the state away and back.
    ReduceMotion::setOverride(true);
    auto focused = shownFace(FaceState::focused);
    auto overtime = shownFace(FaceState::overtime, queue.now().addSecs(600));
    EXPECT_FALSE(focused->isLoopRunning());
    EXPECT_FALSE(overtime->isLoopRunning());
    // Turning it off changes nothing until the state changes.
    ReduceMotion::setOverride(false);
    queue.advance(30);
    EXPECT_FALSE(focused->isBlinking());
    EXPECT_FALSE(focused->isLoopRunning());
    focused->setFields({FaceState::sleepy, FaceView::kDefaultSize, std::nullopt});
    focused->setFields({FaceState::focused, FaceView::kDefaultSize, std::nullopt});
    EXPECT_TRUE(focused->isLoopRunning());
}

TEST_F(FaceViewTest, aHiddenFaceRunsNoLoopAndDoneOrSleepyFacesRunNone)
{
    // This face is never shown, so setFields alone starts nothing, even in the blinking state.
    FaceView hidden(context);
    hidden.setFields({FaceState::focused, 12, std::nullopt});
    EXPECT_FALSE(hidden.isLoopRunning());
    auto done = shownFace(FaceState::done);
    auto sleepy = shownFace(FaceState::sleepy);
    EXPECT_FALSE(done->isLoopRunning());
    EXPECT_FALSE(sleepy->isLoopRunning());
    EXPECT_EQ(queue.pendingTimedCount(), 0);
}

TEST_F(FaceViewTest, aBlinkSquashesTheEyesTowardsTheirLine)
{
    auto face = shownFace(FaceState::focused);
    face->setFields({FaceState::focused, 40, std::nullopt});
    face->resize(40, 40);
    // The left half of the 40 px face holds the left eye along with parts of its brow and mouth.
    // Only the eye changes during a blink, so any drop in the count comes from the eye.
    const auto eyeInk = [&] {
        const QImage image = test::render(*face);
        return inkIn(image, QRect(0, 0, 20, 40));
    };
    const int open = eyeInk();
    // 4.1 s falls inside the blink that starts at 4.0. Another 0.2 s is past its end, so the ink
    // must match the open count exactly.
    queue.advance(4.1);
    ASSERT_TRUE(face->isBlinking());
    const int closed = eyeInk();
    EXPECT_LT(closed, open);
    queue.advance(0.2);
    EXPECT_EQ(eyeInk(), open);
}

// Every expression at the row's size and large, on each scheme's background.
TEST(FaceViewSnapshot, faceSheet)
{
    const FaceState states[] = {FaceState::focused, FaceState::done, FaceState::sleepy, FaceState::overtime};
    const std::vector<std::pair<Colorway, bool>> schemes = {{Colorway::black, true}, {Colorway::lavender, true},
        {Colorway::light, false}, {Colorway::mint, false}, {Colorway::babyBlue, false}, {Colorway::babyPink, false}};
    // Large faces on the left; on the right the 12 px face, blown up four
    // times to show its real pixels.
    constexpr int kCell = 96;
    // The small image is 96 device pixels at a ratio of 4, so 24 logical pixels across. The 12 px
    // face sits centred at (6, 6), and each of its pixels becomes a 4 × 4 block in the sheet's
    // cell.
    constexpr int kZoom = 4;
    QImage sheet(kCell * 8, kCell * static_cast<int>(schemes.size()), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    int row = 0;
    for (const auto& [colorway, inNotch] : schemes) {
        const Palette p = palette(colorway, inNotch);
        painter.fillRect(QRect(0, row * kCell, sheet.width(), kCell), p.fill);
        for (int i = 0; i < 4; ++i) {
            FaceView::paint(painter, QRectF(i * kCell + 24, row * kCell + 24, 48, 48), states[i], p.ink);
            QImage small(kCell, kCell, QImage::Format_ARGB32_Premultiplied);
            small.setDevicePixelRatio(kZoom);
            small.fill(p.fill);
            QPainter smallPainter(&small);
            FaceView::paint(smallPainter, QRectF(6, 6, 12, 12), states[i], p.ink);
            smallPainter.end();
            painter.drawImage(QRectF((4 + i) * kCell, row * kCell, kCell, kCell), small);
        }
        ++row;
    }
    painter.end();
    test::saveSnapshot(sheet, QStringLiteral("faces"));
    SUCCEED();
}
