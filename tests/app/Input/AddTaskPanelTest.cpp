#include "app/Input/AddTaskPanel.h"

#include "platform/Animation/AnimationDriver.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Panels/FakeWindowSystem.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Shortcuts/KeyboardHold.h"

#include "support/QtPrinters.h"
#include "support/Snapshot.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

// The character's compact frame near the top of the notched screen.
const Rect kShape(656, 900, 200, 32);
const QString kWarning = QStringLiteral("that time has already passed today");

class AddTaskPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReduceMotion::setOverride(false);
        panel->onSubmit = [this](const QString& text, bool makeCurrent) -> std::optional<AddTaskPanel::Refusal> {
            log << QStringLiteral("submit(%1,%2)").arg(text, makeCurrent ? "current" : "later");
            if (whileAnswering) {
                whileAnswering();
            }
            if (!refusal) {
                return std::nullopt;
            }
            return AddTaskPanel::Refusal {*refusal, QStringLiteral("not saved: ") + text};
        };
        panel->onRefusedAfterLeaving = [this](const QString& elsewhere) { log << "told(" + elsewhere + ")"; };
        panel->willDismiss = [this] { log << "willDismiss"; };
        panel->onDismiss = [this] { log << "onDismiss"; };
        panel->warningBeforeAdding = [](const QString& text) -> std::optional<QString> {
            if (text.contains('@')) {
                return kWarning;
            }
            return std::nullopt;
        };
    }
    void TearDown() override { ReduceMotion::setOverride(std::nullopt); }

    // Opens the panel and waits until it has the keyboard.
    void open(double delay = AddTaskPanel::kShowDelay, bool areaOpen = true)
    {
        // The shortcut is pressed in another program's window.
        if (!panel->isOpen()) {
            if (!previous.isVisible()) {
                previous.show();
            }
            previous.activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return previous.isActiveWindow(); }, 2000));
        }
        panel->show(kShape, delay, areaOpen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isKey(); }, 2000));
    }
    void type(const QString& text) { QTest::keyClicks(panel->field(), text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(panel->field(), key, modifiers);
    }
    // A key as the window system delivers it, at its time.
    void pressAt(Qt::Key key, quint32 time)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(panel->field(), &event);
    }
    // Lets every animation and delayed step of the next `seconds` run.
    void wait(double seconds)
    {
        queue.advance(seconds);
        queue.runUntilIdle();
        QCoreApplication::processEvents();
    }
    // Past an animation of `seconds`: its last frame and completion have run.
    void settle(double seconds) { wait(seconds + 2 * AnimationDriver::kFrameInterval); }

    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
    FakeScreens screens{{FakeScreens::notchedScreen()}};
    std::shared_ptr<FakeWindowSystem> windowSystem = std::make_shared<FakeWindowSystem>();
    FakeKeyboardHold hold;
    std::unique_ptr<AddTaskPanel> panel = std::make_unique<AddTaskPanel>(screens, queue, windowSystem, &hold);
    QStringList log;
    // What the owner answers a submission: why it could not take the text.
    std::optional<QString> refusal;
    // What happens in the world while the owner works on its answer.
    std::function<void()> whileAnswering;
    QWidget previous;
};

TEST_F(AddTaskPanelTest, opensInvisibleAlreadyTakingKeysAndFadesInAfterTheDelay)
{
    open();
    EXPECT_TRUE(panel->isOpen());
    EXPECT_TRUE(panel->isOrderedIn());
    EXPECT_EQ(panel->alpha(), 0.0);
    EXPECT_EQ(panel->frame(), Rect(656, 864, 200, 36));
    type("stretch");
    EXPECT_EQ(panel->field()->text(), "stretch");

    wait(AddTaskPanel::kShowDelay - 0.01);
    EXPECT_EQ(panel->alpha(), 0.0);
    settle(0.01 + AddTaskPanel::kFadeSeconds);
    EXPECT_DOUBLE_EQ(panel->alpha(), 1.0);
}

// Opened while the area it lies in is still opening, the panel takes keys at
// once but is seen nowhere until that area has opened, nor before the delay:
// with a compositor it then fades in; without one it cannot fade, and goes
// from cut to nothing to cut to its outline.
TEST_F(AddTaskPanelTest, openedAgainstAnAreaStillOpeningItShowsOnlyOnceTheAreaHasOpened)
{
    const auto seen = [this] {
        if (!panel->isVisible()) {
            return false;
        }
        if (!panel->cutsToShape()) {
            return panel->alpha() > 0;
        }
        panel->repaint();
        return !panel->shape().intersected(panel->rect()).isEmpty();
    };
    for (const bool compositing : {true, false}) {
        SCOPED_TRACE(compositing ? "with a compositor" : "without a compositor");
        windowSystem->compositing = compositing;
        open(AddTaskPanel::kShowDelay, false);
        type("st");
        settle(1);
        EXPECT_FALSE(seen());
        EXPECT_EQ(panel->field()->text(), "st");

        panel->areaOpened();
        settle(AddTaskPanel::kFadeSeconds);
        EXPECT_TRUE(seen());
        EXPECT_DOUBLE_EQ(panel->alpha(), 1.0);

        // Opened early, the area still waits for the delay.
        press(Qt::Key_Escape);
        settle(AddTaskPanel::kFadeSeconds);
        open(AddTaskPanel::kShowDelay, false);
        panel->areaOpened();
        wait(AddTaskPanel::kShowDelay - 0.01);
        EXPECT_FALSE(seen());
        settle(0.01 + AddTaskPanel::kFadeSeconds);
        EXPECT_TRUE(seen());
        press(Qt::Key_Escape);
        settle(AddTaskPanel::kFadeSeconds);
    }
}

// The keys typed between the shortcut and the panel having the keyboard wait
// in the shortcut's hold: the panel asks for them as it opens, before it has
// the keyboard, and again when opened while open.
TEST_F(AddTaskPanelTest, theKeysHeldSinceTheShortcutAreAskedForAsItOpens)
{
    previous.show();
    previous.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return previous.isActiveWindow(); }, 2000));
    hold.holding = true;
    panel->show(kShape, AddTaskPanel::kShowDelay);
    EXPECT_FALSE(panel->isKey());
    EXPECT_EQ(hold.handedTo, std::vector<QWidget*>{panel.get()});
    EXPECT_FALSE(hold.holding);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isKey(); }, 2000));

    hold.holding = true;
    panel->show(kShape, AddTaskPanel::kShowDelay);
    EXPECT_EQ(hold.handedTo, (std::vector<QWidget*>{panel.get(), panel.get()}));
    EXPECT_EQ(hold.releases, 0);
}

// Closing, the panel gives back whatever it asked for and has not had, by
// Escape before it had the keyboard as by Return after it.
TEST_F(AddTaskPanelTest, closingGivesBackTheHeldKeysItHasNotHad)
{
    hold.holding = true;
    panel->show(kShape, AddTaskPanel::kShowDelay);
    panel->escapePressed();
    EXPECT_EQ(hold.withdrawnBy, std::vector<QWidget*>{panel.get()});

    hold.holding = true;
    open();
    type("stretch");
    press(Qt::Key_Return);
    EXPECT_EQ(hold.withdrawnBy, (std::vector<QWidget*>{panel.get(), panel.get()}));
    EXPECT_EQ(hold.releases, 0);
}

// What is typed after a Return or an Escape waits for the panel's answer: it
// stays open (a warning, a text not taken, a key typed before this opening)
// and asks for those keys, or it closes and gives them back.
TEST_F(AddTaskPanelTest, aReturnOrEscapeSaysWhetherThePanelStaysForTheKeysTypedAfterIt)
{
    struct Step {
        const char* name;
        std::optional<QString> refusal;
        Qt::Key key;
        // Typed before the shortcut press of this opening.
        bool earlier;
        bool staysOpen;
    };
    const Step steps[] = {
        {"a Return that warns", std::nullopt, Qt::Key_Return, false, true},
        {"a Return whose text is not taken", QStringLiteral("the disk is full"), Qt::Key_Return, false, true},
        {"a Return from before the opening", std::nullopt, Qt::Key_Enter, true, true},
        {"an Escape from before the opening", std::nullopt, Qt::Key_Escape, true, true},
        {"a Return that adds", std::nullopt, Qt::Key_Return, false, false},
    };
    hold.holding = true;
    hold.pressTime = 5000;
    open();
    windowSystem->focusedWindow = panel.get();
    type("call mom @8am");
    std::size_t keptOpen = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        refusal = step.refusal;
        pressAt(step.key, step.earlier ? 4000 : 6000);
        if (step.earlier) {
            type("buy milk");
        }
        keptOpen += step.staysOpen ? 1 : 0;
        EXPECT_EQ(panel->isOpen(), step.staysOpen);
        EXPECT_EQ(hold.keptOpenBy, std::vector<QWidget*>(keptOpen, panel.get()));
        EXPECT_EQ(hold.withdrawnBy, std::vector<QWidget*>(step.staysOpen ? 0 : 1, panel.get()));
    }
}

// The shortcut pressed again straight after a Return, while the panel had not
// yet read that Return: the Return, typed before the press, adds the text
// typed before it, and the panel stays open, empty, for the keys after the
// press. A Return from the press's time on ends the opening as ever.
// Window-system times wrap around.
TEST_F(AddTaskPanelTest, aReturnTypedBeforeTheShortcutThatOpenedItAgainAddsTheTextAndLeavesItOpen)
{
    struct Case {
        quint32 pressTime;
        quint32 returnTime;
        bool typedBefore;
    };
    const Case cases[] = {
        {1000, 990, true},
        {1000, 1000, false},
        {1000, 1010, false},
        {5, 0xFFFFFFF0, true},
        {0xFFFFFFF0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pressTime << " / " << c.returnTime);
        log.clear();
        open();
        type("first");
        hold.holding = true;
        hold.pressTime = c.pressTime;
        panel->show(kShape, AddTaskPanel::kShowDelay);
        pressAt(Qt::Key_Return, c.returnTime);
        if (c.typedBefore) {
            EXPECT_EQ(log, QStringList{"submit(first,later)"});
            EXPECT_TRUE(panel->isOpen());
            EXPECT_EQ(panel->field()->text(), "");
            type("second");
            pressAt(Qt::Key_Return, c.pressTime + 10);
            EXPECT_EQ(log, (QStringList{"submit(first,later)", "submit(second,later)", "willDismiss"}));
        } else {
            EXPECT_EQ(log, (QStringList{"submit(first,later)", "willDismiss"}));
        }
        EXPECT_FALSE(panel->isOpen());
        settle(AddTaskPanel::kFadeSeconds);
    }
}

// So does an Escape typed before the press: it lets the text before it go,
// not the opening after it.
TEST_F(AddTaskPanelTest, anEscapeTypedBeforeTheShortcutThatOpenedItAgainLeavesItOpenAndEmpty)
{
    open();
    type("draft");
    hold.holding = true;
    hold.pressTime = 500;
    panel->show(kShape, AddTaskPanel::kShowDelay);
    pressAt(Qt::Key_Escape, 499);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(panel->isOpen());
    EXPECT_EQ(panel->field()->text(), "");
    type("next");
    pressAt(Qt::Key_Return, 510);
    EXPECT_EQ(log, (QStringList{"submit(next,later)", "willDismiss"}));
}

// The toolkit lets a window go a moment after it lost the focus, also when
// the focus has come back to it since: while the window system still gives
// the panel the focus, the panel stays open. Losing it for real closes it.
TEST_F(AddTaskPanelTest, aLossOfTheFocusTheWindowSystemDoesNotSeeLeavesItOpen)
{
    open();
    type("draft");
    windowSystem->focusedWindow = panel.get();
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isKey(); }, 2000));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(panel->isOpen());

    windowSystem->focusedWindow = &elsewhere;
    open();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isKey(); }, 2000));
    EXPECT_EQ(log, QStringList{"willDismiss"});
    EXPECT_FALSE(panel->isOpen());
}

TEST_F(AddTaskPanelTest, aWarningCostsOneExtraReturnAndGrowsThePanelOnItsOpenSide)
{
    struct Case {
        bool opensUp;
        Rect open;
        Rect warned;
    };
    const Case cases[] = {
        {false, Rect(656, 864, 200, 36), Rect(656, 846, 200, 54)},
        {true, Rect(656, 932, 200, 36), Rect(656, 932, 200, 54)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opensUp ? "opens up" : "opens down");
        log.clear();
        panel->setOpensUp(c.opensUp);
        open();
        EXPECT_EQ(panel->frame(), c.open);
        type("call mom @8am");
        press(Qt::Key_Return);
        EXPECT_TRUE(log.isEmpty());
        EXPECT_EQ(panel->warnedText(), "call mom @8am");
        EXPECT_TRUE(panel->warningLabel()->isVisibleTo(panel.get()));
        EXPECT_EQ(panel->warningText(), kWarning);
        // Too long for 200 px: cut at its end.
        EXPECT_TRUE(panel->warningLabel()->text().endsWith(QChar(0x2026)));
        settle(AddTaskPanel::kSlideSeconds);
        EXPECT_EQ(panel->frame(), c.warned);

        // Any edit takes the warning back and asks again on the next Return.
        type("!");
        EXPECT_EQ(panel->warnedText(), std::nullopt);
        EXPECT_FALSE(panel->warningLabel()->isVisibleTo(panel.get()));
        settle(AddTaskPanel::kSlideSeconds);
        EXPECT_EQ(panel->frame(), c.open);
        press(Qt::Key_Return);
        EXPECT_TRUE(log.isEmpty());

        press(Qt::Key_Return);
        EXPECT_EQ(log, (QStringList{"submit(call mom @8am!,later)", "willDismiss"}));
        EXPECT_FALSE(panel->isOpen());
        settle(AddTaskPanel::kFadeSeconds);
        EXPECT_EQ(log.last(), "onDismiss");
        EXPECT_FALSE(panel->isOrderedIn());
    }
}

TEST_F(AddTaskPanelTest, returnSubmitsTheTextAsTypedAndShiftMakesItCurrent)
{
    struct Case {
        QString text;
        Qt::KeyboardModifiers modifiers;
        QString submitted;
    };
    const Case cases[] = {
        {"stretch 30m", Qt::NoModifier, "submit(stretch 30m,later)"},
        {"stretch 30m", Qt::ShiftModifier, "submit(stretch 30m,current)"},
        {"  padded ", Qt::AltModifier, "submit(  padded ,later)"},
        {"", Qt::NoModifier, "submit(,later)"},
    };
    for (const Case& c : cases) {
        log.clear();
        open();
        type(c.text);
        press(Qt::Key_Return, c.modifiers);
        settle(AddTaskPanel::kFadeSeconds);
        // Handed over before the panel starts to close.
        EXPECT_EQ(log, (QStringList{c.submitted, "willDismiss", "onDismiss"})) << c.text.toStdString();
    }
}

// The field keeps the keyboard while the panel fades out: a second Return
// soon after the first (a bounce, or the key repeating) adds nothing more.
TEST_F(AddTaskPanelTest, oneOpeningSubmitsOnceHoweverQuicklyReturnComesAgain)
{
    struct Case {
        const char* name;
        bool eventsBetween;
        Qt::KeyboardModifiers second;
    };
    const Case cases[] = {
        {"back to back", false, Qt::NoModifier},
        {"with events between", true, Qt::NoModifier},
        {"then shift-return", false, Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        open();
        type("stretch 30m");
        press(Qt::Key_Return);
        if (c.eventsBetween) {
            wait(0.02);
        }
        press(Qt::Key_Return, c.second);
        settle(AddTaskPanel::kFadeSeconds);
        EXPECT_EQ(log, (QStringList{"submit(stretch 30m,later)", "willDismiss", "onDismiss"}));

        // The next opening submits again.
        log.clear();
        open();
        type("read");
        press(Qt::Key_Return);
        settle(AddTaskPanel::kFadeSeconds);
        EXPECT_EQ(log, (QStringList{"submit(read,later)", "willDismiss", "onDismiss"}));
    }
}

TEST_F(AddTaskPanelTest, aTextTheOwnerCannotTakeStaysWithTheReasonAndComesBackAtTheNextOpening)
{
    const QString why = QStringLiteral("i couldn't save this task: the disk is full");
    refusal = why;
    open();
    windowSystem->focusedWindow = panel.get();
    type("buy milk");
    press(Qt::Key_Return);
    EXPECT_EQ(log, QStringList{"submit(buy milk,later)"});
    EXPECT_TRUE(panel->isOpen());
    EXPECT_TRUE(panel->isKey());
    EXPECT_EQ(panel->field()->text(), "buy milk");
    EXPECT_EQ(panel->warningText(), why);
    EXPECT_TRUE(panel->warningLabel()->isVisibleTo(panel.get()));
    settle(AddTaskPanel::kSlideSeconds);
    EXPECT_EQ(panel->frame(), Rect(656, 846, 200, 54));

    // Return again tries again at once; a refusal again changes nothing.
    log.clear();
    press(Qt::Key_Return);
    EXPECT_EQ(log, QStringList{"submit(buy milk,later)"});
    EXPECT_TRUE(panel->isOpen());

    // Closed by a click elsewhere (to make room on the disk, say), the text
    // waits for the next opening, as last edited.
    type("!");
    EXPECT_FALSE(panel->warningLabel()->isVisibleTo(panel.get()));
    QWidget elsewhere;
    windowSystem->focusedWindow = &elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isOpen(); }, 2000));
    settle(AddTaskPanel::kFadeSeconds);
    open();
    EXPECT_EQ(panel->field()->text(), "buy milk!");
    EXPECT_EQ(panel->frame(), Rect(656, 864, 200, 36));

    // Taken, it is gone; so is a text let go with Escape.
    refusal.reset();
    log.clear();
    press(Qt::Key_Return);
    EXPECT_EQ(log, (QStringList{"submit(buy milk!,later)", "willDismiss"}));
    EXPECT_EQ(panel->unsavedText(), std::nullopt);
    settle(AddTaskPanel::kFadeSeconds);
    open();
    EXPECT_TRUE(panel->field()->text().isEmpty());

    refusal = why;
    windowSystem->focusedWindow = panel.get();
    type("call mom");
    press(Qt::Key_Return);
    ASSERT_TRUE(panel->isOpen());
    press(Qt::Key_Escape);
    settle(AddTaskPanel::kFadeSeconds);
    open();
    EXPECT_TRUE(panel->field()->text().isEmpty());
}

// The owner's answer came after the keyboard had gone back to the program in
// front (a save that waited on another program's lock, say): the user types
// there and does not look here. A refusal then closes the panel at once,
// keeping the text and the reason, and the owner is to tell the user
// elsewhere; the queued loss of the focus changes nothing more. Still keyed,
// the panel says why in its warning line as ever. The next opening shows the
// kept text with its reason, and its Return submits, warned already.
TEST_F(AddTaskPanelTest, aRefusalAfterTheKeyboardWentBackClosesAtOnceAndTheNextOpeningSaysWhy)
{
    const QString why = QStringLiteral("i couldn't save this task: another program is using the task list");
    for (const bool keyboardGoesBack : {false, true}) {
        SCOPED_TRACE(keyboardGoesBack ? "the keyboard went back meanwhile" : "the panel kept the keyboard");
        log.clear();
        hold.withdrawnBy.clear();
        hold.keptOpenBy.clear();
        refusal = why;
        open();
        windowSystem->focusedWindow = panel.get();
        whileAnswering = [&] {
            if (keyboardGoesBack) {
                windowSystem->focusedWindow = &previous;
                previous.activateWindow();
            }
        };
        type("call mom @8am");
        press(Qt::Key_Return);
        ASSERT_EQ(panel->warningText(), kWarning);
        press(Qt::Key_Return);
        whileAnswering = {};
        EXPECT_EQ(panel->unsavedText(), "call mom @8am");
        EXPECT_EQ(panel->unsavedReason(), why);
        if (!keyboardGoesBack) {
            EXPECT_EQ(log, QStringList{"submit(call mom @8am,later)"});
            EXPECT_TRUE(panel->isOpen());
            EXPECT_EQ(panel->warningText(), why);
            EXPECT_EQ(hold.keptOpenBy.size(), 2u);
            panel->escapePressed();
            settle(AddTaskPanel::kFadeSeconds);
            EXPECT_EQ(panel->unsavedText(), std::nullopt);
            continue;
        }
        EXPECT_EQ(log, (QStringList{"submit(call mom @8am,later)", "willDismiss", "told(not saved: call mom @8am)"}));
        EXPECT_FALSE(panel->isOpen());
        // The keys typed after the Return are given back, not kept for the panel.
        EXPECT_EQ(hold.keptOpenBy.size(), 1u);
        EXPECT_EQ(hold.withdrawnBy, std::vector<QWidget*>{panel.get()});
        QTest::qWait(50);
        settle(AddTaskPanel::kFadeSeconds);
        EXPECT_EQ(log.size(), 4);
        EXPECT_EQ(log.last(), "onDismiss");
        EXPECT_FALSE(panel->isOrderedIn());

        // The next opening: the text with its reason, the line there at once.
        log.clear();
        open();
        windowSystem->focusedWindow = panel.get();
        EXPECT_EQ(panel->field()->text(), "call mom @8am");
        EXPECT_EQ(panel->warningText(), why);
        EXPECT_TRUE(panel->warningLabel()->isVisibleTo(panel.get()));
        EXPECT_EQ(panel->frame(), Rect(656, 846, 200, 54));
        // Warned already, one Return submits it.
        refusal.reset();
        press(Qt::Key_Return);
        EXPECT_EQ(log, (QStringList{"submit(call mom @8am,later)", "willDismiss"}));
        EXPECT_EQ(panel->unsavedText(), std::nullopt);
        settle(AddTaskPanel::kFadeSeconds);
    }
}

// An edit of the kept text keeps it as edited, without the reason given for
// the text before; Escape lets it go.
TEST_F(AddTaskPanelTest, anEditedKeptTextComesBackWithoutTheOldReasonAndEscapeLetsItGo)
{
    refusal = QStringLiteral("i couldn't save this task: the disk is full");
    open();
    whileAnswering = [&] { previous.activateWindow(); };
    type("buy milk");
    press(Qt::Key_Return);
    whileAnswering = {};
    ASSERT_FALSE(panel->isOpen());
    settle(AddTaskPanel::kFadeSeconds);

    open();
    type("!");
    EXPECT_FALSE(panel->warningLabel()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->unsavedText(), "buy milk!");
    EXPECT_EQ(panel->unsavedReason(), std::nullopt);
    previous.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isOpen(); }, 2000));
    settle(AddTaskPanel::kFadeSeconds);
    open();
    EXPECT_EQ(panel->field()->text(), "buy milk!");
    EXPECT_FALSE(panel->warningLabel()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->frame(), Rect(656, 864, 200, 36));

    press(Qt::Key_Escape);
    settle(AddTaskPanel::kFadeSeconds);
    open();
    EXPECT_TRUE(panel->field()->text().isEmpty());
    EXPECT_EQ(panel->unsavedReason(), std::nullopt);
}

// A second add typed while the first one's save waited, its shortcut pressed
// before the refusal was told: it opens empty for its own keys, and its
// success leaves the first text kept. Refused as well, both are kept, the
// newest shown first, each until it is taken.
TEST_F(AddTaskPanelTest, anOpeningAskedForBeforeARefusalWasToldStartsEmptyAndEachRefusedTextIsKept)
{
    const QString why = QStringLiteral("i couldn't save this task: another program is using the task list");
    refusal = why;
    open();
    whileAnswering = [&] { previous.activateWindow(); };
    type("first one");
    press(Qt::Key_Return);
    whileAnswering = {};
    ASSERT_FALSE(panel->isOpen());
    ASSERT_EQ(panel->unsavedText(), "first one");

    // Its shortcut's turn came before the refusal's: no queue turn between.
    refusal.reset();
    open();
    EXPECT_TRUE(panel->field()->text().isEmpty());
    EXPECT_FALSE(panel->warningLabel()->isVisibleTo(panel.get()));
    type("second one");
    press(Qt::Key_Return);
    EXPECT_EQ(log.filter("submit").last(), "submit(second one,later)");
    EXPECT_EQ(panel->unsavedText(), "first one");
    settle(AddTaskPanel::kFadeSeconds);

    // A later opening shows it again, with why.
    open();
    EXPECT_EQ(panel->field()->text(), "first one");
    EXPECT_EQ(panel->warningText(), why);
    panel->escapePressed();
    settle(AddTaskPanel::kFadeSeconds);
    EXPECT_EQ(panel->unsavedText(), std::nullopt);

    // Both refused: both kept.
    refusal = why;
    open();
    whileAnswering = [&] { previous.activateWindow(); };
    type("third one");
    press(Qt::Key_Return);
    open();
    type("fourth one");
    press(Qt::Key_Return);
    whileAnswering = {};
    settle(AddTaskPanel::kFadeSeconds);
    refusal.reset();
    for (const QString title : {"fourth one", "third one"}) {
        SCOPED_TRACE(title.toStdString());
        open();
        EXPECT_EQ(panel->field()->text(), title);
        press(Qt::Key_Return);
        EXPECT_EQ(log.filter("submit").last(), "submit(" + title + ",later)");
        settle(AddTaskPanel::kFadeSeconds);
    }
    EXPECT_EQ(panel->unsavedText(), std::nullopt);
}

TEST_F(AddTaskPanelTest, escapeAndLosingTheFocusCloseWithoutSubmitting)
{
    open();
    type("draft");
    press(Qt::Key_Escape);
    EXPECT_EQ(log, QStringList{"willDismiss"});
    settle(AddTaskPanel::kFadeSeconds);
    EXPECT_EQ(log, (QStringList{"willDismiss", "onDismiss"}));
    EXPECT_FALSE(panel->isOrderedIn());

    log.clear();
    open();
    type("draft");
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.isEmpty(); }, 2000));
    EXPECT_EQ(log, QStringList{"willDismiss"});
    EXPECT_FALSE(panel->isOpen());
    settle(AddTaskPanel::kFadeSeconds);
    EXPECT_EQ(log, (QStringList{"willDismiss", "onDismiss"}));

    // A closed panel ignores Escape.
    press(Qt::Key_Escape);
    EXPECT_EQ(log.size(), 2);
}

// Opened again while still fading out: without a compositor too, where
// the panel must not leave the screen for a moment (and lose the keyboard
// with it, which would close it again).
TEST_F(AddTaskPanelTest, openingDuringTheDismissFadeIsNotUndoneByThatFade)
{
    for (const bool compositing : {true, false}) {
        SCOPED_TRACE(compositing ? "with a compositor" : "without a compositor");
        windowSystem->compositing = compositing;
        log.clear();
        open();
        settle(AddTaskPanel::kShowDelay + AddTaskPanel::kFadeSeconds);
        press(Qt::Key_Escape);
        wait(AddTaskPanel::kFadeSeconds / 4);
        ASSERT_TRUE(panel->isVisible());
        panel->show(kShape, AddTaskPanel::kShowDelay);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(panel->isKey());
        settle(AddTaskPanel::kFadeSeconds);

        // The old fade ended: the panel stays open, on screen and taking keys.
        EXPECT_EQ(log, QStringList{"willDismiss"});
        EXPECT_TRUE(panel->isOpen());
        EXPECT_TRUE(panel->isOrderedIn());
        type("x");
        EXPECT_EQ(panel->field()->text(), "x");
        settle(AddTaskPanel::kShowDelay + AddTaskPanel::kFadeSeconds);
        EXPECT_DOUBLE_EQ(panel->alpha(), 1.0);
        press(Qt::Key_Escape);
        settle(AddTaskPanel::kFadeSeconds);
    }
}

TEST_F(AddTaskPanelTest, closingBeforeTheDelayEndsNeverShowsIt)
{
    open();
    wait(0.1);
    press(Qt::Key_Escape);
    for (int step = 0; step < 30; ++step) {
        wait(0.01);
        EXPECT_EQ(panel->alpha(), 0.0);
    }
    EXPECT_FALSE(panel->isOrderedIn());
}

TEST_F(AddTaskPanelTest, openingWhileOpenOnlyTakesTheFocusAgain)
{
    open();
    type("half @9");
    press(Qt::Key_Return);
    settle(AddTaskPanel::kSlideSeconds);
    const Rect warned = panel->frame();
    panel->show(Rect(0, 0, 300, 32), AddTaskPanel::kShowDelay);
    EXPECT_EQ(panel->field()->text(), "half @9");
    EXPECT_EQ(panel->warnedText(), "half @9");
    EXPECT_EQ(panel->frame(), warned);
}

// The character moved (the screens changed): the open panel lies against it
// again at once, with its text, its warning and the keyboard; a slide of the
// warning line that still ends in the right place goes on.
TEST_F(AddTaskPanelTest, anOpenPanelFollowsTheCharacterAtOnceKeepingItsTextWarningAndKeys)
{
    panel->follow(Rect(0, 0, 300, 32));
    open();
    EXPECT_EQ(panel->frame(), Rect(656, 864, 200, 36)) << "a closed panel ignores it";
    type("call @8am");
    press(Qt::Key_Return);
    wait(AddTaskPanel::kSlideSeconds / 2);
    panel->follow(kShape);
    EXPECT_NE(panel->frame(), panel->targetFrame()) << "the warning line still slides in";
    settle(AddTaskPanel::kSlideSeconds);
    EXPECT_EQ(panel->frame(), Rect(656, 846, 200, 54));

    panel->setOpensUp(true);
    panel->follow(Rect(1000, 8, 260, 30));
    EXPECT_EQ(panel->frame(), Rect(1000, 38, 260, 54)) << "above it now, with the warning line";
    EXPECT_TRUE(panel->isKey());
    type("!");
    EXPECT_EQ(panel->field()->text(), "call @8am!");
    settle(AddTaskPanel::kSlideSeconds);
    EXPECT_EQ(panel->frame(), Rect(1000, 38, 260, 36));
}

TEST_F(AddTaskPanelTest, reopeningAfterAWarningStartsPlainAndEmpty)
{
    open();
    type("call @8am");
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    wait(1);
    open();
    EXPECT_TRUE(panel->field()->text().isEmpty());
    EXPECT_EQ(panel->warnedText(), std::nullopt);
    EXPECT_FALSE(panel->warningLabel()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->frame(), Rect(656, 864, 200, 36));
}

TEST_F(AddTaskPanelTest, underReduceMotionTheWarningJumpsButTheFadesStillRun)
{
    ReduceMotion::setOverride(true);
    open();
    type("call @8am");
    press(Qt::Key_Return);
    EXPECT_EQ(panel->frame(), Rect(656, 846, 200, 54));
    wait(AddTaskPanel::kShowDelay + AddTaskPanel::kFadeSeconds / 2);
    EXPECT_GT(panel->alpha(), 0.0);
    EXPECT_LT(panel->alpha(), 1.0);
}

TEST_F(AddTaskPanelTest, takesTheOverlaysPaletteAndDirection)
{
    const Palette light = Palette::tinted(0xF2EEFB, 0x2B2140, 0x5E9E6E);
    panel->setPalette(light);
    EXPECT_EQ(panel->palette(), light);
    EXPECT_EQ(panel->field()->palette().color(QPalette::Text), light.ink);
    EXPECT_EQ(panel->field()->palette().color(QPalette::PlaceholderText), light.muted);
    EXPECT_EQ(panel->warningLabel()->palette().color(QPalette::WindowText), light.muted);
    EXPECT_EQ(panel->field()->placeholderText(), "add a task  \u00B7  \u21E7\u23CE to make it current");

    // Set while closed, the direction holds for the next opening.
    panel->setOpensUp(true);
    open();
    EXPECT_EQ(panel->frame(), Rect(656, 932, 200, 36));
}

TEST_F(AddTaskPanelTest, rendersSquareAgainstTheCharacterAndRoundedAway)
{
    struct Case {
        const char* name;
        bool opensUp;
        std::optional<QString> warning;
        Palette palette;
    };
    const QString unsaved = QStringLiteral("i couldn't save this task: the disk is full");
    const Case cases[] = {
        {"add_panel_down", false, std::nullopt, Palette::black()},
        {"add_panel_down_warning", false, kWarning, Palette::black()},
        {"add_panel_up_warning_light", true, kWarning, Palette::tinted(0xF2EEFB, 0x2B2140, 0x5E9E6E)},
        {"add_panel_down_unsaved", false, unsaved, Palette::black()},
    };
    for (const Case& c : cases) {
        auto fresh = std::make_unique<AddTaskPanel>(screens, queue, windowSystem);
        fresh->setOpensUp(c.opensUp);
        fresh->setPalette(c.palette);
        // The time warning comes first; the refusal after it.
        fresh->warningBeforeAdding = [&c, &unsaved](const QString&) -> std::optional<QString> {
            return c.warning == unsaved ? std::nullopt : c.warning;
        };
        fresh->onSubmit = [&c](const QString&, bool) -> std::optional<AddTaskPanel::Refusal> {
            return c.warning ? std::optional(AddTaskPanel::Refusal {*c.warning, *c.warning}) : std::nullopt;
        };
        fresh->show(kShape, 0);
        windowSystem->focusedWindow = fresh.get();
        if (c.warning) {
            QTest::keyClicks(fresh->field(), "call mom @8am");
            fresh->returnPressed(false);
            EXPECT_EQ(fresh->warningText(), *c.warning) << c.name;
        }
        wait(1);
        const QImage image = test::render(*fresh, 2.0);
        test::saveSnapshot(image, c.name);
        const int h = image.height();
        const int w = image.width();
        // The corners on the character's side are filled, the far ones cut.
        const int nearRow = c.opensUp ? h - 1 : 0;
        const int farRow = c.opensUp ? 0 : h - 1;
        EXPECT_GT(qAlpha(image.pixel(0, nearRow)), 200) << c.name;
        EXPECT_GT(qAlpha(image.pixel(w - 1, nearRow)), 200) << c.name;
        EXPECT_LT(qAlpha(image.pixel(0, farRow)), 50) << c.name;
        EXPECT_LT(qAlpha(image.pixel(w - 1, farRow)), 50) << c.name;
        fresh->escapePressed();
        wait(1);
    }
}

} // namespace
