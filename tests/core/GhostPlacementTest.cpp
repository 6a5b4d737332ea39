/*
 * Checks GhostPlacement, a pill position that is either a named GhostSpot or a free place given as
 * x and y fractions of a screen area. pillFrame turns a placement into a frame clamped inside a
 * margin, and column and opensUp classify it. snapTarget and drop turn a released pill centre into
 * a spot or a free place. saved and fromSaved write and read the placement as text, whatever the
 * locale. Areas have y growing upward, so a y fraction of 1 is the top edge.
 */
#include "core/GhostPlacement.h"
#include "support/QtPrinters.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

using namespace brindo;

namespace brindo {
// Failures show placements in their saved form.
void PrintTo(const GhostPlacement& placement, std::ostream* out)
{
    *out << placement.saved().toStdString();
}
} // namespace brindo

namespace {

GhostPlacement spot(GhostSpot s)
{
    return GhostPlacement::spot(s);
}

GhostPlacement free(double x, double y)
{
    return GhostPlacement::free(x, y);
}

// A 20 x 20 drop target centred on `center`.
GhostPlacement::SpotFrame target(GhostSpot s, Point center)
{
    // The corner is offset by half the side, so the square's centre lands on `center`, which is
    // the point snapTarget measures to.
    return {s, Rect(center.x - 10, center.y - 10, 20, 20)};
}

// Every frame test uses this 200 x 40 pill with an 8 point margin.
const Size pill{200, 40};

} // namespace

TEST(GhostPlacement, freeFramesCentreOnTheFractionsAndStayInsideTheMargin)
{
    struct Case {
        Rect area;
        GhostPlacement placement;
        Point origin;
    };
    const Rect origin0(0, 0, 1000, 800);
    const Rect shifted(100, 50, 1000, 800);
    // The pill is centred on area.x + fx * width and area.y + fy * height, then clamped to keep
    // the margin from each edge. free(0.5, 0.5) in the 1000 x 800 area centres at (500, 400),
    // giving origin (400, 380). free(1, 1) in the shifted area clamps to (1100 - 8 - 200, 850 - 8
    // - 40) = (892, 802). On the negative screen, centre x is -1440 + 720 = -720, giving -820, and
    // y clamps up to -900 + 8.
    const Case cases[] = {
        {origin0, free(0.5, 0.5), {400, 380}},
        {origin0, free(0, 1), {8, 752}},
        {origin0, free(1, 0), {792, 8}},
        {origin0, free(0.01, 0.99), {8, 752}},
        {shifted, free(0.25, 0.75), {250, 630}},
        {shifted, free(0, 0), {108, 58}},
        {shifted, free(1, 1), {892, 802}},
        // A secondary screen left of and below the primary one.
        {Rect(-1440, -900, 1440, 900), free(0.5, 0), {-820, -892}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement.saved().toStdString());
        EXPECT_EQ(c.placement.pillFrame(pill, c.area, 8), Rect(c.origin, pill));
    }
    // The top-left corner of the free range is the top-left spot.
    EXPECT_EQ(free(0, 1).pillFrame(pill, origin0, 8), spot(GhostSpot::topLeft).pillFrame(pill, origin0, 8));
}

TEST(GhostPlacement, theMarginWinsWhenTheAreaIsNarrowerThanThePill)
{
    // No origin keeps every margin in a 100 x 30 area. The result is the bottom-left margin corner
    // (20 + 8, 0 + 8) with the pill's size unchanged, whatever the fractions.
    const Rect narrow(20, 0, 100, 30);
    for (double fraction : {0.0, 0.5, 1.0}) {
        const Rect frame = free(fraction, fraction).pillFrame(pill, narrow, 8);
        EXPECT_EQ(frame.origin(), (Point{28, 8})) << fraction;
        EXPECT_EQ(frame.size(), pill);
    }
}

TEST(GhostPlacement, spotFramesAreTheSpotsOwn)
{
    const Rect area(100, 50, 1000, 800);
    for (GhostSpot s : allGhostSpots) {
        EXPECT_EQ(spot(s).pillFrame(pill, area, 8), pillFrame(s, pill, area, 8));
    }
}

TEST(GhostPlacement, columnAndOpeningDirectionFollowThePlace)
{
    struct Case {
        GhostPlacement placement;
        GhostSpotColumn column;
        bool opensUp;
    };
    // Free places split x into thirds, with both 1/3 and 2/3 counting as middle, and open up only
    // when y is below 0.5: 0.49 opens up, 0.5 does not. Spots open up only in the bottom row.
    const Case cases[] = {
        {free(0.3, 0.2), GhostSpotColumn::left, true},
        {free(0.5, 0.5), GhostSpotColumn::middle, false},
        {free(0.7, 0.9), GhostSpotColumn::right, false},
        {free(1.0 / 3.0, 0.9), GhostSpotColumn::middle, false},
        {free(2.0 / 3.0, 0.49), GhostSpotColumn::middle, true},
        {free(0, 0), GhostSpotColumn::left, true},
        {free(1, 1), GhostSpotColumn::right, false},
        {spot(GhostSpot::notch), GhostSpotColumn::middle, false},
        {spot(GhostSpot::topLeft), GhostSpotColumn::left, false},
        {spot(GhostSpot::rightMiddle), GhostSpotColumn::right, false},
        {spot(GhostSpot::bottomLeft), GhostSpotColumn::left, true},
        {spot(GhostSpot::bottomMiddle), GhostSpotColumn::middle, true},
        {spot(GhostSpot::bottomRight), GhostSpotColumn::right, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement.saved().toStdString());
        EXPECT_EQ(c.placement.column(), c.column);
        EXPECT_EQ(c.placement.opensUp(), c.opensUp);
    }
}

TEST(GhostPlacement, onlyTheNotchSpotIsTheNotch)
{
    EXPECT_TRUE(spot(GhostSpot::notch).isNotch());
    // A default-constructed placement is the notch spot.
    EXPECT_TRUE(GhostPlacement().isNotch());
    EXPECT_FALSE(spot(GhostSpot::topRight).isNotch());
    EXPECT_FALSE(free(0.5, 1).isNotch());
}

TEST(GhostPlacement, equalityComparesCaseAndValues)
{
    EXPECT_EQ(spot(GhostSpot::notch), spot(GhostSpot::notch));
    EXPECT_NE(spot(GhostSpot::notch), spot(GhostSpot::topRight));
    EXPECT_NE(spot(GhostSpot::notch), free(0.5, 1));
    EXPECT_NE(spot(GhostSpot::notch), free(0, 0));
    EXPECT_EQ(free(0.25, 0.5), free(0.25, 0.5));
    // Free fractions compare exactly, with no tolerance, so a difference of 1e-7 is unequal.
    EXPECT_NE(free(0.25, 0.5), free(0.25, 0.5000001));
    EXPECT_EQ(free(0.25, 0.5).asFree(), (GhostPlacement::Free{0.25, 0.5}));
    EXPECT_EQ(free(0.25, 0.5).asSpot(), std::nullopt);
    EXPECT_EQ(spot(GhostSpot::leftMiddle).asSpot(), GhostSpot::leftMiddle);
}

TEST(GhostPlacement, snapsWithinExactly160PointsAndNotBeyond)
{
    const Point center{0, 0};
    // (96, 128) is exactly 160 points away.
    EXPECT_EQ(GhostPlacement::snapTarget(center, {target(GhostSpot::topLeft, {96, 128})}), GhostSpot::topLeft);
    // Reach is measured from centre to target centre and includes its bound: (96, 128) is a 3-4-5
    // triangle scaled to 160, and a thousandth more misses. An empty target list snaps nowhere.
    EXPECT_EQ(GhostPlacement::snapTarget(center, {target(GhostSpot::topLeft, {-160, 0})}), GhostSpot::topLeft);
    EXPECT_EQ(GhostPlacement::snapTarget(center, {target(GhostSpot::topLeft, {160.001, 0})}), std::nullopt);
    EXPECT_EQ(GhostPlacement::snapTarget(center, {target(GhostSpot::topLeft, {96, 128.001})}), std::nullopt);
    EXPECT_EQ(GhostPlacement::snapTarget(center, {}), std::nullopt);
}

TEST(GhostPlacement, nearestSpotWinsAndTheFirstListedBreaksATie)
{
    const Point center{500, 400};
    const auto left = target(GhostSpot::leftMiddle, {400, 400});
    const auto right = target(GhostSpot::rightMiddle, {600, 400});
    const auto top = target(GhostSpot::notch, {500, 500});
    const auto near = target(GhostSpot::bottomMiddle, {500, 350});
    EXPECT_EQ(GhostPlacement::snapTarget(center, {left, right}), GhostSpot::leftMiddle);
    EXPECT_EQ(GhostPlacement::snapTarget(center, {right, left}), GhostSpot::rightMiddle);
    // All three targets sit 100 points away, so the first listed wins. In the next call
    // bottomMiddle, at 50 points, wins regardless of its place in the list.
    EXPECT_EQ(GhostPlacement::snapTarget(center, {top, left, right}), GhostSpot::notch);
    EXPECT_EQ(GhostPlacement::snapTarget(center, {left, right, near, top}), GhostSpot::bottomMiddle);
}

TEST(GhostPlacement, dropsOntoASpotInReachOrBecomesAClampedFreePlace)
{
    const Rect area(0, 0, 1000, 800);
    const std::vector<GhostPlacement::SpotFrame> spots{
        target(GhostSpot::topLeft, {108, 772}), target(GhostSpot::bottomRight, {892, 28})};
    struct Case {
        Point center;
        Rect area;
        GhostPlacement expected;
    };
    // (150, 700) is about 83 points from the topLeft target at (108, 772), so it snaps. Every
    // other centre is out of reach and becomes the fractions (center - area origin) / area size,
    // clamped to 0..1, so (-50, 900) gives free(0, 1). A zero-sized area gives free(0.5, 0.5)
    // instead of dividing by zero.
    const Case cases[] = {
        {{150, 700}, area, spot(GhostSpot::topLeft)},
        {{500, 400}, area, free(0.5, 0.5)},
        {{-50, 900}, area, free(0, 1)},
        {{2000, -300}, area, free(1, 0)},
        {{250, 200}, area, free(0.25, 0.25)},
        {{-50, 900}, Rect(300, 300, 0, 0), free(0.5, 0.5)},
        {{350, 650}, Rect(100, 50, 1000, 800), free(0.25, 0.75)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.saved().toStdString());
        EXPECT_EQ(GhostPlacement::drop(c.center, spots, c.area), c.expected);
    }
}

TEST(GhostPlacement, aDroppedPillIsLaidOutWhereItWasDropped)
{
    const Rect area(100, 50, 1000, 800);
    const Point dropped{333, 222};
    // With no spots the drop is free. (333, 222) lies inside the margins, so the clamp leaves it
    // alone and the frame's centre returns to the dropped point, up to rounding.
    const GhostPlacement placement = GhostPlacement::drop(dropped, {}, area);
    const Rect frame = placement.pillFrame(pill, area, 8);
    EXPECT_NEAR(frame.midX(), dropped.x, 1e-9);
    EXPECT_NEAR(frame.midY(), dropped.y, 1e-9);
}

TEST(GhostPlacement, savesSpotNamesAndFreeFractionsWithFourDecimals)
{
    EXPECT_EQ(spot(GhostSpot::notch).saved(), QStringLiteral("notch"));
    EXPECT_EQ(spot(GhostSpot::bottomRight).saved(), QStringLiteral("bottomRight"));
    // Free places are written as free:x,y with four decimals each.
    EXPECT_EQ(free(0.25, 0.8).saved(), QStringLiteral("free:0.2500,0.8000"));
    EXPECT_EQ(free(0, 1).saved(), QStringLiteral("free:0.0000,1.0000"));

    const GhostPlacement precise = free(0.123456, 0.5);
    // Four-decimal rounding means a read-back can differ from what was saved: 0.123456 returns as
    // 0.1235, unequal under exact comparison.
    EXPECT_EQ(precise.saved(), QStringLiteral("free:0.1235,0.5000"));
    const auto read = GhostPlacement::fromSaved(precise.saved());
    EXPECT_EQ(read, free(0.1235, 0.5));
    EXPECT_NE(read, precise);
}

TEST(GhostPlacement, readsSavedTextsTolerantlyButRejectsWhatNamesNoPlace)
{
    struct Case {
        const char* text;
        std::optional<GhostPlacement> expected;
    };
    // Empty and non-numeric fields between commas are skipped, but exactly two numbers must
    // remain, each finite and within 0..1. The free: prefix and the spot names match
    // case-sensitively.
    const Case cases[] = {
        {"notch", spot(GhostSpot::notch)},
        {"topRight", spot(GhostSpot::topRight)},
        {"bottomMiddle", spot(GhostSpot::bottomMiddle)},
        {"free:0.5,0.25", free(0.5, 0.25)},
        {"free:0.5,,0.25", free(0.5, 0.25)},
        {"free:0.5,abc,0.25", free(0.5, 0.25)},
        {"free:,0.5,0.25,", free(0.5, 0.25)},
        {"free:0,1", free(0, 1)},
        {"free:1.0000,0.0000", free(1, 0)},
        {"free:0.5,1.2", std::nullopt},
        {"free:-0.1,0.5", std::nullopt},
        {"free:0.5", std::nullopt},
        {"free:0.1,0.2,0.3", std::nullopt},
        {"free:nan,0.5", std::nullopt},
        {"free:inf,0.5", std::nullopt},
        {"free:", std::nullopt},
        {"Free:0.5,0.25", std::nullopt},
        {"free 0.5,0.25", std::nullopt},
        {"Notch", std::nullopt},
        {"TOPLEFT", std::nullopt},
        {"middle", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GhostPlacement::fromSaved(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

TEST(GhostPlacement, savedTextIgnoresTheLocale)
{
    // A locale with a decimal comma must change neither writing nor reading.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* cLocale = std::setlocale(LC_NUMERIC, nullptr);
    // The string setlocale returns may be overwritten by its next call, so it is copied before
    // switching; a null result falls back to C.
    const std::string savedCLocale = cLocale ? cLocale : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    const QString saved = free(0.25, 0.8).saved();
    const auto read = GhostPlacement::fromSaved(QStringLiteral("free:0.5,0.25"));

    // Both locales are restored before the checks run, so later tests see the previous settings.
    std::setlocale(LC_NUMERIC, savedCLocale.c_str());
    QLocale::setDefault(previous);

    EXPECT_EQ(saved, QStringLiteral("free:0.2500,0.8000"));
    EXPECT_EQ(read, free(0.5, 0.25));
}
