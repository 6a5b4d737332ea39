/*
 * Tests TourBubble, which shows lines of a guided tour in a floating panel placed beside the
 * pointer and gliding after it, along with TourBubbleView's static sizing and palette. The fixture
 * extends FloatingPanelTest with a fake pointer at (700, 500) and a bubble built on the base's
 * screens, context and window system. Time moves only through queue.advance, and tick steps it in
 * whole follow intervals. say replaces the current line while queue makes a line wait behind it;
 * each line carries how many seconds it shows, the panel fades in and out around it, and an arrow
 * marker in its text is turned toward the character or dropped.
 */
#include "app/Tour/TourBubble.h"

#include "app/Character/FaceView.h"
#include "app/Overlay/Panels/FloatingPanelHarness.h"
#include "app/Tour/TourBubbleView.h"
#include "platform/Panels/Panel.h"
#include "platform/Pointer/FakePointer.h"
#include "platform/Text/QtTextMeasurer.h"
#include "support/QtPrinters.h"
#include "support/Snapshot.h"

#include <QPainter>

#include <map>

using namespace brindo;

namespace {

// The marker placed in line text where an arrow toward the character should appear.
const QString kArrow = TourLine::arrowToGhost;

class TourBubbleTest : public test::FloatingPanelTest {
protected:
    // Expected panel sizes come from the same fittingSize and measurer the bubble uses, so they
    // match exactly.
    QSizeF sizeFor(const QString& text) const { return TourBubbleView::fittingSize(text, measurer); }
    // A frame tick of the follow timer.
    void tick(int frames = 1) { queue.advance(frames * TourBubble::kFollowInterval); }

    FakePointer pointer{{700, 500}};
    TourBubble bubble{screens, pointer, context, windowSystem};
};

} // namespace

TEST_F(TourBubbleTest, saysALineBesideThePointerAndFadesIn)
{
    // Its window is built by the first line, not before.
    bubble.hide();
    EXPECT_FALSE(bubble.isBuilt());
    // The second argument sets the model's happy flag, and with it true the face shows its done
    // state.
    bubble.say({QStringLiteral("hello"), 3}, true);
    EXPECT_TRUE(bubble.isShowing());
    EXPECT_EQ(bubble.model().text.peek(), QStringLiteral("hello"));
    EXPECT_EQ(bubble.view().faceView()->fields().state, FaceState::done);
    const QSizeF size = sizeFor(QStringLiteral("hello"));
    // Beside the pointer at (700, 500), the frame starts at x 686, 14 before it, and ends in y at
    // 512, 12 past it.
    EXPECT_EQ(bubble.panel().frame(), Rect(686, 512 - size.height(), size.width(), size.height()));
    EXPECT_TRUE(bubble.panel().isOrderedIn());
    // Ordered in at alpha 0, the panel becomes fully opaque 0.2 s later.
    EXPECT_DOUBLE_EQ(bubble.panel().alpha(), 0);
    queue.advance(0.2);
    EXPECT_DOUBLE_EQ(bubble.panel().alpha(), 1);
}

TEST_F(TourBubbleTest, queuedLinesFollowInTurnThenTheBubbleFadesAndRests)
{
    bubble.say({QStringLiteral("one"), 2}, false);
    // Queued lines wait in order in `waiting` while the first one shows.
    bubble.queue({QStringLiteral("two"), 3}, true);
    bubble.queue({QStringLiteral("three"), 1}, false);
    EXPECT_EQ(bubble.waiting.size(), 2u);
    // The first line's 2 s end at exactly 2.0 s, not at 1.99.
    queue.advance(1.99);
    EXPECT_EQ(bubble.model().text.peek(), QStringLiteral("one"));
    queue.advance(0.01);
    EXPECT_EQ(bubble.model().text.peek(), QStringLiteral("two"));
    EXPECT_TRUE(bubble.model().happy.peek());
    queue.advance(3);
    EXPECT_EQ(bubble.model().text.peek(), QStringLiteral("three"));
    EXPECT_FALSE(bubble.model().happy.peek());
    EXPECT_TRUE(bubble.waiting.empty());
    queue.advance(1);
    // The line's time is up: it stops following at once and fades over 0.3 s.
    EXPECT_FALSE(bubble.isShowing());
    EXPECT_TRUE(bubble.panel().isOrderedIn());
    queue.advance(0.3);
    // After the 0.3 s fade the panel is ordered out, but line() still gives the last line said.
    EXPECT_FALSE(bubble.panel().isOrderedIn());
    EXPECT_EQ(bubble.line(), (TourLine{QStringLiteral("three"), 1}));
    // The face may still be opening its eyes from a blink cut short.
    queue.advance(1);
    EXPECT_TRUE(atRest());
}

TEST_F(TourBubbleTest, queueOnAHiddenOrFadingBubbleSaysTheLineAtOnce)
{
    // With nothing showing, queue says the line at once rather than keep it waiting.
    bubble.queue({QStringLiteral("first"), 1}, false);
    EXPECT_EQ(bubble.model().text.peek(), QStringLiteral("first"));
    EXPECT_TRUE(bubble.waiting.empty());
    queue.advance(1.1);
    EXPECT_FALSE(bubble.isShowing());
    // At 1.1 s the first line's 1 s is up and it is fading, so a line queued now is also said at
    // once.
    bubble.queue({QStringLiteral("again"), 2}, false);
    EXPECT_EQ(bubble.model().text.peek(), QStringLiteral("again"));
    // The earlier fade's end leaves the bubble up.
    queue.advance(0.5);
    EXPECT_TRUE(bubble.panel().isOrderedIn());
    EXPECT_DOUBLE_EQ(bubble.panel().alpha(), 1);
}

TEST_F(TourBubbleTest, aSayWhileShowingReplacesTheLineAndRestartsItsTime)
{
    bubble.say({QStringLiteral("one"), 2}, false);
    bubble.queue({QStringLiteral("later"), 2}, false);
    queue.advance(1.5);
    // say replaces the showing line and refits the frame to the new text, while the queued line
    // keeps waiting.
    bubble.say({QStringLiteral("instead of one"), 2}, true);
    EXPECT_EQ(bubble.model().text.peek(), QStringLiteral("instead of one"));
    EXPECT_EQ(bubble.panel().frame().size(), Size(sizeFor(QStringLiteral("instead of one")).width(),
                                                 sizeFor(QStringLiteral("instead of one")).height()));
    // The new line's 2 s count from its say at 1.5 s, so "later" appears only at 3.5 s.
    queue.advance(1.9);
    EXPECT_EQ(bubble.model().text.peek(), QStringLiteral("instead of one"));
    queue.advance(0.1);
    EXPECT_EQ(bubble.model().text.peek(), QStringLiteral("later"));
}

TEST_F(TourBubbleTest, hideKeepsTheWaitingLines)
{
    bubble.say({QStringLiteral("one"), 2}, false);
    bubble.queue({QStringLiteral("two"), 2}, false);
    // hide ends the line and the fade but keeps the queue: five seconds on, one line still waits
    // and nothing else is pending.
    bubble.hide();
    queue.advance(5);
    EXPECT_FALSE(bubble.panel().isOrderedIn());
    EXPECT_EQ(bubble.waiting.size(), 1u);
    EXPECT_TRUE(atRest());
}

TEST_F(TourBubbleTest, theArrowMarkerPointsAtTheCharacterOrDisappears)
{
    const struct {
        const char* name;
        QString text;
        std::optional<Point> ghost;
        QString shown;
    } cases[] = {
        {"no character", QStringLiteral("look %1 here").arg(kArrow), std::nullopt, QStringLiteral("look  here")},
        {"character above", QStringLiteral("look %1 here").arg(kArrow), Point{756, 950}, QStringLiteral("look \u2191 here")},
        {"character left", QStringLiteral("%1 there").arg(kArrow), Point{100, 500}, QStringLiteral("\u2190 there")},
        {"no marker", QStringLiteral("just words"), Point{100, 500}, QStringLiteral("just words")},
        {"two markers", QStringLiteral("%1 and %1").arg(kArrow), std::nullopt, QStringLiteral(" and ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ghostCenter gives the character's centre, or nothing when there is none, and each case
        // says its line anew with it.
        bubble.ghostCenter = [ghost = c.ghost] { return ghost; };
        bubble.say({c.text, 2}, false);
        EXPECT_EQ(bubble.model().text.peek(), c.shown);
    }
}

TEST_F(TourBubbleTest, theArrowIsReaimedFromTheBubbleAndTheTextChangesOnlyWithIt)
{
    Point ghost{756, 950};
    bubble.ghostCenter = [&ghost] { return std::optional<Point>(ghost); };
    bubble.say({QStringLiteral("over there %1").arg(kArrow), 10}, false);
    int changes = 0;
    // Counting change notices shows that re-aiming on every tick leaves the text alone while the
    // arrow stays the same.
    const Subscription counting = bubble.model().text.subscribe([&] { ++changes; });
    tick(10);
    EXPECT_EQ(changes, 0);
    // Right of the bubble's centre, at its height: a right arrow now.
    const Rect frame = bubble.panel().frame();
    // 400 past the frame's right edge, level with its middle.
    ghost = {frame.maxX() + 400, frame.midY()};
    tick();
    EXPECT_EQ(bubble.model().text.peek(), QStringLiteral("over there \u2192"));
    EXPECT_EQ(changes, 1);
    // The character gone: the marker goes too.
    bubble.ghostCenter = [] { return std::optional<Point>(); };
    tick();
    EXPECT_EQ(bubble.model().text.peek(), QStringLiteral("over there "));
}

TEST_F(TourBubbleTest, glidesAfterThePointerAndLandsExactlyOnTheTarget)
{
    bubble.say({QStringLiteral("hello"), 10}, false);
    const Point start = bubble.position();
    pointer.setLocation({800, 500});
    tick();
    // Each tick closes 0.28 of the gap to the target: the pointer moving 100 right moves the
    // target from 686 to 786, so the first step is 28.
    EXPECT_DOUBLE_EQ(bubble.position().x, start.x + 100 * 0.28);
    EXPECT_EQ(bubble.panel().frame().origin(), bubble.position());
    tick(60);
    // Sixty ticks later the bubble sits exactly on the target, and the panel frame has followed
    // the position throughout.
    EXPECT_EQ(bubble.position(), (Point{786, start.y}));
    EXPECT_EQ(bubble.panel().frame().origin(), (Point{786, start.y}));
}

TEST_F(TourBubbleTest, keepsOnTheScreenBesideThePointer)
{
    const QSizeF s = sizeFor(QStringLiteral("hello"));
    const double w = s.width();
    const double h = s.height();
    const struct {
        const char* name;
        Point pointer;
        Point origin;
    } cases[] = {
        {"middle", {700, 500}, {686, 512 - h}},
        {"right edge", {1450, 500}, {1464 - w, 512 - h}},
        {"bottom edge", {700, 40}, {686, 28}},
        {"bottom-right corner", {1450, 40}, {1464 - w, 28}},
        {"pinned to the right inset", {1500, 500}, {1504 - w, 512 - h}},
        {"off every screen", {-500, -500}, {8, 8}},
    };
    // Near the right edge the frame's far side ends 14 past the pointer (1450 + 14 − w); further
    // right it is pinned with its far side at 1504, and off every screen it goes to (8, 8).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pointer.setLocation(c.pointer);
        bubble.say({QStringLiteral("hello"), 1}, false);
        EXPECT_EQ(bubble.position(), c.origin);
        // Two seconds let each 1 s line end and fade before the next case.
        queue.advance(2);
    }
}

TEST_F(TourBubbleTest, aBubbleTooBigForTheScreenKeepsToItsRightAndTopInsets)
{
    // A 100 × 100 screen, too small for the bubble, so only the insets decide where it goes.
    screens.setScreens({FakeScreens::plainScreen(Rect(0, 0, 100, 100))});
    pointer.setLocation({50, 50});
    bubble.say({QStringLiteral("hello"), 1}, false);
    const QSizeF s = sizeFor(QStringLiteral("hello"));
    // The right edge keeps its 8 inset: x = 100 − 8 − w.
    EXPECT_EQ(bubble.position(), (Point{100 - 8 - s.width(), 68 - 8 - s.height()}));
}

// After a change of the displays the bubble stands beside the pointer on
// the screen it is on now at once, without gliding there from the old place.
TEST_F(TourBubbleTest, aChangeOfScreensPutsAShowingBubbleBesideThePointerAtOnce)
{
    const QSizeF s = sizeFor(QStringLiteral("hello"));
    pointer.setLocation({1450, 900});
    bubble.say({QStringLiteral("hello"), 10}, false);
    pointer.setLocation({1000, 700});
    // Swapping the screens must move a showing bubble straight to its new place beside the
    // pointer.
    screens.setScreens({FakeScreens::plainScreen(Rect(0, 0, 1024, 768), 25)});
    const Point beside{1014 - s.width(), 712 - s.height()};
    EXPECT_EQ(bubble.position(), beside) << "kept inside the smaller screen's right inset";
    EXPECT_EQ(bubble.panel().frame().origin(), beside);
    // One tick after the jump it stays put, so no glide from the old place is left pending.
    tick();
    EXPECT_EQ(bubble.position(), beside);
}

TEST_F(TourBubbleTest, fadesRunWithReducedMotion)
{
    // Reduced motion still fades: 0.1 s in, the alpha lies strictly between 0 and 1.
    ReduceMotion::setOverride(true);
    bubble.say({QStringLiteral("hello"), 1}, false);
    queue.advance(0.1);
    EXPECT_GT(bubble.panel().alpha(), 0);
    EXPECT_LT(bubble.panel().alpha(), 1);
}

TEST_F(TourBubbleTest, aNewLineCrossFadesWithTheOld)
{
    bubble.say({QStringLiteral("one"), 5}, false);
    queue.advance(0.5);
    bubble.say({QStringLiteral("two"), 5}, false);
    // Saying over a showing line keeps one leaving copy of the old text, gone within 0.15 s.
    EXPECT_EQ(bubble.view().leavingTextCount(), 1);
    queue.advance(0.15);
    EXPECT_EQ(bubble.view().leavingTextCount(), 0);
}

namespace {

// Text widths the test sets, by text.
class TableMeasurer final : public TextMeasurer {
public:
    std::map<QString, double> widths;
    // std::map::at throws for any text missing from the table, so each test may measure only the
    // texts it lists; every wrapped height is 15.
    double width(const QString& text, const QFont&) const override { return widths.at(text); }
    double wrappedHeight(const QString&, const QFont&, double) const override { return 15; }
};

} // namespace

TEST(TourBubbleView, theTextColumnIsTheTextRoundedUpPlusAPointAtMost190)
{
    TableMeasurer measurer;
    measurer.widths = {{"a", 100.2}, {"b", 188.5}, {"c", 188}, {"d", 400}};
    // Rounded up, plus one, capped at 190: 100.2 → 102, 188.5 → 190, 188 → 189, 400 → 190.
    EXPECT_DOUBLE_EQ(TourBubbleView::textWidth("a", measurer), 102);
    EXPECT_DOUBLE_EQ(TourBubbleView::textWidth("b", measurer), 190);
    EXPECT_DOUBLE_EQ(TourBubbleView::textWidth("c", measurer), 189);
    EXPECT_DOUBLE_EQ(TourBubbleView::textWidth("d", measurer), 190);
}

TEST_F(TourBubbleTest, theBubbleIsAlwaysLight)
{
    // The palette is static and takes no colourway or appearance, so it is fixed to these tinted
    // colours.
    EXPECT_EQ(TourBubbleView::palette(), Palette::tinted(0xF7F7F9, 0x1C1C1E, 0x2E7D4F));
}

TEST_F(TourBubbleTest, rendersWithItsArrow)
{
    // The real measurer is used so that the snapshots show true text layout.
    QtTextMeasurer real;
    const ViewContext realContext{queue, queue, real};
    const struct {
        const char* name;
        QString text;
        bool happy;
    } cases[] = {
        {"arrow", QStringLiteral("that's me up there \u2197"), false},
        {"happy", QStringLiteral("nice, that's done!"), true},
        {"long", QStringLiteral("drag me anywhere you like \u2199 or drop me back into the notch when you're done"), false},
    };
    for (const auto& c : cases) {
        TourBubbleModel model;
        model.text.set(c.text);
        model.happy.set(c.happy);
        TourBubbleView view(model, realContext);
        // Each view is sized with fittingSize for its own text, as the bubble sizes its panel.
        view.resize(TourBubbleView::fittingSize(c.text, real).toSize());
        view.show();
        const QImage bubbleImage = test::render(view, 2);
        QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // The grey backdrop is only for the saved snapshot; the checks below read a render with no
        // backdrop.
        image.fill(QColor(0x8E, 0x93, 0x9C));
        QPainter(&image).drawImage(QPointF(0, 0), bubbleImage);
        test::saveSnapshot(image, QStringLiteral("bubble-%1").arg(c.name));
        // The card is light, the margin clear but for the shadow below it.
        const QImage plain = test::render(view);
        // 35 in from the right and 36 down lands on the card, which must be exactly the palette's
        // fill.
        EXPECT_EQ(plain.pixelColor(view.width() - 35, 36).rgb(), TourBubbleView::palette().fill.rgb());
        EXPECT_EQ(plain.pixelColor(2, 2).alpha(), 0);
        // Mid-width and 30 above the bottom lies the margin below the card, where some shadow must
        // show.
        EXPECT_GT(plain.pixelColor(view.width() / 2, view.height() - 30).alpha(), 0);
    }
}
