/*
 * Checks GhostView, a row widget with a title, a face and an optional timer ring. Its static
 * helpers are tested as pure functions with real or fake text measurers: corner radii, wing and
 * label widths, layout and host rect. The widget itself is tested through rendered images. Widget
 * tests run animations on a ManualMainQueue, so time moves only when queue.advance is called.
 * Pixel checks read areas computed by GhostView::layout, so they follow the geometry the row
 * paints with. The last test draws each main form in every colorway into one snapshot sheet.
 */
#include "app/Overlay/Views/GhostView.h"

#include "app/Character/FaceView.h"
#include "app/Overlay/Model/Colorway.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/TimerRingView.h"
#include "app/Overlay/Model/TitleTruncator.h"
#include "core/Model/TitleParser.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Text/FakeTextMeasurer.h"
#include "platform/Text/QtTextMeasurer.h"
#include "support/QtPrinters.h"
#include "support/Snapshot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace brindo;

namespace {

// The base notch geometry: with it fittingSize is 180 + 100 + 32 = 312 by 32, and the face centre
// lands at 100 + 180 + 16 = 296, the middle of the last 32 points.
const NotchGeometry kNotchRow{180, 100, 32, 32};

// Width in the row's task font as Qt measures it, the reference that QtTextMeasurer-based results
// are compared against.
double realWidth(const QString& text)
{
    return QFontMetricsF(GhostView::taskFont()).horizontalAdvance(text);
}

// Base fields for a notch row with the focused face; each test changes single fields from here, so
// a case differs from the base only where it says.
GhostView::Fields notchFields(GhostContent content = GhostContent::task(QStringLiteral("stretch")))
{
    GhostView::Fields fields;
    fields.geometry = kNotchRow;
    fields.content = std::move(content);
    fields.faceState = FaceState::focused;
    return fields;
}

// Whether a pixel shows something brighter than the black fill.
bool isLit(const QColor& c)
{
    // Any channel above 60 counts, so coloured strokes are lit as well as white ones.
    return std::max({c.red(), c.green(), c.blue()}) > 60;
}

// The first row (from the top) of `area` with a lit pixel; -1 when none.
int topmostLitRow(const QImage& image, const QRect& area)
{
    // Rows are scanned top down, so a larger result means the drawing sits lower; the rise tests
    // compare these values.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isLit(image.pixelColor(x, y))) {
                return y;
            }
        }
    }
    return -1;
}

// Highest single channel over the area, 0 for an all-black or empty area; the tests use it to tell
// ink (240 or more) from muted text.
int brightestChannel(const QImage& image, const QRect& area)
{
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            most = std::max({most, c.red(), c.green(), c.blue()});
        }
    }
    return most;
}

class GhostViewTest : public ::testing::Test {
protected:
    // The reduce-motion override is reset after every test, so a value forced by one test does not
    // carry into the next.
    void TearDown() override { ReduceMotion::setOverride(std::nullopt); }

    // Sizes the row to its fitting size and shows it; the animation tests need a shown row, since
    // a row not yet on screen takes new fields at once.
    std::unique_ptr<GhostView> shownRow(const GhostView::Fields& fields)
    {
        auto row = std::make_unique<GhostView>(context);
        row->setFields(fields);
        row->resize(GhostView::fittingSize(fields).toSize());
        row->show();
        return row;
    }

    // The title's box in a row that fills its widget.
    QRect labelArea(const GhostView& row) const
    {
        // Four points of slack above and below keep pixels just outside the measured line inside
        // the checked area.
        return GhostView::layout(row.fields(), QRectF(row.rect()), measurer).label.toAlignedRect().adjusted(0, -4, 0, 4);
    }

    ManualMainQueue queue;
    // The queue is passed in both places the driver and the context take it, so queue.advance
    // steps every animation these rows start.
    AnimationDriver driver{queue, queue};
    QtTextMeasurer measurer;
    ViewContext context{queue, queue, measurer};
};

} // namespace

TEST(GhostViewBackground, cornersFollowTheOpenEdgeAndTheForm)
{
    struct Case {
        bool opensUp, isPill, flatBottom;
        double top, bottom;
    };
    // Expected radii: a plain row rounds only the edge it opens away from (10 at the bottom when
    // opening down), and a pill rounds both edges by 16. flatBottom zeroes the edge away from the
    // opening, the bottom when opening down and the top when opening up.
    const Case cases[] = {
        {false, false, false, 0, 10},
        {false, false, true, 0, 0},
        {false, true, false, 16, 16},
        {false, true, true, 16, 0},
        {true, false, false, 10, 0},
        {true, false, true, 0, 0},
        {true, true, false, 16, 16},
        {true, true, true, 0, 16},
    };
    for (const Case& c : cases) {
        const GhostView::Corners corners = GhostView::backgroundCorners(c.opensUp, c.isPill, c.flatBottom);
        EXPECT_EQ(corners, (GhostView::Corners{c.top, c.bottom}))
            << "opensUp " << c.opensUp << " isPill " << c.isPill << " flatBottom " << c.flatBottom;
    }
}

TEST(GhostViewText, wingWidthIsTheRealTextWidthRoundedUpPlusPadding)
{
    const QtTextMeasurer measurer;
    for (const GhostContent& content : {GhostContent::allDone(), GhostContent::empty(), GhostContent::greeting(),
             GhostContent::task(QStringLiteral("call mom"))}) {
        const QString text = content.displayText();
        // Each wing is the measured width rounded up to a whole point plus 20 of padding; a
        // 43.2-point text gives 44 + 20 = 64.
        EXPECT_DOUBLE_EQ(GhostView::textWingWidth(content, measurer), std::ceil(realWidth(text)) + 20)
            << text.toStdString();
    }
    // An empty title still gets the 20 points of padding.
    EXPECT_DOUBLE_EQ(GhostView::textWingWidth(GhostContent::task(QString()), measurer), 20);
}

TEST(GhostViewText, aLongTitleIsCutAndItsWingCappedAt150)
{
    const QtTextMeasurer measurer;
    const GhostContent long_ = GhostContent::task(
        QStringLiteral("write the quarterly report for the whole team and send it before lunch"));
    // The title is fitted to 129 points, the short-form label width; its wing is the rounded
    // fitted width plus 20, never above 150.
    const QString fitted = TitleTruncator::fit(long_.displayText(), 129, GhostView::taskFont(), measurer);
    EXPECT_TRUE(fitted.endsWith(TitleTruncator::kEllipsis));
    EXPECT_LE(realWidth(fitted), 129);
    EXPECT_DOUBLE_EQ(
        GhostView::textWingWidth(long_, measurer), std::min(150.0, std::ceil(realWidth(fitted)) + 20));
    EXPECT_LE(GhostView::textWingWidth(long_, measurer), 150);
}

TEST(GhostViewText, timeLeftReserveFitsTheFullLabelAndTimesUp)
{
    const QtTextMeasurer measurer;
    const double timesUp = realWidth(QStringLiteral("time's up"));
    for (const int minutes : {1, 25, 90, 720}) {
        const double full = realWidth(TitleParser::formatSecondsLeft(qint64(minutes) * 60));
        // The reserve is the wider of this duration's label and "time's up", rounded up, plus 48,
        // so even a one-minute timer keeps room for the time's-up text.
        EXPECT_DOUBLE_EQ(GhostView::timeLeftReserve(minutes, measurer), std::ceil(std::max(full, timesUp)) + 48)
            << minutes;
        EXPECT_GE(GhostView::timeLeftReserve(minutes, measurer), std::ceil(timesUp) + 48);
    }
}

TEST(GhostViewText, titleWidthDependsOnTheFormAndTheTimeLeft)
{
    struct Case {
        bool showsLongText;
        std::optional<QString> timeLeft;
        double width;
    };
    // Label widths: 129 in the short form whether or not a time left is shown, 279 with long text,
    // and 80 less (199) when a time-left label shares the long form.
    const Case cases[] = {
        {false, std::nullopt, 129},
        {false, QStringLiteral("25m left"), 129},
        {true, std::nullopt, 279},
        {true, QStringLiteral("25m left"), 199},
    };
    const FakeTextMeasurer measurer(10);
    const QString title(40, QLatin1Char('x'));
    for (const Case& c : cases) {
        GhostView::Fields fields = notchFields(GhostContent::task(title));
        fields.showsLongText = c.showsLongText;
        fields.timeLeft = c.timeLeft;
        EXPECT_EQ(GhostView::labelWidth(fields), c.width);
        // Ten points a character: as many as fit with the ellipsis.
        const QString shown = GhostView::labelText(fields, measurer);
        // 199 / 10 truncates to 19 characters, 279 / 10 to 27 and 129 / 10 to 12.
        EXPECT_EQ(shown.size(), static_cast<int>(c.width / 10)) << shown.toStdString();
    }
}

TEST(GhostViewText, onlyTheEmptyDayAndTheGreetingAreMuted)
{
    EXPECT_TRUE(GhostView::usesMutedText(GhostContent::Kind::empty));
    EXPECT_TRUE(GhostView::usesMutedText(GhostContent::Kind::greeting));
    EXPECT_FALSE(GhostView::usesMutedText(GhostContent::Kind::task));
    EXPECT_FALSE(GhostView::usesMutedText(GhostContent::Kind::allDone));
}

TEST(GhostViewLayout, wingsSitSideBySideAndTheShiftsMoveTitleAndFace)
{
    // Seven points per character and a 15-point line height make every expected box exact.
    const FakeTextMeasurer measurer(7, 15);
    GhostView::Fields fields = notchFields();
    EXPECT_EQ(GhostView::fittingSize(fields), QSizeF(312, 32));
    GhostView::Layout at = GhostView::layout(fields, QRectF(0, 0, 312, 32), measurer);
    EXPECT_EQ(at.frame, QRectF(0, 0, 312, 32));
    // Ten points in, centred vertically at (32 - 15) / 2 = 8.5, and 7 characters of 7 points for
    // "stretch".
    EXPECT_EQ(at.label, QRectF(10, 8.5, 7 * 7, 15));
    EXPECT_EQ(at.faceCentre, QPointF(100 + 180 + 16, 16));
    // The 20-point ring is centred on the face: 296 - 10 = 286 across and (32 - 20) / 2 = 6 down.
    EXPECT_EQ(at.ring, QRectF(286, 6, 20, 20));
    EXPECT_TRUE(at.timeLeft.isEmpty());

    fields.textShift = 30;
    fields.faceShift = 40;
    fields.timeLeft = QStringLiteral("25m left");
    // The 312-point frame is centred in the wider rect (-100 to 412, centre 156), so it still
    // starts at 0. textShift moves the label 30 left (10 - 30 = -20), and faceShift moves the face
    // 40 right (296 + 40 = 336).
    at = GhostView::layout(fields, QRectF(-100, 0, 512, 32), measurer);
    EXPECT_EQ(at.frame, QRectF(0, 0, 312, 32));
    EXPECT_DOUBLE_EQ(at.label.left(), -20);
    EXPECT_DOUBLE_EQ(at.faceCentre.x(), 336);
    // The label's trailing edge is 24 points left of the face's.
    EXPECT_DOUBLE_EQ(at.timeLeft.right(), 336 + 6 - 24);
    // "25m left" is 8 characters at 7 points each.
    EXPECT_DOUBLE_EQ(at.timeLeft.width(), 8 * 7);
}

TEST(GhostViewLayout, hostRectIsCentredOnTheRowAndCoversTheReach)
{
    const QRectF row(400, 0, 312, 32);
    // When the reach is the row itself, the host is just the row's rect.
    EXPECT_EQ(GhostView::hostRect(row, row), QRect(400, 0, 312, 32));
    // The host is symmetric about the row's centre 556, so its half width is the larger of 556 -
    // 380 = 176 and 800 - 556 = 244.
    const QRect host = GhostView::hostRect(row, QRectF(380, 0, 420, 300));
    EXPECT_EQ(QRectF(host).center().x(), row.center().x());
    EXPECT_TRUE(host.contains(QRect(380, 0, 420, 300)));
    // The far side of the reach decides: 800 lies 244 right of the centre.
    EXPECT_EQ(host.left(), 556 - 244);
}

TEST_F(GhostViewTest, theRingShowsOnlyWithATimer)
{
    GhostView::Fields fields = notchFields();
    auto row = shownRow(fields);
    EXPECT_FALSE(row->ringView()->isVisible());
    const QPointF face = GhostView::layout(fields, QRectF(row->rect()), measurer).faceCentre;
    // A point above the face centre that stays dark without a ring and is lit once the ring is
    // drawn.
    const QPoint ringTop(static_cast<int>(face.x()), static_cast<int>(face.y() - 9.25));
    EXPECT_FALSE(isLit(test::render(*row).pixelColor(ringTop)));

    // A timer ending 900 seconds after the queue's current time.
    fields.timerRing = TimerRingState{1800, queue.now().addSecs(900), 0};
    row->setFields(fields);
    EXPECT_TRUE(row->ringView()->isVisible());
    // The ring view takes the ring rect from the layout test, 286, 6, 20 by 20.
    EXPECT_EQ(row->ringView()->geometry(), QRect(286, 6, 20, 20));
    EXPECT_TRUE(isLit(test::render(*row).pixelColor(ringTop)));

    // Dropping the timer hides the ring view again and the sampled point goes dark.
    fields.timerRing.reset();
    row->setFields(fields);
    EXPECT_FALSE(row->ringView()->isVisible());
    EXPECT_FALSE(isLit(test::render(*row).pixelColor(ringTop)));
}

TEST_F(GhostViewTest, theFaceShowsTheGivenStateAndHopsThreePoints)
{
    GhostView::Fields fields = notchFields();
    fields.faceState = FaceState::overtime;
    fields.overtimeHopUntil = queue.now().addSecs(300);
    auto row = shownRow(fields);
    // State and hop deadline pass to the face unchanged.
    EXPECT_EQ(row->faceView()->fields(), (FaceView::Fields{FaceState::overtime, 12, queue.now().addSecs(300)}));
    const int restingTop = row->faceView()->y();
    fields.faceHop = true;
    row->setFields(fields);
    // faceHop alone lifts the face 3 points above its resting top.
    EXPECT_EQ(row->faceView()->y(), restingTop - 3);
}

TEST_F(GhostViewTest, titlesAreInkAndTheEmptyLineIsMuted)
{
    auto row = shownRow(notchFields(GhostContent::task(QStringLiteral("stretch"))));
    // Task titles and the all-done line are drawn in ink, some channel reaching at least 240.
    EXPECT_GE(brightestChannel(test::render(*row), labelArea(*row)), 240);
    row->setFields(notchFields(GhostContent::allDone()));
    EXPECT_GE(brightestChannel(test::render(*row), labelArea(*row)), 240);
    row->setFields(notchFields(GhostContent::empty()));
    const int muted = brightestChannel(test::render(*row), labelArea(*row));
    // The empty-day line is visibly brighter than the fill but no brighter than the black
    // palette's muted blue, plus 2 for anti-aliasing.
    EXPECT_GT(muted, 100);
    EXPECT_LE(muted, Palette::black().muted.blue() + 2);
}

TEST_F(GhostViewTest, hiddenTextKeepsItsRoomAndLeavesTheFaceAlone)
{
    GhostView::Fields fields = notchFields(GhostContent::empty());
    auto row = shownRow(fields);
    const QImage shown = test::render(*row);
    fields.hidesText = true;
    row->setFields(fields);
    const QImage hidden = test::render(*row);
    // With hidesText set the label area has no lit pixel, yet fittingSize stays 312, so the row
    // keeps its width.
    EXPECT_EQ(topmostLitRow(hidden, labelArea(*row)), -1);
    EXPECT_EQ(GhostView::fittingSize(fields), QSizeF(312, 32));
    // The trailing 42 points hold the face, which must render pixel for pixel as before.
    const QRect faceArea(270, 0, 42, 32);
    EXPECT_EQ(shown.copy(faceArea), hidden.copy(faceArea));
}

TEST_F(GhostViewTest, theStrikeLineGrowsAcrossTheTitleInsideAnAnimation)
{
    GhostView::Fields fields = notchFields();
    auto row = shownRow(fields);
    fields.isStruck = true;
    // The change is made inside a 0.3-second ease-out, so the strike grows over time instead of
    // jumping.
    withAnimation(Animation::easeOut(0.3), [&] { row->setFields(fields); });
    queue.advance(0.1);
    EXPECT_GT(row->presentedStrike(), 0.0);
    EXPECT_LT(row->presentedStrike(), 1.0);
    // At 0.4 seconds the animation has ended and the strike is exactly 1.
    queue.advance(0.3);
    EXPECT_DOUBLE_EQ(row->presentedStrike(), 1.0);
    // The line runs across the title's middle, over the gaps between letters.
    const QRectF label = GhostView::layout(fields, QRectF(row->rect()), measurer).label;
    const QImage image = test::render(*row);
    int lit = 0;
    const int y = static_cast<int>(std::floor(label.center().y()));
    // Columns one in from each end are checked; the centre row or the row above may carry the
    // line, allowing for rounding of the centre.
    for (int x = static_cast<int>(label.left()) + 1; x < static_cast<int>(label.right()) - 1; ++x) {
        lit += isLit(image.pixelColor(x, y)) || isLit(image.pixelColor(x, y - 1)) ? 1 : 0;
    }
    // Up to 3 columns may stay unlit.
    EXPECT_GE(lit, static_cast<int>(label.width()) - 3);
}

TEST_F(GhostViewTest, aNewTitleInsideAnAnimationRisesInWhileTheOldFades)
{
    auto row = shownRow(notchFields(GhostContent::task(QStringLiteral("stretch"))));
    // Replacing the title inside the animation keeps the old one as a single leaving label while
    // it fades.
    withAnimation(Animation::easeInOut(0.4), [&] { row->setFields(notchFields(GhostContent::task(QStringLiteral("read")))); });
    EXPECT_EQ(row->leavingLabelCount(), 1);
    queue.advance(0.2);
    // Eight more points below take in the new title while it is still under its resting place.
    const QRect area = labelArea(*row).adjusted(0, -4, 0, 8);
    const QImage midway = test::render(*row);
    // At 0.7 seconds the 0.4-second animation is over and the leaving label is gone.
    queue.advance(0.5);
    const QImage settled = test::render(*row);
    EXPECT_EQ(row->leavingLabelCount(), 0);
    // Mid-way the new title still sits lower than where it comes to rest.
    // The old title ("stretch") is wider, so look past the new one's end.
    const int newWidth = static_cast<int>(realWidth(QStringLiteral("read")));
    const QRect newOnly(area.left(), area.top(), newWidth, area.height());
    EXPECT_GT(topmostLitRow(midway, newOnly), topmostLitRow(settled, newOnly));
}

TEST_F(GhostViewTest, aRowNotYetOnScreenTakesItsFieldsAtOnce)
{
    GhostView row(context);
    GhostView::Fields fields = notchFields();
    fields.isStruck = true;
    fields.textShift = 40;
    // Even inside an animation, an unshown row presents the full strike and keeps no leaving
    // label.
    withAnimation(Animation::easeOut(0.3), [&] { row.setFields(fields); });
    EXPECT_DOUBLE_EQ(row.presentedStrike(), 1.0);
    EXPECT_EQ(row.leavingLabelCount(), 0);
    row.resize(GhostView::fittingSize(fields).toSize());
    row.show();
    // The face stands where the row's widths put it, not on its way there.
    const QPointF face = GhostView::layout(fields, QRectF(row.rect()), measurer).faceCentre;
    EXPECT_NEAR(QRectF(row.faceView()->geometry()).center().x(), face.x(), 0.5);
}

TEST_F(GhostViewTest, aNewTitleOutsideAnAnimationSimplyReplacesTheOld)
{
    auto row = shownRow(notchFields(GhostContent::task(QStringLiteral("stretch"))));
    // With no animation around the change there is no fade, so no leaving label is kept.
    row->setFields(notchFields(GhostContent::allDone()));
    EXPECT_EQ(row->leavingLabelCount(), 0);
}

TEST_F(GhostViewTest, underReduceMotionANewTitleOnlyFades)
{
    ReduceMotion::setOverride(true);
    auto row = shownRow(notchFields(GhostContent::task(QStringLiteral("stretch"))));
    // The animation ignores reduce motion and still runs, so the old title fades as one leaving
    // label. The new title's top row is the same halfway and after settling, so it does not rise.
    withAnimation(Animation::easeInOut(0.4).ignoringReduceMotion(),
        [&] { row->setFields(notchFields(GhostContent::task(QStringLiteral("read")))); });
    EXPECT_EQ(row->leavingLabelCount(), 1);
    queue.advance(0.2);
    const QRect area = labelArea(*row).adjusted(0, -4, 0, 8);
    const int newWidth = static_cast<int>(realWidth(QStringLiteral("read")));
    const QRect newOnly(area.left(), area.top(), newWidth, area.height());
    const int midway = topmostLitRow(test::render(*row), newOnly);
    queue.advance(0.5);
    EXPECT_EQ(midway, topmostLitRow(test::render(*row), newOnly));
}

TEST_F(GhostViewTest, theTimeLeftLabelSitsLeftOfTheRingInTheMutedColour)
{
    GhostView::Fields fields = notchFields();
    fields.timerRing = TimerRingState{1800, queue.now().addSecs(900), 0};
    fields.timeLeft = QStringLiteral("15m left");
    auto row = shownRow(fields);
    // The time-left box comes from the same layout the row paints with.
    const QRect at = GhostView::layout(fields, QRectF(row->rect()), measurer).timeLeft.toAlignedRect();
    const QImage image = test::render(*row);
    EXPECT_NE(topmostLitRow(image, at), -1);
    // The text shows in that box and is no brighter than the muted colour.
    EXPECT_LE(brightestChannel(image, at), Palette::black().muted.blue() + 2);
    fields.timeLeft.reset();
    row->setFields(fields);
    // Without timeLeft the same box stays dark.
    EXPECT_EQ(topmostLitRow(test::render(*row), at), -1);
}

// The row in its main forms, in every scheme, to look at.
TEST_F(GhostViewTest, rowSheetSnapshot)
{
    struct Form {
        const char* name;
        GhostView::Fields fields;
        bool inNotch;
    };
    // A timer with 1200 seconds left, used by the timed form.
    const auto running = TimerRingState{1800, queue.now().addSecs(1200), 0};
    std::vector<Form> forms;
    {
        GhostView::Fields f = notchFields(GhostContent::task(QStringLiteral("stretch the legs")));
        // The leading wing is sized to the form's own text, so each row in the sheet is as wide as
        // its content.
        f.geometry.leadingWingWidth = GhostView::textWingWidth(f.content, measurer);
        f.timerRing = running;
        forms.push_back({"notch, timed task", f, true});
    }
    {
        GhostView::Fields f = notchFields(GhostContent::empty());
        f.geometry.leadingWingWidth = GhostView::textWingWidth(f.content, measurer);
        f.faceState = FaceState::sleepy;
        forms.push_back({"notch, empty day", f, true});
    }
    {
        GhostView::Fields f = notchFields(GhostContent::task(QStringLiteral("reply to the landlord")));
        f.geometry = {0, GhostView::textWingWidth(f.content, measurer), 32, 32};
        f.isPill = true;
        f.isStruck = true;
        f.faceState = FaceState::done;
        forms.push_back({"pill, struck", f, false});
    }
    {
        GhostView::Fields f = notchFields(GhostContent::allDone());
        f.geometry = {0, GhostView::textWingWidth(f.content, measurer), 32, 32};
        f.isPill = true;
        f.opensUp = true;
        f.flatBottom = true;
        f.faceState = FaceState::done;
        forms.push_back({"pill opening up, flat", f, false});
    }
    {
        GhostView::Fields f = notchFields(GhostContent::task(QStringLiteral("water the plants")));
        // The expanded pill gets a fixed 260-point wing for the long text.
        f.geometry = {0, 260, 32, 32};
        f.isPill = true;
        f.flatBottom = true;
        f.showsLongText = true;
        f.faceState = FaceState::overtime;
        // The timer ended 20 seconds ago, giving the overtime ring and a negative time-left text.
        f.timerRing = TimerRingState{1500, queue.now().addSecs(-20), 0};
        f.timeLeft = TitleParser::formatSecondsLeft(-20);
        forms.push_back({"expanded pill, overtime", f, false});
    }
    // One line per scheme, one column per form, at twice the pixels.
    constexpr int kScale = 2;
    constexpr int kRowHeight = 44;
    constexpr int kGap = 16;
    std::vector<int> columns;
    // Columns start 16 points in and advance by each form's fitting width plus the 16-point gap.
    int sheetWidth = kGap;
    for (const Form& form : forms) {
        columns.push_back(sheetWidth);
        sheetWidth += static_cast<int>(GhostView::fittingSize(form.fields).width()) + kGap;
    }
    // One 44-point line per colorway, stored at twice the pixels; the device pixel ratio lets the
    // painter work in points.
    QImage sheet(sheetWidth * kScale, kRowHeight * kScale * static_cast<int>(kAllColorways.size()),
        QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(kScale);
    sheet.fill(QColor(0x9a, 0x9a, 0xa0));
    QPainter painter(&sheet);
    int line = 0;
    for (const Colorway colorway : kAllColorways) {
        for (size_t i = 0; i < forms.size(); ++i) {
            const Form& form = forms[i];
            // Each cell has its own host carrying the palette for its colorway and form; the row
            // is its child and goes with it when the host leaves scope.
            QWidget host;
            const QSize size = GhostView::fittingSize(form.fields).toSize();
            host.resize(size);
            PaletteEnvironment::setPalette(&host, palette(colorway, form.inNotch));
            auto* row = new GhostView(context, &host);
            row->setFields(form.fields);
            row->setGeometry(0, 0, size.width(), size.height());
            host.show();
            // 32-point rows sit centred in the 44-point line, (44 - 32) / 2 = 6 down.
            painter.drawImage(QPoint(columns[i], line * kRowHeight + (kRowHeight - size.height()) / 2),
                test::render(host, kScale));
        }
        ++line;
    }
    painter.end();
    test::saveSnapshot(sheet, QStringLiteral("ghost-rows"));
    // The sheet is for looking at, so the test asserts nothing beyond running to the end.
    SUCCEED();
}
