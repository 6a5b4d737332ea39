/*
 * Tests MessagePillView on its own: the character-by-character reveal that the manual queue drives
 * in 28 ms steps, the static fittingHeight, idealWidth and layout calculations built on the text
 * measurer, the buttons and their callback, and the accessible name. makeView gathers Fields,
 * routes every button press into pressed, and sizes the view to its fitting height at 240 points,
 * so a test only needs to show it and advance the queue. The render tests use a real
 * QtTextMeasurer and save snapshots of the pill beside a strip of the character's fill.
 */
#include "app/Overlay/Panels/MessagePillView.h"

#include "app/Overlay/Model/Colorway.h"
#include "app/Overlay/Panels/FloatingPanelHarness.h"
#include "app/Overlay/Views/TextLine.h"
#include "platform/Text/QtTextMeasurer.h"
#include "support/QtPrinters.h"
#include "support/Snapshot.h"

#include <QPainter>

using namespace brindo;
using Button = PillMessage::Button;

namespace {

const PillMessage kTimeUp = PillMessage::timeUp(30);
// A reminder with an empty button list, so its layout has no button row.
const PillMessage kReminder{QStringLiteral("it's 3pm: call the bank"), {}};

class MessagePillViewTest : public test::FloatingPanelTest {
protected:
    // typesOut defaults to true so the reveal runs; the height is rounded up because QWidget sizes
    // are whole integers.
    std::unique_ptr<MessagePillView> makeView(const PillMessage& message, bool typesOut = true, bool opensUp = false)
    {
        MessagePillView::Fields fields;
        fields.message = message;
        fields.opensUp = opensUp;
        fields.typesOut = typesOut;
        fields.onButton = [this](Button button) { pressed.push_back(button); };
        auto view = std::make_unique<MessagePillView>(context, fields);
        view->resize(240, int(std::ceil(MessagePillView::fittingHeight(message, 240, measurer))));
        return view;
    }

    std::vector<Button> pressed;
};

} // namespace

TEST_F(MessagePillViewTest, typesTheTextOutOneCharacterEvery28Milliseconds)
{
    auto view = makeView(kTimeUp);
    const QSize size = view->size();
    view->show();
    EXPECT_EQ(view->visibleText(), QString());
    queue.advance(0.028);
    // The first step after 28 ms shows one character; four more make "your ".
    EXPECT_EQ(view->visibleText(), QStringLiteral("y"));
    queue.advance(0.028 * 4);
    EXPECT_EQ(view->visibleText(), QStringLiteral("your "));
    // 28 characters: whole after 784 ms, and never resized on the way.
    queue.advance(0.028 * 22 + 0.001);
    // 1 + 4 + 22 steps, plus a millisecond past the boundary, show 27 characters; one more step
    // shows all 28.
    EXPECT_EQ(view->visibleCount(), 27);
    queue.advance(0.028);
    EXPECT_EQ(view->visibleText(), kTimeUp.text);
    // The view keeps the size makeView gave it throughout the reveal.
    EXPECT_EQ(view->size(), size);
    EXPECT_FALSE(view->isRevealing());
    EXPECT_TRUE(atRest());
}

TEST_F(MessagePillViewTest, showsTheWholeTextAtOnceWhenItMustNotTypeOut)
{
    // A measuring copy sets typesOut false, and reduce motion overrides a typesOut of true; either
    // way the whole text appears on show with no timer pending.
    const struct {
        const char* name;
        bool typesOut;
        bool reduceMotion;
    } cases[] = {
        {"measuring copy", false, false},
        {"reduce motion", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReduceMotion::setOverride(c.reduceMotion);
        auto view = makeView(kTimeUp, c.typesOut);
        view->show();
        EXPECT_EQ(view->visibleText(), kTimeUp.text);
        EXPECT_FALSE(view->isRevealing());
        EXPECT_EQ(queue.pendingTimedCount(), 0);
    }
}

TEST_F(MessagePillViewTest, countsUserPerceivedCharacters)
{
    // A thumbs-up with its skin tone is one character, so one step.
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");
    // The cluster is two code points and four UTF-16 units, so counting either of those would take
    // more than one step.
    auto view = makeView({thumbs + QStringLiteral("ok"), {}});
    view->show();
    queue.advance(0.028);
    EXPECT_EQ(view->visibleText(), thumbs);
    // Two more steps add "o" and "k".
    queue.advance(0.028 * 2);
    EXPECT_EQ(view->visibleText(), thumbs + QStringLiteral("ok"));
}

TEST_F(MessagePillViewTest, anEmptyTextTypesOutInOneStep)
{
    auto view = makeView({QString(), {}});
    view->show();
    // Even an empty text counts as revealing until one step has run.
    EXPECT_TRUE(view->isRevealing());
    queue.advance(0.028);
    EXPECT_FALSE(view->isRevealing());
    EXPECT_EQ(view->shownCount(), 1);
    EXPECT_TRUE(atRest());
}

TEST_F(MessagePillViewTest, hidingStopsTheRevealAndShowingStartsItAgain)
{
    auto view = makeView(kTimeUp);
    view->show();
    // Three steps in, hide must cancel the pending step, and the next show starts from empty
    // again.
    queue.advance(0.028 * 3);
    view->hide();
    EXPECT_EQ(queue.pendingTimedCount(), 0);
    view->show();
    EXPECT_EQ(view->visibleText(), QString());
    queue.advance(0.028);
    EXPECT_EQ(view->visibleText(), QStringLiteral("y"));
}

TEST_F(MessagePillViewTest, heightIsTheLineTheInsetsTheTextAndTheButtonRow)
{
    // Height is 1 for the divider plus 9 and 12 of insets around the text, and for a message with
    // buttons another 8 + line + 6 for the button row.
    const double line = measurer.lineHeight();
    // 220 wide leaves 200 for the text: 28 characters of 7 fit on one line.
    EXPECT_DOUBLE_EQ(MessagePillView::fittingHeight(kReminder, 220, measurer), 1 + 9 + 12 + line);
    EXPECT_DOUBLE_EQ(MessagePillView::fittingHeight(kTimeUp, 220, measurer), 1 + 9 + 12 + line + 8 + line + 6);
    // Narrower, the text wraps onto a second line.
    EXPECT_DOUBLE_EQ(MessagePillView::fittingHeight(kTimeUp, 120, measurer), 1 + 9 + 12 + 2 * line + 8 + line + 6);
}

TEST_F(MessagePillViewTest, idealWidthIsTheLongerOfTheTextAndTheButtonRow)
{
    // 28 characters of 7 points beat the buttons (48 + 48 + 69 and two gaps).
    EXPECT_DOUBLE_EQ(MessagePillView::idealWidth(kTimeUp, measurer), 28 * 7 + 20);
    EXPECT_DOUBLE_EQ(MessagePillView::idealWidth({QStringLiteral("hey"), kTimeUp.buttons}, measurer), 177 + 20);
    EXPECT_DOUBLE_EQ(MessagePillView::idealWidth({QStringLiteral("hey"), {}}, measurer), 21 + 20);
}

TEST_F(MessagePillViewTest, theLineRunsAlongTheCharactersEdgeAndTheContentKeepsToTheFarEdge)
{
    const QSizeF open(240, MessagePillView::fittingHeight(kTimeUp, 240, measurer));
    // Opening down, the one-point divider lies along the top, the text starts at 1 + 9 = 10 and
    // the last button ends 12 above the far edge.
    const MessagePillView::Layout down = MessagePillView::layout(kTimeUp, false, open, measurer);
    EXPECT_EQ(down.divider, QRectF(0, 0, 240, 1));
    EXPECT_DOUBLE_EQ(down.text.top(), 10);
    EXPECT_DOUBLE_EQ(down.buttons.back().bottom(), open.height() - 12);

    // Opening up, the divider moves to the bottom row and the insets swap: text at 12 from the
    // top, buttons ending 10 above the bottom.
    const MessagePillView::Layout up = MessagePillView::layout(kTimeUp, true, open, measurer);
    EXPECT_EQ(up.divider, QRectF(0, open.height() - 1, 240, 1));
    EXPECT_DOUBLE_EQ(up.text.top(), 12);
    EXPECT_DOUBLE_EQ(up.buttons.back().bottom(), open.height() - 10);

    // Half open, downwards: the content slides out from under the line.
    const QSizeF half(240, open.height() / 2);
    const MessagePillView::Layout sliding = MessagePillView::layout(kTimeUp, false, half, measurer);
    EXPECT_EQ(sliding.divider, QRectF(0, 0, 240, 1));
    // At half height the buttons still keep 12 from the far edge, so the content stays tied to
    // that edge as the view grows.
    EXPECT_DOUBLE_EQ(sliding.buttons.back().bottom(), half.height() - 12);
}

TEST_F(MessagePillViewTest, buttonsStandInOrderSixPointsApartAndReportTheirPress)
{
    auto view = makeView(kTimeUp);
    view->show();
    const MessagePillView::Layout parts = MessagePillView::layout(kTimeUp, false, QSizeF(view->size()), measurer);
    ASSERT_EQ(parts.buttons.size(), 3u);
    // The first button sits at the 10-point inset, and each next one starts 6 points after the
    // right edge of the one before.
    EXPECT_DOUBLE_EQ(parts.buttons[0].left(), 10);
    EXPECT_DOUBLE_EQ(parts.buttons[1].left(), parts.buttons[0].right() + 6);
    EXPECT_DOUBLE_EQ(parts.buttons[2].left(), parts.buttons[1].right() + 6);
    // The +10m button exposes its label as its accessible name.
    EXPECT_EQ(view->buttonView(Button::plusTen)->accessibleName(), QStringLiteral("+10m"));

    click(view->buttonView(Button::dismiss));
    click(view->buttonView(Button::done));
    EXPECT_EQ(pressed, (std::vector<Button>{Button::dismiss, Button::done}));
    // A message without buttons builds no button views, so the lookup returns null.
    EXPECT_EQ(makeView(kReminder)->buttonView(Button::done), nullptr);
}

TEST_F(MessagePillViewTest, theAccessibleTextIsAlwaysTheWholeMessage)
{
    auto view = makeView(kTimeUp);
    view->show();
    queue.advance(0.028 * 3);
    // Three steps in, only "you" is drawn, yet the accessible name already holds the whole
    // message.
    EXPECT_EQ(view->accessibleName(), kTimeUp.text);
}

namespace {

// The pill as it hangs under (or stands over) a strip of the character's
// pill, on a desktop grey, so a render shows how the two meet.
QImage pillOnDesktop(MessagePillView& view, const Palette& palette, bool opensUp)
{
    // The canvas adds a 16-point margin all round plus a 14-point strip of the character's fill on
    // the pill's attached side, all doubled for a device pixel ratio of 2. Opening down, the strip
    // sits at the top margin and the pill starts at 16 + 14 = 30; opening up, the pill starts at
    // 16 and the strip follows its bottom.
    constexpr int kMargin = 16;
    constexpr int kCharacter = 14;
    // The pill is rendered at scale 2 to match the canvas.
    const QImage pill = test::render(view, 2);
    QImage image((view.size() + QSize(2 * kMargin, 2 * kMargin + kCharacter)) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(0x8E, 0x93, 0x9C));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const int pillTop = kMargin + (opensUp ? 0 : kCharacter);
    const QRectF character(kMargin, opensUp ? pillTop + view.height() : kMargin, view.width(), kCharacter);
    painter.fillRect(character, palette.fill);
    painter.drawImage(QPointF(kMargin, pillTop), pill);
    return image;
}

} // namespace

TEST_F(MessagePillViewTest, rendersTimeUpAndReminderInEveryScheme)
{
    // A real QtTextMeasurer replaces the harness's measurer so the snapshots show real text; the
    // harness's queue fills both queue slots of the context.
    QtTextMeasurer real;
    const ViewContext realContext{queue, queue, real};
    for (const Colorway colorway : kAllColorways) {
        for (const bool opensUp : {false, true}) {
            for (const auto& [kind, message] : {std::pair{"timeup", kTimeUp}, std::pair{"reminder", kReminder}}) {
                const Palette palette = brindo::palette(colorway, false);
                MessagePillView::Fields fields;
                fields.message = message;
                fields.opensUp = opensUp;
                fields.palette = palette;
                // typesOut false shows the whole text at once, so nothing needs to be advanced
                // before rendering.
                fields.typesOut = false;
                MessagePillView view(realContext, fields);
                const double width = 240;
                view.resize(int(width), int(std::ceil(MessagePillView::fittingHeight(message, width, real))));
                view.show();
                const QImage image = pillOnDesktop(view, palette, opensUp);
                // Inside the far inset there is only the scheme's background.
                const int farRow = opensUp ? 4 : view.height() - 4;
                // 4 points from the far edge lies inside the 12-point far inset in both
                // directions, clear of text and buttons, so only the fill should be there.
                EXPECT_EQ(test::render(view).pixelColor(view.width() / 2, farRow).rgb(), palette.fill.rgb())
                    << kind << ' ' << toString(colorway).toStdString();
                test::saveSnapshot(image,
                    QStringLiteral("pill-%1-%2-%3").arg(kind, opensUp ? "up" : "down", toString(colorway)));
            }
        }
    }
}

TEST_F(MessagePillViewTest, rendersHalfTypedWithAHoveredDismiss)
{
    QtTextMeasurer real;
    const ViewContext realContext{queue, queue, real};
    MessagePillView::Fields fields;
    fields.message = kTimeUp;
    MessagePillView view(realContext, fields);
    view.resize(240, int(std::ceil(MessagePillView::fittingHeight(kTimeUp, 240, real))));
    view.show();
    // Twelve steps plus a millisecond show the first 12 characters, "your 30m is ", as the
    // snapshot's half-typed text.
    queue.advance(0.028 * 12 + 0.001);
    // Entering the dismiss button gives it its hovered look in the snapshot.
    enter(*view.buttonView(Button::dismiss));
    test::saveSnapshot(pillOnDesktop(view, Palette::black(), false), QStringLiteral("pill-typing-hover"));
    EXPECT_EQ(view.visibleText(), QStringLiteral("your 30m is "));
}

TEST_F(MessagePillViewTest, rendersHalfwayOutOfTheCharactersEdge)
{
    QtTextMeasurer real;
    const ViewContext realContext{queue, queue, real};
    for (const bool opensUp : {false, true}) {
        MessagePillView::Fields fields;
        fields.message = kTimeUp;
        fields.opensUp = opensUp;
        fields.typesOut = false;
        MessagePillView view(realContext, fields);
        // The full height is rounded up, and the view is then sized to half of it in whole pixels.
        const int open = int(std::ceil(MessagePillView::fittingHeight(kTimeUp, 240, real)));
        view.resize(240, open / 2);
        view.show();
        test::saveSnapshot(pillOnDesktop(view, Palette::black(), opensUp),
            QStringLiteral("pill-sliding-%1").arg(opensUp ? "up" : "down"));
        // The buttons travel with the far edge, out from under the line.
        const QRect sliding = view.buttonView(Button::done)->geometry();
        view.resize(240, open);
        const QRect opened = view.buttonView(Button::done)->geometry();
        // Opening down, the done button's top sits (open - open / 2) higher at half height, so it
        // travels with the bottom edge; with open = 81 that is a 41-point shift. Opening up, its
        // top stays put.
        EXPECT_EQ(sliding.top(), opensUp ? opened.top() : opened.top() - (open - open / 2));
    }
}
