/*
 * Tests each tour film against its fake clock: which keys are down, when the add field opens,
 * types and closes, when the list, ring and message pill appear, which colorway shows, and when
 * the next pass begins. The fixture builds a TourDemo on a shared TourHarness, whose queue
 * supplies virtual time and whose fake screens set notch or no notch. The film is shown, then
 * stepped forward with `to`, and its model and state are read back. Further tests check the static
 * helpers (framing, layout around a notch, sample days) and that hiding or changing the kind stops
 * or restarts the film.
 */
#include "app/Tour/TourDemo.h"

#include "TourHarness.h"
#include "app/Overlay/Model/NotchModel.h"
#include "app/Overlay/Model/OverlayGeometry.h"
#include "app/Overlay/Panels/MessagePillPanel.h"
#include "app/Overlay/Panels/MessagePillView.h"
#include "app/Overlay/Panels/ExpandedPanelView.h"
#include "app/Overlay/Panels/NotchRootView.h"
#include "app/Overlay/Views/SwatchRow.h"
#include "app/Tour/TourDemoScene.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

// Added to or taken from each beat's time, so a check lands just after or just before that beat
// and not on it.
constexpr double kEpsilon = 0.001;
// The key names that `pressed` should hold while the "Ctrl+T" chord is down.
const QString kCtrl = QStringLiteral("Ctrl");
const QString kT = QStringLiteral("T");

// Each test builds films through `film` and moves time through `to`. A test that builds a second
// film must set `elapsed` back to 0 first, because the queue's clock is not reset.
class TourDemoTest : public ::testing::Test {
protected:
    // Uses Colorway::black every time. Tests that need another colorway build the TourDemo
    // themselves.
    std::unique_ptr<TourDemo> film(TourDemo::Kind kind, const GhostPlacement& placement = GhostPlacement(),
        const QString& addKey = QStringLiteral("Ctrl+T"))
    {
        auto demo = std::make_unique<TourDemo>(kind, Colorway::black, placement, addKey, harness.context(), &harness.screens);
        demo->show();
        return demo;
    }

    // Runs virtual time to `at` seconds after the film started.
    void to(double at)
    {
        // Advances only by the difference from the last call, so times are given from the film's
        // start. `elapsed` must be set back to 0 whenever a new film starts.
        harness.queue.advance(at - elapsed);
        elapsed = at;
    }

    // Reads the model's current values through peek() and turns them into QRectF, so they compare
    // with the rects the scene uses.
    QRectF compact(const TourDemo& demo) const { return toQRect(demo.model().compactRect.peek()); }
    QRectF expanded(const TourDemo& demo) const { return toQRect(demo.model().expandedRect.peek()); }
    static QRectF toQRect(const PanelRect& r) { return QRectF(r.minX(), r.minY(), r.w(), r.h()); }

    test::TourHarness harness;
    double elapsed = 0;
};

} // namespace

// Key beats are 0.22 s apart: Ctrl goes down at 0.8, T at 1.02, and both come up at 1.24, when the
// field opens. Typing starts at 2.24 with one character every 0.055 s, so the 15th character comes
// at 2.24 + 14 × 0.055. Return follows 0.5 s after one more step, at about 3.565. The field then
// shrinks for 0.18 s and is gone 0.22 s later. The pass lasts 1.6 s more.
TEST_F(TourDemoTest, addFilmPressesTheShortcutOpensTheFieldTypesAndLoops)
{
    auto demo = film(TourDemo::Kind::addTask);
    EXPECT_FALSE(demo->model().inputRect.peek());
    EXPECT_TRUE(demo->state().pressed.isEmpty());
    to(0.8 - kEpsilon);
    EXPECT_TRUE(demo->state().pressed.isEmpty());
    to(0.8 + kEpsilon);
    EXPECT_EQ(demo->state().pressed, QSet<QString>({kCtrl}));
    to(1.02 + kEpsilon);
    EXPECT_EQ(demo->state().pressed, QSet<QString>({kCtrl, kT})) << "keys stay down together as a chord";
    to(1.24 + kEpsilon);
    EXPECT_TRUE(demo->state().pressed.isEmpty());
    ASSERT_TRUE(demo->model().inputRect.peek());
    EXPECT_DOUBLE_EQ(demo->model().inputRect.peek()->h(), TourDemo::kFieldHeight);
    // The field hangs from the pill's lower edge, and flatBottom squares off that edge while the
    // field is attached.
    EXPECT_DOUBLE_EQ(demo->model().inputRect.peek()->minY(), compact(*demo).bottom());
    EXPECT_TRUE(demo->model().flatBottom.peek());
    to(2.24 + kEpsilon);
    EXPECT_EQ(demo->state().fieldText, QStringLiteral("r"));
    to(2.24 + 14 * 0.055 + kEpsilon);
    EXPECT_EQ(demo->state().fieldText, QStringLiteral("reply to emails"));
    const double returnAt = 2.24 + 15 * 0.055 + 0.5;
    to(returnAt + kEpsilon);
    EXPECT_EQ(demo->state().pressed, QSet<QString>({QString::fromUtf8(TourDemo::kReturnKey)}));
    to(returnAt + 0.18 + kEpsilon);
    EXPECT_DOUBLE_EQ(demo->model().inputRect.peek()->h(), 0);
    to(returnAt + 0.18 + 0.22 + kEpsilon);
    EXPECT_FALSE(demo->model().inputRect.peek());
    EXPECT_FALSE(demo->model().flatBottom.peek());
    // Once the field closes, the character shows the sample day's current task and not the typed
    // one.
    EXPECT_EQ(demo->model().content.peek(), GhostContent::task(QStringLiteral("do spanish hw")));

    const double pass = returnAt + 0.18 + 0.22 + 1.6;
    to(pass - kEpsilon);
    EXPECT_EQ(demo->passCount(), 1);
    EXPECT_EQ(demo->state().fieldText, QStringLiteral("reply to emails")) << "the typed text stays to the end of the pass";
    to(pass + kEpsilon);
    EXPECT_EQ(demo->passCount(), 2);
    EXPECT_TRUE(demo->state().fieldText.isEmpty());
}

TEST_F(TourDemoTest, addFilmPressesEveryKeyOfTheShortcutOrNone)
{
    // With three keys the chord is whole at 0.8 + 2 × 0.22 = 1.24, and everything comes up one
    // step later, at 1.46, with the field already open.
    auto three = film(TourDemo::Kind::addTask, GhostPlacement(), QStringLiteral("Ctrl+Alt+N"));
    to(0.8 + 2 * 0.22 + kEpsilon);
    EXPECT_EQ(three->state().pressed.size(), 3);
    to(0.8 + 3 * 0.22 + kEpsilon);
    EXPECT_TRUE(three->state().pressed.isEmpty());
    EXPECT_TRUE(three->model().inputRect.peek());

    three.reset();
    elapsed = 0;
    // This shortcut string is expected to yield no keys, so no key beats are scheduled.
    auto none = film(TourDemo::Kind::addTask, GhostPlacement(), QStringLiteral("its shortcut"));
    to(0.8 - kEpsilon);
    EXPECT_FALSE(none->model().inputRect.peek());
    to(0.8 + kEpsilon);
    EXPECT_TRUE(none->model().inputRect.peek()) << "without keys the field opens 0.8 s in";
}

TEST_F(TourDemoTest, aFieldOpeningUpwardsGrowsFromTheTopEdge)
{
    // Placed at the bottom middle, the character opens upwards, so the field's lower edge meets
    // the pill's top.
    auto demo = film(TourDemo::Kind::addTask, GhostPlacement::spot(GhostSpot::bottomMiddle));
    to(1.24 + kEpsilon);
    const QRectF c = compact(*demo);
    ASSERT_TRUE(demo->model().inputRect.peek());
    EXPECT_DOUBLE_EQ(demo->model().inputRect.peek()->maxY(), c.top());
    EXPECT_GE(c.width(), kAttachedWidth) << "an open field widens the pill";
}

TEST_F(TourDemoTest, listFilmClicksTheCharacterAndOpensTheList)
{
    auto demo = film(TourDemo::Kind::seeYourDay);
    const QRectF c = compact(*demo);
    // Before anything happens the pointer rests 90 left of the pill's centre and 50 below it.
    EXPECT_EQ(demo->presentedCursor(), QPointF(c.center().x() - 90, c.bottom() + 50));
    to(1.5 + kEpsilon);
    ASSERT_TRUE(demo->state().ringAt);
    // The click ring lands just left of and above the pill's centre, and it is the film's first
    // ring.
    EXPECT_EQ(*demo->state().ringAt, QPointF(c.center().x() - 8, c.center().y() - 2));
    EXPECT_EQ(demo->state().ringID, 1);
    EXPECT_FALSE(demo->model().isExpanded.peek());
    to(1.62 + kEpsilon);
    EXPECT_TRUE(demo->model().isExpanded.peek());
    // Once the list opens, the camera's target is whatever framing() gives for the expanded rect.
    EXPECT_EQ(demo->camera(), TourDemo::framing(expanded(*demo)));
    // The list stays open 2.6 s and takes 0.2 s to close, so it is shut by about 4.42. The second
    // pass starts at 5.82 with the ring cleared.
    to(1.62 + 2.6 + 0.2 + kEpsilon);
    EXPECT_FALSE(demo->model().isExpanded.peek());
    to(5.82 + kEpsilon);
    EXPECT_EQ(demo->passCount(), 2);
    EXPECT_FALSE(demo->state().ringAt);
}

TEST_F(TourDemoTest, timerFilmTurnsOvertimeThenSlidesTheMessageOutAndBack)
{
    auto demo = film(TourDemo::Kind::timer);
    // The timer film runs an 8-second ring that turns overtime at 4.2. The pill comes out at 4.92,
    // stays 3.6 s and takes 0.2 s to go, and the pass restarts at 9.92, back in focused.
    ASSERT_TRUE(demo->model().ringOverride.peek());
    EXPECT_DOUBLE_EQ(demo->model().ringOverride.peek()->totalSeconds, 8);
    EXPECT_EQ(demo->model().state.peek().tasks.front().title, QStringLiteral("write intro"));
    to(4.2 - kEpsilon);
    EXPECT_EQ(demo->model().faceState.peek(), FaceState::focused);
    to(4.2 + kEpsilon);
    EXPECT_EQ(demo->model().faceState.peek(), FaceState::overtime);
    to(4.92 - kEpsilon);
    EXPECT_FALSE(demo->state().messageRect);
    to(4.92 + kEpsilon);
    ASSERT_TRUE(demo->state().messageRect);
    const QRectF k = compact(*demo);
    EXPECT_DOUBLE_EQ(demo->state().messageRect->top(), k.bottom());
    // The pill's height comes from the same measurer the harness uses, at the pill's own width.
    EXPECT_DOUBLE_EQ(demo->state().messageRect->height(), TourDemo::messageHeight(k.width(), harness.measurer));
    EXPECT_EQ(demo->model().faceState.peek(), FaceState::overtime) << "the face stays overtime while the pill is out";
    to(4.92 + 3.6 + 0.2 + kEpsilon);
    EXPECT_FALSE(demo->state().messageRect);
    EXPECT_EQ(demo->model().faceState.peek(), FaceState::overtime);
    to(9.92 + kEpsilon);
    EXPECT_EQ(demo->passCount(), 2);
    EXPECT_EQ(demo->model().faceState.peek(), FaceState::focused);
}

TEST_F(TourDemoTest, colorsFilmClicksTheBabyBlueSwatch)
{
    struct Case {
        GhostPlacement placement;
        // 39 is 1.5 × 26, so both offsets agree with one swatch pitch of 26. One swatch right of
        // centre in a row of five, one and a half in a row of six.
        double offset; // the swatch's centre right of the list's centre
    };
    const Case cases[] = {
        {GhostPlacement(), 26},                                   // fourth of five in the notch
        {GhostPlacement::spot(GhostSpot::topLeft), 39},           // fifth of six off it
    };
    for (const Case& c : cases) {
        elapsed = 0;
        auto demo = film(TourDemo::Kind::colors, c.placement);
        EXPECT_EQ(demo->effectiveColorway(), Colorway::babyPink);
        // The ring marks the swatch at 1.7, the colorway changes at the click at 1.82, and it
        // returns to baby pink 2.4 s later, at 4.22.
        to(1.7 + kEpsilon);
        const QRectF e = expanded(*demo);
        ASSERT_TRUE(demo->state().ringAt);
        EXPECT_NEAR(demo->state().ringAt->x(), e.center().x() + c.offset, 0.5);
        to(1.82 + kEpsilon);
        EXPECT_EQ(demo->effectiveColorway(), Colorway::babyBlue);
        EXPECT_EQ(demo->model().colorway.peek(), Colorway::babyBlue);
        to(4.22 + kEpsilon);
        EXPECT_EQ(demo->effectiveColorway(), Colorway::babyPink);
    }
}

// The pointer clicks the baby-blue swatch where the list in the scene draws
// it, whichever way the list opens and on either kind of display.
TEST_F(TourDemoTest, colorsFilmClicksInsideTheSwatchForEveryPlacement)
{
    std::vector<GhostPlacement> placements;
    for (const GhostSpot spot : allGhostSpots) {
        placements.push_back(GhostPlacement::spot(spot));
    }
    // Free positions across the screen, so the list opens from many different anchors.
    for (const auto& [x, y] : {std::pair{0.1, 0.9}, {0.5, 0.6}, {0.9, 0.55}, {0.15, 0.3}, {0.5, 0.1}, {0.85, 0.2}}) {
        placements.push_back(GhostPlacement::free(x, y));
    }
    // One plain display and one with a notch. The notch decides which swatch list choices()
    // returns, and so where baby blue sits in the row.
    for (const Screen& screen : {FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 32), FakeScreens::notchedScreen()}) {
        harness.screens.setScreens({screen});
        for (const GhostPlacement& placement : placements) {
            // Names the screen and saved placement in any failure, as the loops share one test.
            SCOPED_TRACE((screen.name + QStringLiteral(" ") + placement.saved()).toStdString());
            elapsed = 0;
            auto demo = film(TourDemo::Kind::colors, placement);
            to(1.7 + kEpsilon);
            ASSERT_TRUE(demo->state().ringAt);
            const QPointF click = *demo->state().ringAt;
            EXPECT_EQ(demo->presentedCursor(), click) << "the pointer's tip is on the click";

            ExpandedPanelView* list = demo->scene()->rootView()->listView();
            ASSERT_NE(list, nullptr);
            // The swatch button is found at baby blue's index in choices(), so this relies on the
            // row's buttons being in that same order.
            const std::vector<Colorway> order = SwatchRow::choices(placement.isNotch());
            const auto at = std::find(order.begin(), order.end(), Colorway::babyBlue);
            ASSERT_NE(at, order.end());
            QAbstractButton* swatch = list->swatchRow()->swatchButtons()[size_t(at - order.begin())];
            const QRect frame(swatch->mapTo(demo->scene(), QPoint(0, 0)), swatch->size());
            EXPECT_TRUE(QRectF(frame).contains(click)) << "click at " << click.x() << "," << click.y()
                << "; swatch at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
            // Besides lying inside the button, the click must be within one point of its centre on
            // both axes.
            EXPECT_LE(std::abs(click.x() - QRectF(frame).center().x()), 1);
            EXPECT_LE(std::abs(click.y() - QRectF(frame).center().y()), 1);
        }
    }
}

TEST_F(TourDemoTest, cameraMovesFollowReduceMotionButScriptedBeatsDoNot)
{
    for (const bool reduced : {false, true}) {
        // The override is global and is not reset here, so later tests see whatever value was set
        // last.
        ReduceMotion::setOverride(reduced);
        elapsed = 0;
        auto demo = film(TourDemo::Kind::seeYourDay);
        // At 1.82, 0.2 s after the list opens, a moving camera is still on its way, while a
        // reduced-motion camera is already at its target.
        to(1.62 + 0.2);
        // The camera heads for the list: it moves there, or is there at once.
        EXPECT_EQ(demo->presentedCamera() == demo->camera(), reduced) << reduced;
        // The pointer's glide back runs either way.
        to(1.62 + 2.6 + 0.25);
        // The pointer's glide back is checked shortly after the list closes. The shown pointer
        // must still differ from its scripted spot in both modes.
        EXPECT_NE(demo->presentedCursor(), demo->state().cursor) << reduced;
    }
}

TEST_F(TourDemoTest, thePillTypesOutUnlessMotionIsReduced)
{
    for (const bool reduced : {false, true}) {
        ReduceMotion::setOverride(reduced);
        elapsed = 0;
        auto demo = film(TourDemo::Kind::timer);
        to(4.92 + 0.1);
        const int all = int(TourDemo::timeUp().text.size());
        if (reduced) {
            EXPECT_EQ(demo->revealedMessageCharacters(), all);
        } else {
            // At 0.028 s a character, 0.1 s reveals floor(0.1 / 0.028) = 3 characters. The full
            // text takes 0.028 × its length, plus 0.05 s of margin.
            EXPECT_EQ(demo->revealedMessageCharacters(), 3);
            to(4.92 + 0.028 * all + 0.05);
            EXPECT_EQ(demo->revealedMessageCharacters(), all);
        }
    }
}

TEST_F(TourDemoTest, framingZoomsOutToFitAndStaysInsideTheScene)
{
    struct Case {
        QRectF rect;
        double scale;
    };
    // The scale never goes above 1, and a wide or tall rect shrinks it. 560 wide gives 0.5, and
    // 380 × 300 is limited by its height, giving 172/300. A zero-width rect still gets 1.
    const Case cases[] = {
        {QRectF(200, 200, 100, 40), 1},
        {QRectF(40, 200, 560, 100), 0.5},
        {QRectF(100, 100, 380, 300), 172.0 / 300},
        {QRectF(200, 200, 0, 40), 1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(TourDemo::framing(c.rect).scale, c.scale);
    }
    // Small rects in the scene's corners do not get centred on. Their focus is pushed inwards, to
    // (154, 100) and (486, 460), so the camera stays inside the scene.
    const TourDemo::Camera corner = TourDemo::framing(QRectF(0, 0, 20, 10));
    EXPECT_EQ(corner.focus, QPointF(154, 100));
    const TourDemo::Camera far = TourDemo::framing(QRectF(620, 550, 20, 10));
    EXPECT_EQ(far.focus, QPointF(486, 460));
}

TEST_F(TourDemoTest, notchFormIsLaidOutAroundTheMeasuredNotch)
{
    harness.screens.setScreens({FakeScreens::notchedScreen()});
    auto demo = film(TourDemo::Kind::seeYourDay);
    const QRectF c = compact(*demo);
    const NotchGeometry g = demo->model().geometry.peek();
    // The notch is centred at x 320, so the pill starts the leading wing's width left of 320 −
    // 100. It spans wing + notch + 32 for the trailing side, at the notch's height of 32.
    EXPECT_DOUBLE_EQ(g.notchWidth, 200);
    EXPECT_DOUBLE_EQ(c.height(), 32);
    EXPECT_DOUBLE_EQ(c.left(), 320 - 100 - g.leadingWingWidth);
    EXPECT_DOUBLE_EQ(c.width(), g.leadingWingWidth + 200 + 32);

    // With no screens the same layout gives a plain bar 24 high, centred on x 320.
    harness.screens.setScreens({});
    demo->layOut(GhostContent::task(QStringLiteral("do spanish hw")), false, false);
    const QRectF bar = compact(*demo);
    EXPECT_DOUBLE_EQ(bar.height(), 24);
    EXPECT_DOUBLE_EQ(bar.center().x(), 320);
}

// The films lay the top centre out as the real layout pass does: without a
// hardware notch the add field and a message widen it, a notch keeps its width.
TEST_F(TourDemoTest, theTopCentreWidensForTheFieldAndAMessageOnlyWithoutANotch)
{
    const GhostContent shown = GhostContent::task(QStringLiteral("do spanish hw"));
    const double message = MessagePillPanel::idealWidth(TourDemo::timeUp(), harness.measurer);
    struct Case {
        const char* name;
        Screen screen;
        bool fieldOpen;
        bool messageOut;
        double width; // 0: the row's own width
    };
    const Case cases[] = {
        {"no notch, closed", FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 32), false, false, 0},
        {"no notch, field open", FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 32), true, false, kAttachedWidth},
        {"no notch, message out", FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 32), false, true,
            std::min(message, kAttachedWidth)},
        {"notch, field open", FakeScreens::notchedScreen(), true, false, 0},
        {"notch, message out", FakeScreens::notchedScreen(), false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness.screens.setScreens({c.screen});
        elapsed = 0;
        auto demo = film(TourDemo::Kind::seeYourDay);
        demo->layOut(shown, false, false);
        const double own = compact(*demo).width();
        demo->layOut(shown, c.fieldOpen, c.messageOut);
        const QRectF widened = compact(*demo);
        // Widening only grows the row: expected is the larger of its own width and the case's
        // width. A notch keeps its own width.
        EXPECT_DOUBLE_EQ(widened.width(), c.width > 0 ? std::max(own, c.width) : own);
        // The model's geometry must report the same width as the compact rect, so the two are laid
        // out together.
        EXPECT_DOUBLE_EQ(demo->model().geometry.peek().width(), widened.width());
        if (demo->model().geometry.peek().notchWidth == 0) {
            EXPECT_DOUBLE_EQ(widened.center().x(), TourDemo::kNotchCentreX) << "the bar stays centred";
        }
    }
}

// The timer film shows the program's own message pill: at the top centre of a
// display without a notch its three buttons stand in one row.
TEST_F(TourDemoTest, timerFilmShowsTheRealMessagePill)
{
    struct Case {
        GhostPlacement placement;
        Colorway colorway;
    };
    const Case cases[] = {
        {GhostPlacement(), Colorway::black},
        {GhostPlacement::spot(GhostSpot::topRight), Colorway::light},
        {GhostPlacement::spot(GhostSpot::bottomLeft), Colorway::lavender},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement.saved().toStdString());
        elapsed = 0;
        // Built by hand because the colorway differs from case to case. The pill view exists only
        // while the message is out.
        auto demo = std::make_unique<TourDemo>(
            TourDemo::Kind::timer, c.colorway, c.placement, QStringLiteral("Ctrl+T"), harness.context(), &harness.screens);
        demo->show();
        EXPECT_EQ(demo->scene()->messageView(), nullptr);
        to(4.92 + 0.3);
        MessagePillView* pill = demo->scene()->messageView();
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->fields().message, TourDemo::timeUp());
        EXPECT_EQ(pill->fields().opensUp, c.placement.opensUp());
        // The pill's palette follows both the colorway and whether the placement is the notch.
        EXPECT_EQ(pill->fields().palette, palette(c.colorway, c.placement.isNotch()));
        EXPECT_TRUE(pill->fields().typesOut);
        const QRectF k = compact(*demo);
        // The pill's width in whole pixels is the gap between the rounded edges of the compact
        // rect.
        EXPECT_EQ(pill->width(), qRound(k.right()) - qRound(k.left()));
        EXPECT_EQ(pill->height(), int(TourDemo::messageHeight(pill->width(), harness.measurer)));
        // Where the pill meets the character.
        const QRect frame(pill->mapTo(demo->scene(), QPoint(0, 0)), pill->size());
        if (c.placement.opensUp()) {
            // QRect::bottom() is inclusive, so bottom() + 1 is the pill's true lower edge.
            EXPECT_NEAR(frame.bottom() + 1, k.top(), 1);
        } else {
            EXPECT_NEAR(frame.top(), k.bottom(), 1);
        }
        const QWidget* done = pill->buttonView(PillMessage::Button::done);
        const QWidget* dismiss = pill->buttonView(PillMessage::Button::dismiss);
        ASSERT_TRUE(done && dismiss);
        EXPECT_EQ(done->y(), dismiss->y()) << "the buttons stand in one row";
        // The dismiss button must fit inside the pill's width, on the same row as done.
        EXPECT_LE(dismiss->geometry().right(), pill->width());
        to(4.92 + 3.6 + 0.2 + kEpsilon);
        EXPECT_EQ(demo->scene()->messageView(), nullptr) << "the pill goes with the film's message";
    }
}

TEST_F(TourDemoTest, theListIsAtLeastWideAndAlignsToTheColumn)
{
    struct Case {
        GhostSpot spot;
    };
    // Covers a left, a right and two middle columns, both placements that open down and one that
    // opens up. The expanded list is pinned to the compact pill on the side its column names.
    for (GhostSpot spot : {GhostSpot::topLeft, GhostSpot::topRight, GhostSpot::bottomMiddle, GhostSpot::notch}) {
        elapsed = 0;
        auto demo = film(TourDemo::Kind::seeYourDay, GhostPlacement::spot(spot));
        const QRectF c = compact(*demo);
        const QRectF e = expanded(*demo);
        EXPECT_GE(e.width(), kMinimumExpandedWidth);
        switch (GhostPlacement::spot(spot).column()) {
        case GhostSpotColumn::left:
            EXPECT_DOUBLE_EQ(e.left(), c.left());
            break;
        case GhostSpotColumn::right:
            EXPECT_DOUBLE_EQ(e.right(), c.right());
            break;
        case GhostSpotColumn::middle:
            EXPECT_DOUBLE_EQ(e.center().x(), c.center().x());
            break;
        }
        // A list that opens upwards keeps its bottom edge on the pill's bottom edge.
        if (GhostPlacement::spot(spot).opensUp()) {
            EXPECT_DOUBLE_EQ(e.bottom(), c.bottom());
        } else {
            EXPECT_DOUBLE_EQ(e.top(), c.top());
        }
    }
}

TEST_F(TourDemoTest, theSampleDays)
{
    const QDateTime now = harness.queue.now();
    const DayState day = TourDemo::sampleDay(now);
    ASSERT_EQ(day.tasks.size(), 4);
    EXPECT_EQ(day.currentTask()->title, QStringLiteral("do spanish hw"));
    EXPECT_EQ(day.doneCount(), 1);
    // The first task started 54 s before now, which is six seconds short of the minute the message
    // text names.
    const DayState timed = TourDemo::timedDay(6, now);
    EXPECT_EQ(*timed.tasks.front().runningSince, now.addSecs(-54));
    EXPECT_EQ(TourDemo::timeUp().text, QStringLiteral("your 1m is up. still on it?"));
    EXPECT_EQ(TourDemo::timeUp().buttons,
        (std::vector{PillMessage::Button::done, PillMessage::Button::plusTen, PillMessage::Button::dismiss}));
}

TEST_F(TourDemoTest, onlyTheClickingFilmsShowThePointer)
{
    EXPECT_FALSE(TourDemoScene::showsPointer(TourDemo::Kind::addTask));
    EXPECT_FALSE(TourDemoScene::showsPointer(TourDemo::Kind::timer));
    EXPECT_TRUE(TourDemoScene::showsPointer(TourDemo::Kind::seeYourDay));
    EXPECT_TRUE(TourDemoScene::showsPointer(TourDemo::Kind::colors));
    // A field rect of zero height counts as not shown, which is how the closing field ends up
    // hidden.
    EXPECT_FALSE(TourDemoScene::showsField(PanelRect(0, 0, 200, 0)));
    EXPECT_TRUE(TourDemoScene::showsField(PanelRect(0, 0, 200, 36)));
}

TEST_F(TourDemoTest, hidingStopsTheFilmAndEverythingItRuns)
{
    // Hides each film at 1.72 s, while it is mid-pass.
    for (TourDemo::Kind kind : {TourDemo::Kind::addTask, TourDemo::Kind::seeYourDay, TourDemo::Kind::timer, TourDemo::Kind::colors}) {
        elapsed = 0;
        auto demo = film(kind);
        // Mid-pass, with animations running.
        to(1.62 + 0.1);
        demo->hide();
        EXPECT_FALSE(demo->isPlaying());
        // The driver's next frame finds nothing left to move and stops.
        harness.queue.advance(AnimationDriver::kFrameInterval);
        harness.queue.runUntilIdle();
        EXPECT_FALSE(harness.driver.isTicking()) << int(kind);
        EXPECT_EQ(harness.queue.pendingTimedCount(), 0) << int(kind);
        // Even 30 s later no new pass has begun, so no timer was left behind to restart the film.
        harness.queue.advance(30);
        EXPECT_EQ(demo->passCount(), 1);
    }
}

TEST_F(TourDemoTest, changingTheKindStartsTheNewFilmFromTheSampleDay)
{
    auto demo = film(TourDemo::Kind::timer);
    to(1);
    // After 1 s of the timer film the kind changes. Pass count stays 1, the four-task sample day
    // comes back, and the timer's ring override is cleared.
    demo->setKind(TourDemo::Kind::seeYourDay);
    EXPECT_EQ(demo->passCount(), 1);
    EXPECT_EQ(demo->model().state.peek().tasks.size(), 4);
    EXPECT_FALSE(demo->model().ringOverride.peek());
}
