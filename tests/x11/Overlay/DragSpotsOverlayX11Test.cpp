// The drop targets as the X server shows them, on every desktop: with and
// without a compositing manager, at one and two device pixels to a point.
// The window system fills the screen-sized window with the veil and only the
// spots are drawn into it; what the screen shows must be what the overlay's
// view paints, each spot at its place, and this process must hold no picture
// of the screen's size for it.

#include "app/Overlay/Panels/DragSpotsOverlay.h"
#include "core/GhostPlacement.h"
#include "core/GhostSpot.h"
#include "platform/Geometry/QtScreenSpace.h"
#include "platform/Panels/Panel.h"

#include "x11/support/Desktops.h"
#include "x11/support/FrameGrabber.h"

#include <QBackingStore>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace brindo;

namespace {

constexpr int kWaitMs = 5000;
// None of the overlay's colours.
constexpr quint32 kDesktop = 0x8A9BB0;
// Channels within this of each other count as the same colour: the
// compositor blends in 8 bits, once more than the view's rendering does.
constexpr int kTolerance = 4;

class DragSpotsOverlayX11Test : public test::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure() || !windowSystem) {
            return;
        }
        QCursor::setPos(200, 700);
        background = std::make_unique<test::DesktopColour>(kDesktop);
    }

    void TearDown() override
    {
        background.reset();
        DesktopTest::TearDown();
    }

    // The eight spots of the screen, as a drag offers them.
    std::vector<GhostPlacement::SpotFrame> spotsOf(const Screen& screen) const
    {
        const Rect area = screen.visibleFrame;
        std::vector<GhostPlacement::SpotFrame> spots;
        spots.emplace_back(GhostSpot::notch, Rect(screen.frame.midX() - 91, screen.frame.maxY() - 25, 182, 25));
        for (GhostSpot spot : allGhostSpots) {
            if (spot != GhostSpot::notch) {
                spots.emplace_back(spot, pillFrame(spot, Size{182, 25}, area, 8));
            }
        }
        return spots;
    }

    // What the screen should show in `area` (the overlay's points): the view
    // painted over the desktop where a compositor blends the window in;
    // without one the window shows its pixels as they are (over black), and
    // only inside its cut.
    QImage expected(DragSpotsOverlay& overlay, const QRect& area) const
    {
        QImage image(area.size() * ratio(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio());
        image.fill(GetParam().compositing ? QColor(desktopShown) : QColor(Qt::black));
        overlay.view().render(&image, QPoint(), QRegion(area));
        if (!GetParam().compositing) {
            QPainter painter(&image);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.setClipRegion(QRegion(0, 0, area.width(), area.height()) - overlay.panel().shape().translated(-area.topLeft()));
            painter.fillRect(QRect(QPoint(), area.size()), QColor(desktopShown));
        }
        return image.convertToFormat(QImage::Format_RGB32);
    }

    // The middle of the screen, away from every spot.
    static QRect middle()
    {
        return QRect(QGuiApplication::primaryScreen()->geometry().center() - QPoint(20, 20), QSize(40, 40));
    }

    // `rect` with a margin for the outline's rim, on the screen.
    static QRect around(const QRect& rect)
    {
        return rect.adjusted(-6, -6, 6, 6) & QGuiApplication::primaryScreen()->geometry();
    }

    // What the screen shows in `area` (the overlay's points), device pixels.
    static QImage shown(const QRect& area)
    {
        test::FrameGrabber grabber(device(area));
        std::vector<test::Frame> frames = grabber.stop();
        return frames.empty() ? QImage() : frames.front().image;
    }

    std::unique_ptr<test::DesktopColour> background;
    // The desktop as the screen shows it (a compositor draws its own).
    QRgb desktopShown = kDesktop;
};

// The region one point larger, or smaller, all round.
QRegion grown(const QRegion& region)
{
    QRegion out = region;
    for (const QPoint by : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
        out += region.translated(by);
    }
    return out;
}

QRegion shrunk(const QRegion& region)
{
    QRegion out = region;
    for (const QPoint by : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
        out &= region.translated(by);
    }
    return out;
}

QRegion toDevice(const QRegion& region, int ratio)
{
    QRegion out;
    for (const QRect& part : region) {
        out += QRect(part.topLeft() * ratio, part.size() * ratio);
    }
    return out;
}

// Pixels of `shown` farther than the tolerance from `expected`, leaving out
// those that lie next to an edge of the cut: a cut made at one pixel to the
// point and scaled to the device's pixels may take or leave its rim.
int differing(const QImage& shown, const QImage& expected, const QRegion& edges)
{
    int count = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (!test::near(shown.pixel(x, y), expected.pixel(x, y) & 0xFFFFFF, kTolerance)
                && !edges.contains(QPoint(x, y))) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

TEST_P(DragSpotsOverlayX11Test, theScreenShowsTheVeilAndEverySpotAsTheViewPaintsThemWithoutAPictureOfTheScreen)
{
    if (ranElsewhere()) {
        return;
    }
    // What the desktop shows once whatever ran before has left the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QRgb before = shown(middle()).pixel(20, 20);
        QTest::qWait(100);
        desktopShown = shown(middle()).pixel(20, 20);
        return desktopShown == before && (GetParam().compositing || (desktopShown & 0xFFFFFF) == kDesktop);
    }, kWaitMs));
    DragSpotsOverlay overlay(screens, windowSystem);
    const Screen screen = *screens.mainScreen();
    overlay.prepare(screen);
    QTest::qWait(100);
    overlay.show(screen, spotsOf(screen));
    overlay.highlight(GhostSpot::bottomLeft);
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.panel().alpha() >= 1 && overlay.panel().isVisible(); }, kWaitMs));
    // The lit spot's change, and the compositor's next picture.
    QTest::qWait(300);

    EXPECT_TRUE(overlay.panel().backingStore()->size().isEmpty())
        << "a picture of " << overlay.panel().backingStore()->size().width() << 'x'
        << overlay.panel().backingStore()->size().height();
    test::saveSnapshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
        shotName(QStringLiteral("x11-drag-spots")));

    // Every spot, lit or not, where it belongs and as it is painted.
    const QRegion cut = overlay.panel().shape();
    for (const auto& [spot, rect] : overlay.spots()) {
        SCOPED_TRACE(toString(spot).toStdString());
        const QRect area = around(toQt(rect).toAlignedRect());
        const QImage screenArea = shown(area);
        const QImage wanted = expected(overlay, area);
        ASSERT_EQ(screenArea.size(), wanted.size());
        const QRegion edges = GetParam().compositing
            ? QRegion()
            : toDevice((grown(cut) - shrunk(cut)).translated(-area.topLeft()), ratio());
        const int off = differing(screenArea, wanted, edges);
        if (off > 0) {
            test::saveSnapshot(screenArea, shotName(QStringLiteral("x11-drag-spot-%1-shown").arg(toString(spot))));
            test::saveSnapshot(wanted, shotName(QStringLiteral("x11-drag-spot-%1-wanted").arg(toString(spot))));
        }
        EXPECT_EQ(off, 0) << "pixels of " << screenArea.width() << 'x' << screenArea.height()
                          << " unlike the view's painting";
    }

    // Between the spots: the veil over the desktop with a compositor, the
    // desktop itself without one.
    EXPECT_EQ(differing(shown(middle()), expected(overlay, middle()), QRegion()), 0);

    overlay.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay.panel().isOrderedIn(); }, kWaitMs));
    EXPECT_TRUE(overlay.panel().backingStore()->size().isEmpty()) << "nor after the drop";
}

// Without a compositor the window shows at once, with its spots: the window
// system fills it as it maps it, and no frame shows the fill without the
// spots drawn over it. With one, the spots fade in.
TEST_P(DragSpotsOverlayX11Test, theSpotsComeOnScreenDrawn)
{
    if (ranElsewhere()) {
        return;
    }
    DragSpotsOverlay overlay(screens, windowSystem);
    const Screen screen = *screens.mainScreen();
    overlay.prepare(screen);
    QTest::qWait(100);
    const std::vector<GhostPlacement::SpotFrame> spots = spotsOf(screen);
    ASSERT_EQ(spots.at(1).first, GhostSpot::topLeft);
    const QRect topLeft = around(toQt(toPanelSpace(spots.at(1).second, screen.frame)).toAlignedRect());
    for (int drag = 0; drag < 2; ++drag) {
        SCOPED_TRACE(drag == 0 ? "the first drag" : "a later one");
        test::FrameGrabber grabber(device(topLeft), std::chrono::milliseconds(2));
        overlay.show(screen, spots);
        ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.panel().alpha() >= 1 && overlay.panel().isVisible(); }, kWaitMs));
        QTest::qWait(150);
        const std::vector<test::Frame> frames = grabber.stop();
        test::saveSheet(frames, shotName(QStringLiteral("x11-drag-spots-coming-%1").arg(drag)));
        ASSERT_GE(frames.size(), 2u);
        EXPECT_NE(frames.front().image, frames.back().image) << "the spot came on screen";
        if (!GetParam().compositing) {
            int halfway = 0;
            for (const test::Frame& frame : frames) {
                if (frame.image != frames.front().image && frame.image != frames.back().image) {
                    ++halfway;
                }
            }
            EXPECT_EQ(halfway, 0) << "frames between the desktop and the drawn spot";
        }
        overlay.hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay.panel().isOrderedIn(); }, kWaitMs));
        QTest::qWait(100);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DragSpotsOverlayX11Test, ::testing::ValuesIn(test::everyDesktop()), test::desktopName);
