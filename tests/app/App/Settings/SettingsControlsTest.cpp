/*
 * Tests the settings controls one by one: the pill switch's colors and knob place at a given
 * progress and scheme, its animated flip, a disabled switch, how a row lays out a title, an
 * optional caption and a control, and the outline button's hover and press animations. The fixture
 * hands one ManualMainQueue to an AnimationDriver, so no real time passes: a test moves time with
 * queue.advance and then reads the presented values.
 */
#include "app/App/Settings/OutlineButton.h"
#include "app/App/Settings/PillToggle.h"
#include "app/App/Settings/PillToggleStyle.h"
#include "app/App/Settings/SettingsRow.h"
#include "app/App/Settings/SettingsView.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Text/QtTextMeasurer.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace brindo;

namespace {

// One look to check: the scheme, the progress from 0 (off) to 1 (on), the track and knob colors as
// hex RGB, and the knob's left edge.
struct LookCase {
    const char* name;
    SettingsView::ColorScheme scheme;
    double progress;
    quint32 track;
    quint32 knob;
    double knobLeft;
};

class PillToggleLook : public ::testing::TestWithParam<LookCase> {};

} // namespace

TEST_P(PillToggleLook, colorsAndKnobFollowTheValue)
{
    const LookCase& c = GetParam();
    // In a 36 by 21 track the cases put the 16-wide knob 2.5 from the left when off and at 17.5
    // when on, that is 36 - 2.5 - 16, and 2.5 from the top, which centres it in 21.
    const PillToggleStyle::Look look =
        PillToggleStyle::look(QRectF(0, 0, 36, 21), c.progress, SettingsView::palette(c.scheme));
    // rgb() gives the color with alpha always full, so only the red, green and blue are compared.
    EXPECT_EQ(look.track.rgb(), colorFromHex(c.track).rgb());
    EXPECT_EQ(look.knob.rgb(), colorFromHex(c.knob).rgb());
    EXPECT_DOUBLE_EQ(look.knobRect.left(), c.knobLeft);
    EXPECT_DOUBLE_EQ(look.knobRect.width(), 16);
    EXPECT_DOUBLE_EQ(look.knobRect.top(), 2.5);
}

// Each instance is named after its case's name, so a failure reads as darkOn, lightOff or lightOn.
INSTANTIATE_TEST_SUITE_P(Cases, PillToggleLook,
    ::testing::Values(LookCase{"darkOn", SettingsView::ColorScheme::dark, 1, 0xFFFFFF, 0x000000, 17.5},
        LookCase{"lightOff", SettingsView::ColorScheme::light, 0, 0xE3E3E8, 0xFFFFFF, 2.5},
        LookCase{"lightOn", SettingsView::ColorScheme::light, 1, 0x1C1C1E, 0xF7F7F9, 17.5}),
    [](const auto& info) { return std::string(info.param.name); });

class SettingsControlsTest : public ::testing::Test {
protected:
    ManualMainQueue queue;
    // The same manual queue fills both of the driver's queue parameters, so advancing it is what
    // moves the animations.
    AnimationDriver driver{queue, queue};
    QtTextMeasurer measurer;
};

TEST_F(SettingsControlsTest, aFlipMovesTheKnobOverAFifteenthOfASecond)
{
    PillToggle toggle(QStringLiteral("focus nudges"));
    toggle.show();
    // The value flips at once, but the knob only starts to move, so its presented progress is
    // still under half.
    toggle.click();
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_LT(toggle.presentedProgress(), 0.5);
    // A fifteenth of a second is about 0.067 s; 0.16 s is well past it, so the knob must have
    // landed exactly on 1.
    queue.advance(0.16);
    EXPECT_DOUBLE_EQ(toggle.presentedProgress(), 1.0);
    EXPECT_EQ(toggle.accessibleName(), QStringLiteral("focus nudges"));
}

TEST_F(SettingsControlsTest, aDisabledSwitchIgnoresClicks)
{
    PillToggle toggle(QStringLiteral("start when you log in"));
    toggle.setEnabled(false);
    toggle.show();
    // A real mouse click through QTest rather than click(), so the event meets the disabled switch
    // as a user's would.
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle.isChecked());
}

TEST_F(SettingsControlsTest, aLongCaptionWrapsAndTheRowGrows)
{
    auto* shortToggle = new PillToggle(QStringLiteral("a"));
    SettingsRow plain(measurer, QStringLiteral("focus nudges"), std::nullopt, shortToggle);
    auto* toggle = new PillToggle(QStringLiteral("b"));
    const QString longCaption = QStringLiteral("a caption long enough that it cannot possibly fit on one line beside the "
                                               "switch and must wrap over several lines");
    SettingsRow captioned(measurer, QStringLiteral("focus nudges"), longCaption, toggle);

    // Both rows are laid out for the same width of 320, so their heights can be compared.
    const SettingsRow::Layout without = plain.layout(320);
    const SettingsRow::Layout with = captioned.layout(320);
    ASSERT_TRUE(with.caption);
    // A caption taller than two title lines, less a pixel for rounding, has wrapped onto at least
    // two lines.
    EXPECT_GT(with.caption->height(), 2 * with.title.height() - 1);
    // The row holds the title, the line spacing, the whole caption and the padding above and
    // below.
    EXPECT_GE(with.height,
        with.title.height() + SettingsRow::kLineSpacing + with.caption->height() + 2 * SettingsRow::kVerticalPadding);
    EXPECT_GT(with.height, without.height);
    // Without a caption, the title sits centred against the control.
    EXPECT_NEAR(without.title.center().y(), without.control.center().y(), 0.51);
    // The text column stops short of the control.
    EXPECT_LE(with.caption->right() + SettingsRow::kSpacing, with.control.left() + 0.01);
}

TEST_F(SettingsControlsTest, theButtonFillsUnderThePointerAndShrinksWhilePressed)
{
    OutlineButton button(measurer, QStringLiteral("show me around again"), QFont());
    button.resize(320, 40);
    button.show();
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovered());
    queue.advance(0.2);
    // Two tenths of a second is enough for the hover fill to settle fully.
    EXPECT_DOUBLE_EQ(button.presentedHover(), 1.0);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(160, 20));
    queue.advance(0.6);
    // After 0.6 s the press has settled to within 0.01 of fully pressed; releasing brings it back
    // to 0 the same way.
    EXPECT_NEAR(button.presentedPress(), 1.0, 0.01);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(160, 20));
    queue.advance(0.6);
    EXPECT_NEAR(button.presentedPress(), 0.0, 0.01);
}
