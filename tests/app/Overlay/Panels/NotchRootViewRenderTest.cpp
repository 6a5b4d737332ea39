/*
 * Renders the whole NotchRootView into snapshots for a notch screen and for pill placements on a
 * plain screen, collapsed and expanded, with and without the add field. layOut measures the notch
 * geometry, derives the compact, expanded and input frames, and writes every shape and content
 * field into the model in window-relative panel coordinates, then takes the writes up at once.
 * render sizes the root to that window and draws it on a grey canvas with a 12-point margin at
 * scale 2. isDesktop then reads one point back to tell whether a corner was painted, which is how
 * the tests tell square corners from round ones.
 */
#include "app/Overlay/Panels/NotchRootView.h"

#include "app/Overlay/Model/OverlayGeometry.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Text/QtTextMeasurer.h"
#include "support/Snapshot.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

// The face wing is always this wide.
constexpr double kFaceWing = 32;
// Height of the add field opened beside the row.
constexpr double kInputHeight = 36;
// Off the notch with the field open, the two wings together must reach at least this width.
constexpr double kPillMinimumWithInput = 380;

// How the overlay is shown for one render.
struct Form {
    Screen screen;
    OverlayPlacement placement;
    // expanded picks the expanded frame as the window; inputOpen joins the input frame to
    // whichever frame is picked.
    bool expanded = false;
    bool inputOpen = false;
};

// Renders the root view over a model laid out the way the overlay controller
// lays it out: notch measurement, compact, expanded and input frames, all seen
// from the panel that holds what is shown.
class NotchRootViewRenderTest : public ::testing::Test {
protected:
    NotchRootViewRenderTest()
    {
        // The first task has run 420 s of its 30 minutes, so the expanded row shows 30 - 7 = 23
        // minutes left.
        TaskItem first;
        first.id = 1;
        first.day = QStringLiteral("2026-03-02");
        first.title = QStringLiteral("write the quarterly letter");
        first.durationMinutes = 30;
        first.runningSince = queue.now().addSecs(-420);
        // The second task copies the first and drops its length and its run, leaving it untimed at
        // position 1.
        TaskItem second = first;
        second.id = 2;
        second.title = QStringLiteral("stretch");
        second.durationMinutes.reset();
        second.runningSince.reset();
        second.position = 1;
        day.day = first.day;
        day.tasks = {first, second};
    }

    // Lays the model out for `form` and returns the window frame.
    Rect layOut(const Form& form)
    {
        // The row shows the current task's title, or empty content on a day without one.
        const GhostContent content = day.currentTask() ? GhostContent::task(day.currentTask()->title)
                                                       : GhostContent::empty();
        // The text wing is measured from that content; the face wing is fixed at 32.
        NotchGeometry geometry
            = NotchGeometry::measure(form.screen, GhostView::textWingWidth(content, measurer), kFaceWing);
        // Only a notch placement that is not being dragged sits in the notch; anything else is
        // drawn as a pill with no notch gap.
        const bool inNotch = form.placement.effective().isNotch() && !form.placement.isDragging();
        if (!inNotch) {
            geometry.notchWidth = 0;
            if (form.inputOpen) {
                // For example, a 32-point trailing wing forces the leading wing to at least 380 -
                // 32 = 348.
                geometry.leadingWingWidth
                    = std::max(geometry.leadingWingWidth, kPillMinimumWithInput - geometry.trailingWingWidth);
            }
        }
        const Rect compact = compactFrame(geometry, form.screen, form.placement);
        std::optional<double> reserve;
        // A time-left reserve is measured and passed to expandedFrame only when the current task
        // has a length.
        if (const auto current = day.currentTask(); current && current->durationMinutes) {
            reserve = GhostView::timeLeftReserve(int(*current->durationMinutes), measurer);
        }
        const Rect expanded = expandedFrame(
            compact, geometry, form.screen, form.placement, reserve, expandedListHeight(day, model, measurer));
        std::optional<Rect> input;
        if (form.inputOpen) {
            input = inputFrame(compact, kInputHeight, form.placement);
        }
        // The window is the frame being shown, grown by the input frame when the field is open.
        Rect window = form.expanded ? expanded : compact;
        if (input) {
            window = window.united(*input);
        }

        model.geometry.set(geometry);
        model.content.set(content);
        model.state.set(day);
        // A current task gives the focused face, an empty row the sleepy one.
        model.faceState.set(content.kind() == GhostContent::Kind::task ? FaceState::focused : FaceState::sleepy);
        model.isPill.set(!inNotch);
        model.opensUp.set(form.placement.opensUp());
        model.palette.set(palette(colorway, inNotch));
        model.colorway.set(colorway);
        // Text hides only when the field is open over an empty row; the row's bottom goes flat
        // whenever the field is open.
        model.hidesText.set(form.inputOpen && content == GhostContent::empty());
        model.flatBottom.set(form.inputOpen);
        model.isExpanded.set(form.expanded);
        // Frames are handed over relative to the window, the space the root paints in.
        model.compactRect.set(toPanelSpace(compact, window));
        model.expandedRect.set(toPanelSpace(expanded, window));
        model.inputRect.set(input ? std::optional<PanelRect>(toPanelSpace(*input, window)) : std::nullopt);
        // Applied straight away so the render that follows sees the writes without running the
        // queue's turn.
        root->applyPendingChanges();
        return window;
    }

    // The root at the window's size, drawn on a grey desktop so the shape shows.
    QImage render(const Form& form)
    {
        const Rect window = layOut(form);
        // The root takes the window's size, truncated to whole points.
        root->resize(int(window.w()), int(window.h()));
        root->show();
        constexpr int kMargin = 12;
        constexpr qreal kScale = 2;
        const QImage shot = test::render(*root, kScale);
        QImage canvas(QSize(int(window.w()) + 2 * kMargin, int(window.h()) + 2 * kMargin) * kScale,
            QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(kScale);
        canvas.fill(QColor(0x9a, 0x9a, 0xa0));
        QPainter painter(&canvas);
        // The root's picture lands at the margin, so a root point (x, y) is (12 + x, 12 + y) on
        // the canvas.
        painter.drawImage(QPoint(kMargin, kMargin), shot);
        return canvas;
    }

    // A placement at a fixed spot, with its other fields false or empty.
    static OverlayPlacement at(GhostSpot spot) { return {GhostPlacement::spot(spot), false, false, std::nullopt}; }

    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
    QtTextMeasurer measurer;
    NotchModel model;
    std::unique_ptr<NotchRootView> root = std::make_unique<NotchRootView>(model, ViewContext{queue, queue, measurer});
    DayState day;
    // Default colorway; tests change it before rendering.
    Colorway colorway = Colorway::black;
};

// Whether the pixel (in points) is the desktop's grey, not drawn over.
bool isDesktop(const QImage& image, QPointF point)
{
    // Points are scaled by the image's device pixel ratio to reach a pixel, and only the exact
    // canvas grey counts as desktop.
    const QColor c = image.pixelColor(QPoint(int(point.x() * image.devicePixelRatio()), int(point.y() * image.devicePixelRatio())));
    return c == QColor(0x9a, 0x9a, 0xa0);
}

} // namespace

TEST_F(NotchRootViewRenderTest, collapsedInTheNotch)
{
    const QImage image = render({FakeScreens::notchedScreen(), at(GhostSpot::notch)});
    test::saveSnapshot(image, QStringLiteral("root-collapsed-notch"));
    const PanelRect compact = model.compactRect.peek();
    // One point inside the top-left corner is painted in the notch, since the top corners are
    // square.
    EXPECT_FALSE(isDesktop(image, QPointF(12 + 1, 12 + 1))) << "square where it meets the top edge";
    // One point inside the row's bottom-left corner stays desktop, as the bottom corners are
    // rounded.
    EXPECT_TRUE(isDesktop(image, QPointF(12 + 1, 12 + compact.h() - 1))) << "round on the open side";
}

TEST_F(NotchRootViewRenderTest, collapsedPillOpeningDownAndUp)
{
    const Screen screen = FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25);
    colorway = Colorway::lavender;
    // Top-left puts the pill off the notch, so even the top-left sample is desktop.
    const QImage down = render({screen, at(GhostSpot::topLeft)});
    test::saveSnapshot(down, QStringLiteral("root-collapsed-pill-down"));
    EXPECT_TRUE(isDesktop(down, QPointF(12 + 1, 12 + 1))) << "a pill is round all round";

    // Emptying the day gives empty content, so with the field open the row hides its text.
    day.tasks.clear();
    const QImage up = render({screen, at(GhostSpot::bottomRight), false, true});
    test::saveSnapshot(up, QStringLiteral("root-collapsed-pill-up-with-input"));
    // Opening up, the input frame lies on top of the row, at the window's top.
    const PanelRect input = *model.inputRect.peek();
    EXPECT_EQ(input.minY(), 0) << "the add field lies above the row";
    EXPECT_TRUE(isDesktop(up, QPointF(12 + 1, 12 + 1)));
}

TEST_F(NotchRootViewRenderTest, expandedInTheNotch)
{
    const QImage image = render({FakeScreens::notchedScreen(), at(GhostSpot::notch), true});
    test::saveSnapshot(image, QStringLiteral("root-expanded-notch"));
    ASSERT_NE(root->listView(), nullptr);
    const PanelRect compact = model.compactRect.peek();
    // The list starts right where the compact row ends.
    EXPECT_EQ(root->listView()->geometry().top(), int(compact.h()));
    // Seven minutes into thirty leaves 23.
    EXPECT_EQ(root->ghostView()->fields().timeLeft, QStringLiteral("23m left"));
    EXPECT_FALSE(isDesktop(image, QPointF(12 + 1, 12 + 1))) << "square at the top edge";
}

TEST_F(NotchRootViewRenderTest, expandedPillOpeningDown)
{
    colorway = Colorway::mint;
    const QImage image = render({FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25), at(GhostSpot::topRight), true});
    test::saveSnapshot(image, QStringLiteral("root-expanded-pill-down"));
    EXPECT_TRUE(isDesktop(image, QPointF(12 + 1, 12 + 1)));
    // Opening down, the expanded frame starts at the row's top.
    EXPECT_EQ(model.expandedRect.peek().minY(), model.compactRect.peek().minY()) << "hangs from the row";
}

TEST_F(NotchRootViewRenderTest, expandedPillOpeningUp)
{
    colorway = Colorway::babyBlue;
    // A third task carried over from an earlier day adds a leftover to the expanded list.
    TaskItem leftover = day.tasks.front();
    leftover.id = 3;
    leftover.title = QStringLiteral("call the plumber");
    leftover.durationMinutes.reset();
    leftover.runningSince.reset();
    leftover.carriedFrom = QStringLiteral("2026-03-01");
    day.tasks.push_back(leftover);
    const QImage image
        = render({FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25), at(GhostSpot::bottomLeft), true});
    test::saveSnapshot(image, QStringLiteral("root-expanded-pill-up"));
    EXPECT_EQ(model.compactRect.peek().maxY(), model.expandedRect.peek().maxY()) << "grows upwards from the row";
    // Opening up, the expanded row sits at the top, so its centre is at half the row's height.
    EXPECT_EQ(root->ghostView()->geometry().center().y(), int(model.compactRect.peek().h() / 2))
        << "the row moves to the top";
}
