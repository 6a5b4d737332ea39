/*
 * Exercises DragSpotsOverlay, a window that covers one screen during a drag, darkens it with a
 * veil, and draws the spots a panel can be dropped on, with one of them lit. The fixture ties a
 * ManualMainQueue to an AnimationDriver, so time moves only when a test calls queue.advance. It
 * also uses a FakeScreens holding one 1920 × 1080 desktop and a FakeWindowSystem that records its
 * fills and drawn pictures and can run without a compositor. The tests cover when the window is
 * built, shown and ordered out, the fades, lighting a spot, the spot shapes, and pixel checks on
 * rendered images. They also check that only spot-sized pictures, never one of the whole screen,
 * are made.
 */
#include "app/Overlay/Panels/DragSpotsOverlay.h"

#include "platform/Animation/Animation.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Geometry/QtScreenSpace.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Panels/FakeWindowSystem.h"
#include "platform/Panels/Panel.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "support/Snapshot.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainterPath>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace brindo;

namespace {

// The single screen most tests use; desktopSpots takes its visible frame from here.
Screen desktop()
{
    return FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25);
}

// The eight spots of a 1920 × 1080 desktop, as the drag offers them.
std::vector<GhostPlacement::SpotFrame> desktopSpots()
{
    const Rect area = desktop().visibleFrame;
    std::vector<GhostPlacement::SpotFrame> spots;
    // Rects here count y upwards from the bottom, so the notch spot is centred, (1920 − 182) / 2 =
    // 869, and sits flush against the top edge, 1055 + 25 = 1080.
    spots.emplace_back(GhostSpot::notch, Rect(869, 1055, 182, 25));
    for (GhostSpot spot : allGhostSpots) {
        if (spot != GhostSpot::notch) {
            // The other spots come from pillFrame for a 182 × 25 pill inside the visible area, in
            // allGhostSpots order; the lit-spot tests depend on that order when they pick spots by
            // index.
            spots.emplace_back(spot, pillFrame(spot, Size{182, 25}, area, 8));
        }
    }
    return spots;
}

// SetUp turns reduced motion off so the fades run as they normally would, and TearDown clears the
// override so it does not carry into other tests. Members are built in the order declared: the
// queue before the driver that uses it, and the screens and window system before the overlay that
// is given them.
class DragSpotsOverlayTest : public ::testing::Test {
protected:
    void SetUp() override { ReduceMotion::setOverride(false); }
    void TearDown() override { ReduceMotion::setOverride(std::nullopt); }

    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
    FakeScreens screens{{desktop()}};
    std::shared_ptr<FakeWindowSystem> windowSystem = std::make_shared<FakeWindowSystem>();
    DragSpotsOverlay overlay{screens, windowSystem};
};

} // namespace

TEST_F(DragSpotsOverlayTest, coversTheScreenWithSpotsSeenFromItsTopLeftAndTakesNoClicks)
{
    // A second display right of the primary, whose frame does not start at 0.
    Screen second = FakeScreens::plainScreen(Rect(1920, 200, 1280, 800), 25);
    // Its window is built by the first drag, not before.
    overlay.highlight(GhostSpot::bottomLeft);
    // A highlight and a hide with no show before them must not build the window.
    overlay.hide();
    EXPECT_FALSE(overlay.isBuilt());
    // The spot is passed in screen coordinates, with y counted upwards.
    overlay.show(second, {{GhostSpot::bottomLeft, Rect(1928, 208, 182, 25)}});
    EXPECT_EQ(overlay.panel().targetFrame(), second.frame);
    EXPECT_TRUE(overlay.panel().isOrderedIn());
    ASSERT_EQ(overlay.spots().size(), 1u);
    // Spots become view coordinates from the screen's top-left corner: x is 1928 − 1920 = 8, and y
    // is flipped from the top edge, 200 + 800 = 1000, minus the spot's top, 208 + 25 = 233, giving
    // 1000 − 233 = 767.
    EXPECT_EQ(overlay.spots()[0].second, PanelRect(8, 767, 182, 25));
    // Clicks pass through in both places checked: the panel's configuration and the Qt window
    // flag.
    EXPECT_TRUE(overlay.panel().configuration().ignoresMouseEvents);
    EXPECT_TRUE(overlay.panel().windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
}

TEST_F(DragSpotsOverlayTest, fadesInAndOutEvenWhenMotionIsReduced)
{
    // Reduced motion is forced on here, and the fade must still run from 0 through values in
    // between to 1.
    ReduceMotion::setOverride(true);
    overlay.show(desktop(), desktopSpots());
    EXPECT_EQ(overlay.panel().alpha(), 0);
    queue.advance(DragSpotsOverlay::kFadeDuration / 2);
    EXPECT_GT(overlay.panel().alpha(), 0);
    EXPECT_LT(overlay.panel().alpha(), 1);
    queue.advance(DragSpotsOverlay::kFadeDuration);
    EXPECT_EQ(overlay.panel().alpha(), 1);

    overlay.hide();
    EXPECT_TRUE(overlay.panel().isOrderedIn()) << "it fades before it leaves";
    // Running 0.05 past the fade and then draining the queue lets the order-out that follows the
    // fade-out take place.
    queue.advance(DragSpotsOverlay::kFadeDuration + 0.05);
    queue.runUntilIdle();
    EXPECT_FALSE(overlay.panel().isOrderedIn());
    // Hiding the window does not clear the spots.
    EXPECT_EQ(overlay.spots().size(), desktopSpots().size()) << "the spots stay until the next show";
}

// The fades ask for no curve of their own: they take the default one, as the
// undo toast's and the add panel's short fades do, not an ease in and out.
TEST_F(DragSpotsOverlayTest, fadesAlongTheDefaultCurve)
{
    // Three display frames into each fade.
    const double elapsed = 3 * AnimationDriver::kFrameInterval;
    // The expected alpha comes from the default curve at the fraction of kFadeDuration that has
    // passed after three frame intervals.
    const double along = Animation::kDefaultCurve.valueAt(elapsed / DragSpotsOverlay::kFadeDuration);
    // Guard: the check at the end means something only if the default curve and ease-in-out differ
    // by more than 0.1 at this point; otherwise either curve would pass.
    ASSERT_GT(std::abs(along - Animation::kEaseInOut.valueAt(elapsed / DragSpotsOverlay::kFadeDuration)), 0.1)
        << "the two curves tell apart here";
    overlay.show(desktop(), desktopSpots());
    // The extra microsecond makes sure the third frame tick has fired before alpha is read.
    queue.advance(elapsed + 1e-6);
    EXPECT_NEAR(overlay.panel().alpha(), along, 0.01);
    // Lets the fade-in finish, so the fade-out starts from 1.
    queue.advance(1);

    overlay.hide();
    queue.advance(elapsed + 1e-6);
    // The fade-out follows the same curve, so after the same time alpha is 1 minus the fade-in's
    // value.
    EXPECT_NEAR(overlay.panel().alpha(), 1 - along, 0.01);
}

// A show that arrives while the fade-out is still running must cancel the order-out that was
// waiting for the fade to end, and bring alpha back to 1.
TEST_F(DragSpotsOverlayTest, aShowDuringTheFadeOutStaysUp)
{
    overlay.show(desktop(), desktopSpots());
    queue.advance(1);
    overlay.hide();
    queue.advance(0.05);
    overlay.show(desktop(), desktopSpots());
    queue.advance(1);
    queue.runUntilIdle();
    EXPECT_TRUE(overlay.panel().isOrderedIn());
    EXPECT_EQ(overlay.panel().alpha(), 1);
}

TEST_F(DragSpotsOverlayTest, lightsOneSpotAndAShowStartsUnlit)
{
    overlay.show(desktop(), desktopSpots());
    overlay.highlight(GhostSpot::topLeft);
    EXPECT_EQ(overlay.highlighted(), GhostSpot::topLeft);
    queue.advance(1);
    // After a second, lighting the spot has finished and the driver has no animation left running.
    EXPECT_EQ(driver.movingCount(), 0);

    overlay.highlight(GhostSpot::topLeft);
    overlay.highlight(GhostSpot::topLeft);
    EXPECT_EQ(driver.movingCount(), 0) << "the lit spot again starts nothing";

    // A new show starts with no spot lit, and asking for no lit spot when none is lit leaves it
    // that way.
    overlay.show(desktop(), desktopSpots());
    EXPECT_EQ(overlay.highlighted(), std::nullopt);
    overlay.highlight(std::nullopt);
    queue.advance(1);
    EXPECT_EQ(overlay.highlighted(), std::nullopt);
}

TEST_F(DragSpotsOverlayTest, theNotchSpotIsSquareAboveAndRoundBelowTheOthersAreCapsules)
{
    const QRectF notch(0, 0, 182, 32);
    // For the notch spot, points half a unit inside both top corners are inside the shape, but the
    // bottom-left corner is cut away by its rounding.
    const QPainterPath notchShape = DragSpotsOverlay::spotShape(GhostSpot::notch, notch);
    EXPECT_TRUE(notchShape.contains(QPointF(0.5, 0.5))) << "square top-left corner";
    EXPECT_TRUE(notchShape.contains(QPointF(181.5, 0.5))) << "square top-right corner";
    EXPECT_FALSE(notchShape.contains(QPointF(0.5, 31.5))) << "rounded bottom corner";

    const QRectF pill(0, 0, 182, 24);
    // The other spots are capsules with end radius equal to half the height: for a 24-high rect,
    // (1, 1) and (1, 23) fall outside the rounded ends while (1, 12), on the middle line, falls
    // inside.
    const QPainterPath capsule = DragSpotsOverlay::spotShape(GhostSpot::topLeft, pill);
    EXPECT_FALSE(capsule.contains(QPointF(1, 1)));
    EXPECT_FALSE(capsule.contains(QPointF(1, 23)));
    EXPECT_TRUE(capsule.contains(QPointF(1, 12))) << "ends of radius 12";
    EXPECT_TRUE(capsule.contains(QPointF(91, 0.5)));
}

TEST_F(DragSpotsOverlayTest, rendersTheVeilTheSpotsAndTheLitOneDarker)
{
    overlay.show(desktop(), desktopSpots());
    overlay.highlight(GhostSpot::bottomLeft);
    queue.advance(1);
    QWidget& view = overlay.view();
    view.resize(1920, 1080);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // The desktop beneath: a mid grey, so the veil and the spots show.
    image.fill(QColor(0xA0, 0xA8, 0xB0));
    // Rendering over an opaque grey lets the veil and the spots show as differences in lightness.
    view.render(&image);
    test::saveSnapshot(image, QStringLiteral("drag-spots-overlay-lit-bottom-left"));

    // Samples the colour at a rect's centre, with the rect in view coordinates.
    const auto at = [&](const PanelRect& r) { return QColor(image.pixel(int(r.midX()), int(r.midY()))); };
    const QColor veil(image.pixel(960, 540));
    // Index 5 is taken to be bottomLeft and index 1 some other spot; the ASSERT below confirms the
    // first against the spots actually shown.
    const QColor lit = at(overlay.spots()[5].second);
    const QColor unlit = at(overlay.spots()[1].second);
    ASSERT_EQ(overlay.spots()[5].first, GhostSpot::bottomLeft);
    EXPECT_LT(veil.lightness(), 0xA8) << "the veil darkens the screen";
    EXPECT_LT(unlit.lightness(), veil.lightness());
    EXPECT_LT(lit.lightness(), unlit.lightness()) << "the lit spot is darker";
    // The outline: just inside the lit spot's left end, brighter than its middle.
    const PanelRect litRect = overlay.spots()[5].second;
    const QColor edge(image.pixel(int(litRect.midX()), int(litRect.maxY() - 1)));
    EXPECT_GT(edge.lightness(), lit.lightness());
}

// Without a compositor the window shows only what lies in its cut: every spot,
// its outline at its thickest included, and nothing of the veil between them.
TEST_F(DragSpotsOverlayTest, withoutACompositorTheCutIsTheSpotsWithTheirOutlines)
{
    // Without a compositor the panel's shape is the cut, and it must contain every spot, outline
    // included, and none of the veil.
    windowSystem->compositing = false;
    const std::vector<GhostPlacement::SpotFrame> spots = desktopSpots();
    overlay.show(desktop(), spots);
    queue.advance(1);
    const QRegion cut = overlay.panel().shape();
    QRegion around;
    for (const auto& [spot, rect] : overlay.spots()) {
        // A 3-point margin around each spot is the room allowed for its outline; the other tests
        // use the same margin.
        around += toQt(rect).toAlignedRect().adjusted(-3, -3, 3, 3);
    }
    EXPECT_TRUE(cut.subtracted(around).isEmpty()) << "no veil beyond the spots is cut in";

    for (size_t i = 0; i < overlay.spots().size(); ++i) {
        const auto& [spot, rect] = overlay.spots()[i];
        SCOPED_TRACE(i);
        // Lit, the spot has its thickest outline.
        overlay.highlight(spot);
        queue.advance(1);
        QWidget& view = overlay.view();
        const QRect area = toQt(rect).toAlignedRect().adjusted(-3, -3, 3, 3);
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Renders only the margin-grown area around the spot into an image whose origin is that
        // area's top-left, so pixel (x, y) maps back to area.topLeft() + (x, y).
        view.render(&image, QPoint(), QRegion(area));
        int outside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // At least half opaque: what a window without a compositor shows.
                if (qAlpha(image.pixel(x, y)) >= 0x80 && !cut.contains(area.topLeft() + QPoint(x, y))) {
                    ++outside;
                }
            }
        }
        EXPECT_EQ(outside, 0) << "pixels of the lit spot the cut leaves out";
        // The spot's centre must also lie in the cut, so a cut that leaves a spot out entirely
        // cannot pass.
        EXPECT_TRUE(cut.contains(toQt(rect).center().toPoint()));
    }
}

// A change of the lit spot repaints the two spots, not the screen-sized rest.
TEST_F(DragSpotsOverlayTest, aChangeOfTheLitSpotRepaintsThoseSpotsAlone)
{
    overlay.show(desktop(), desktopSpots());
    queue.advance(1);
    // Flushing the paint from the show first keeps it out of what the recorder sees.
    QCoreApplication::processEvents();

    // Adds up the region of every paint event the view receives, and returns false so the view
    // still paints.
    struct PaintRecorder : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(event)->region();
            }
            return false;
        }
    } recorder;
    // Clearing the drawn list leaves only the pictures drawn for the two highlight changes.
    windowSystem->drawn.clear();
    overlay.view().installEventFilter(&recorder);
    overlay.highlight(GhostSpot::topLeft);
    queue.advance(1);
    QCoreApplication::processEvents();
    overlay.highlight(GhostSpot::bottomRight);
    queue.advance(1);
    QCoreApplication::processEvents();
    overlay.view().removeEventFilter(&recorder);

    QRegion spotsLit;
    for (const auto& [spot, rect] : overlay.spots()) {
        if (spot == GhostSpot::topLeft || spot == GhostSpot::bottomRight) {
            spotsLit += toQt(rect).toAlignedRect().adjusted(-3, -3, 3, 3);
        }
    }
    EXPECT_FALSE(recorder.painted.isEmpty());
    // What is repainted must fit inside the two spots that changed, each grown by its 3-point
    // outline margin; the failure message gives the size of the region that was painted.
    EXPECT_TRUE(recorder.painted.subtracted(spotsLit).isEmpty())
        << "repainted beyond the two spots: " << recorder.painted.boundingRect().width() << 'x'
        << recorder.painted.boundingRect().height();
    QRegion drawn;
    for (const FakeWindowSystem::Drawn& d : windowSystem->drawn) {
        // Each drawn picture covers a rect starting at its drawing point with the picture's size.
        drawn += QRect(d.at, d.picture.size());
    }
    EXPECT_FALSE(drawn.isEmpty()) << "the change reaches the screen";
    EXPECT_TRUE(drawn.subtracted(spotsLit).isEmpty()) << "drawn beyond the two spots";
}

// Readied ahead of a drag, the window takes the screen's size and shows
// nothing, with or without a compositor; the drag then shows it as ever.
TEST_F(DragSpotsOverlayTest, preparingReadiesTheWindowWithoutShowingIt)
{
    // Each pass uses a new overlay, so the window it prepares owes nothing to the fixture's
    // overlay or to the other pass.
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "with a compositor" : "without one");
        windowSystem->compositing = compositing;
        DragSpotsOverlay fresh{screens, windowSystem};
        EXPECT_FALSE(fresh.isPrepared());
        fresh.prepare(desktop());
        EXPECT_TRUE(fresh.isPrepared());
        EXPECT_TRUE(fresh.isBuilt());
        EXPECT_FALSE(fresh.panel().isOrderedIn());
        EXPECT_FALSE(fresh.panel().isVisible());
        EXPECT_EQ(fresh.panel().size(), QSize(1920, 1080));
        EXPECT_TRUE(fresh.spots().empty());
        // An empty backing store means no buffer of the screen's size was allocated while the
        // window was only being prepared.
        EXPECT_TRUE(fresh.panel().backingStore()->size().isEmpty()) << "no picture made for it";

        fresh.show(desktop(), desktopSpots());
        queue.advance(1);
        EXPECT_TRUE(fresh.panel().isOrderedIn());
        EXPECT_TRUE(fresh.panel().isVisible());
        EXPECT_EQ(fresh.panel().alpha(), 1);
        fresh.hide();
        queue.advance(1);
        queue.runUntilIdle();
        EXPECT_FALSE(fresh.panel().isOrderedIn());
    }
}

namespace {

// The largest picture a drag may hold: one spot with its outline's margin.
QSize largestSpotPicture()
{
    // The largest size found among the spots, each grown by 8 in both width and height.
    QSize largest;
    for (const auto& [spot, rect] : desktopSpots()) {
        largest = largest.expandedTo(QSize(int(rect.w()) + 8, int(rect.h()) + 8));
    }
    return largest;
}

} // namespace

// The overlay covers a whole screen, yet at no time, readied, shown, lit,
// moved to another display or gone, is a picture of the screen's size made
// for it: the window system fills the veil and only spot-sized pictures are
// drawn.
TEST_F(DragSpotsOverlayTest, keepsNoPictureOfTheScreenReadiedDuringOrAfterADrag)
{
    const Screen second = FakeScreens::plainScreen(Rect(1920, 200, 1280, 800), 25);
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "with a compositor" : "without one");
        windowSystem->compositing = compositing;
        windowSystem->drawn.clear();
        DragSpotsOverlay fresh{screens, windowSystem};
        // Checks, at a named moment, that the panel holds no backing store and that every picture
        // drawn so far fits within the largest spot picture in both width and height.
        const auto noScreenPicture = [&](const char* when) {
            SCOPED_TRACE(when);
            QCoreApplication::processEvents();
            const QSize held = fresh.panel().backingStore()->size();
            EXPECT_TRUE(held.isEmpty()) << "a picture of " << held.width() << 'x' << held.height();
            for (const FakeWindowSystem::Drawn& d : windowSystem->drawn) {
                // expandedTo leaves the largest size unchanged only when the picture is no wider
                // and no taller than it.
                EXPECT_TRUE(largestSpotPicture().expandedTo(d.picture.size()) == largestSpotPicture())
                    << "drew " << d.picture.width() << 'x' << d.picture.height();
            }
        };
        fresh.prepare(desktop());
        noScreenPicture("readied");
        fresh.show(desktop(), desktopSpots());
        queue.advance(1);
        noScreenPicture("shown");
        EXPECT_FALSE(windowSystem->drawn.empty()) << "the spots were drawn";
        fresh.highlight(GhostSpot::bottomLeft);
        // Checks in the middle of the highlight animation, while pictures are still being drawn.
        queue.advance(DragSpotsOverlay::kHighlightDuration / 2);
        noScreenPicture("lighting a spot");
        // Moves the overlay to the second display while it is shown.
        fresh.cover(second, {{GhostSpot::bottomLeft, Rect(1928, 208, 182, 25)}});
        queue.advance(1);
        noScreenPicture("moved to another display");
        fresh.hide();
        queue.advance(1);
        queue.runUntilIdle();
        noScreenPicture("after the drop");
        EXPECT_FALSE(fresh.panel().isOrderedIn());
    }
}

// The window system fills the window with the colour the view paints for
// the veil, and draws every spot over it as the view paints it.
TEST_F(DragSpotsOverlayTest, theWindowSystemFillsTheVeilAndTheSpotsAreDrawnOverIt)
{
    overlay.show(desktop(), desktopSpots());
    overlay.highlight(GhostSpot::bottomLeft);
    queue.advance(1);
    QCoreApplication::processEvents();

    ASSERT_FALSE(windowSystem->filled.empty());
    EXPECT_EQ(windowSystem->filled.back().window, &overlay.panel());
    QImage painted(1, 1, QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    // Renders the one pixel at the screen's centre, which lies away from every spot, so it is the
    // veil colour alone.
    overlay.view().render(&painted, QPoint(), QRegion(960, 540, 1, 1));
    // Both sides are premultiplied before comparing, because the fill colour is a plain QColor
    // while the rendered image is premultiplied.
    EXPECT_EQ(qPremultiply(windowSystem->filled.back().colour.rgba()), qPremultiply(painted.pixel(0, 0)))
        << "the fill is the veil the view paints away from the spots";

    // The last picture drawn over each point: what the screen shows there.
    const auto shown = [&](QPoint point) -> std::optional<QRgb> {
        std::optional<QRgb> last;
        for (const FakeWindowSystem::Drawn& d : windowSystem->drawn) {
            if (QRect(d.at, d.picture.size()).contains(point)) {
                last = d.picture.pixel(point - d.at);
            }
        }
        return last;
    };
    for (const auto& [spot, rect] : overlay.spots()) {
        SCOPED_TRACE(static_cast<int>(spot));
        const QRect area = toQt(rect).toAlignedRect();
        // Besides the centre, the corners and the middle of the bottom edge are sampled, so the
        // rounded ends, where the veil shows through, must match the view as well.
        for (const QPoint point : {area.center(), area.topLeft(), area.bottomRight(), QPoint(area.center().x(), area.bottom())}) {
            QImage expected(1, 1, QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::transparent);
            overlay.view().render(&expected, QPoint(), QRegion(point.x(), point.y(), 1, 1));
            EXPECT_EQ(shown(point), expected.pixel(0, 0)) << "at " << point.x() << ',' << point.y();
        }
    }
    // The veil between the spots comes only from the window system's fill, with no picture drawn
    // over it.
    EXPECT_EQ(shown(QPoint(960, 540)), std::nullopt) << "nothing drawn over the veil between the spots";
}
