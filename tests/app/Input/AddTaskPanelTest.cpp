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
        panel->warningBeforeAdding = [](const QString& text) -> std::optional<AddTaskPanel::Refusal> {
            if (text.contains('@')) {
                return AddTaskPanel::Refusal {kWarning, QStringLiteral("not added: ") + text};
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

// What is typed after a Return waits for the panel's answer. A Return that
// adds closes the panel, and so does one that adds nothing (a warning, a
// text the owner could not take) unless nothing was typed after it by the
// time the user could read why: then the panel stays with it. Closing on it,
// the panel keeps the text and has the user told elsewhere.
TEST_F(AddTaskPanelTest, aReturnThatAddsNothingStaysOnlyWhenNothingWasTypedAfterItByTheTimeItCouldBeRead)
{
    struct Case {
        const char* name;
        // Else the text warns.
        std::optional<QString> refusal;
        // Nothing typed after the Return, as it is read, and once it could be read.
        bool awaitedAtOnce;
        bool awaitedOnceRead;
        bool stays;
    };
    const QString full = QStringLiteral("the disk is full");
    const Case cases[] = {
        {"a warning, nothing typed after", std::nullopt, true, true, true},
        {"a refusal, nothing typed after", full, true, true, true},
        {"a warning, typed on at once", std::nullopt, true, false, false},
        {"a refusal, typed on before it could be read", full, true, false, false},
        {"a refusal after the keyboard went back", full, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        hold.answers.clear();
        hold.withdrawnBy.clear();
        hold.holding = true;
        hold.awaiting = c.awaitedAtOnce;
        open();
        windowSystem->focusedWindow = panel.get();
        refusal = c.refusal;
        const QString text = c.refusal ? QStringLiteral("buy milk") : QStringLiteral("call mom @8am");
        type(text);
        press(Qt::Key_Return);
        // Said at once, in the field, while the panel waits.
        EXPECT_EQ(panel->isSettling(), c.awaitedAtOnce);
        if (c.awaitedAtOnce) {
            EXPECT_TRUE(panel->isOpen());
            EXPECT_EQ(panel->warningText(), c.refusal.value_or(kWarning));
        }
        hold.awaiting = c.awaitedOnceRead;
        wait(AddTaskPanel::kReadSeconds);
        EXPECT_FALSE(panel->isSettling());
        EXPECT_EQ(panel->isOpen(), c.stays);
        if (c.awaitedAtOnce) {
            EXPECT_EQ(hold.answers, (std::vector<FakeKeyboardHold::Answer>{{panel.get(), true, c.stays}}));
        } else {
            EXPECT_TRUE(hold.answers.empty());
        }
        EXPECT_EQ(hold.withdrawnBy.size(), c.stays ? 0u : 1u);
        // A refusal is kept in any case, a warning only when the panel closes on it.
        const bool kept = c.refusal || !c.stays;
        EXPECT_EQ(panel->unsavedText(), kept ? std::optional(text) : std::nullopt);
        EXPECT_EQ(log.contains("told(not saved: buy milk)") || log.contains("told(not added: call mom @8am)"), !c.stays)
            << log.join(", ").toStdString();
        if (c.stays) {
            EXPECT_TRUE(panel->isKey());
            panel->escapePressed();
        }
        settle(AddTaskPanel::kFadeSeconds);
        panel->forgetUnsaved();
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
        hold.answers.clear();
        open();
        type("first");
        hold.holding = true;
        hold.opening.pressTime = c.pressTime;
        panel->show(kShape, AddTaskPanel::kShowDelay);
        pressAt(Qt::Key_Return, c.returnTime);
        if (c.typedBefore) {
            EXPECT_EQ(log, QStringList{"submit(first,later)"});
            EXPECT_TRUE(panel->isOpen());
            EXPECT_EQ(panel->field()->text(), "");
            // What was typed between the Return and the shortcut goes back.
            EXPECT_EQ(hold.answers, (std::vector<FakeKeyboardHold::Answer>{{panel.get(), false, false}}));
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
    hold.opening.pressTime = 500;
    panel->show(kShape, AddTaskPanel::kShowDelay);
    pressAt(Qt::Key_Escape, 499);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(hold.answers, (std::vector<FakeKeyboardHold::Answer>{{panel.get(), false, false}}));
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
        settle(AddTaskPanel::kReadSeconds);
        EXPECT_EQ(panel->frame(), c.warned);

        // Any edit takes the warning back and asks again on the next Return.
        type("!");
        EXPECT_EQ(panel->warnedText(), std::nullopt);
        EXPECT_FALSE(panel->warningLabel()->isVisibleTo(panel.get()));
        settle(AddTaskPanel::kSlideSeconds);
        EXPECT_EQ(panel->frame(), c.open);
        press(Qt::Key_Return);
        EXPECT_TRUE(log.isEmpty());

        settle(AddTaskPanel::kReadSeconds);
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
    wait(AddTaskPanel::kReadSeconds);
    EXPECT_EQ(log, QStringList{"submit(buy milk,later)"});
    EXPECT_TRUE(panel->isOpen());
    EXPECT_TRUE(panel->isKey());
    EXPECT_EQ(panel->field()->text(), "buy milk");
    EXPECT_EQ(panel->warningText(), why);
    EXPECT_TRUE(panel->warningLabel()->isVisibleTo(panel.get()));
    settle(AddTaskPanel::kSlideSeconds);
    EXPECT_EQ(panel->frame(), Rect(656, 846, 200, 54));

    // Return again tries again; a refusal again changes nothing.
    log.clear();
    press(Qt::Key_Return);
    wait(AddTaskPanel::kReadSeconds);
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
    wait(AddTaskPanel::kReadSeconds);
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
        hold.answers.clear();
        hold.awaiting = true;
        refusal = why;
        open();
        windowSystem->focusedWindow = panel.get();
        whileAnswering = [&] {
            if (keyboardGoesBack) {
                hold.awaiting = false;
                windowSystem->focusedWindow = &previous;
                previous.activateWindow();
            }
        };
        type("call mom @8am");
        press(Qt::Key_Return);
        wait(AddTaskPanel::kReadSeconds);
        ASSERT_EQ(panel->warningText(), kWarning);
        press(Qt::Key_Return);
        whileAnswering = {};
        EXPECT_EQ(panel->unsavedText(), "call mom @8am");
        EXPECT_EQ(panel->unsavedReason(), why);
        if (!keyboardGoesBack) {
            wait(AddTaskPanel::kReadSeconds);
            EXPECT_EQ(log, QStringList{"submit(call mom @8am,later)"});
            EXPECT_TRUE(panel->isOpen());
            EXPECT_EQ(panel->warningText(), why);
            EXPECT_EQ(hold.answers.size(), 2u);
            panel->escapePressed();
            settle(AddTaskPanel::kFadeSeconds);
            EXPECT_EQ(panel->unsavedText(), std::nullopt);
            continue;
        }
        EXPECT_EQ(log, (QStringList{"submit(call mom @8am,later)", "willDismiss", "told(not saved: call mom @8am)"}));
        EXPECT_FALSE(panel->isOpen());
        // The keys typed after the Return are given back, not kept for the panel.
        EXPECT_EQ(hold.answers.size(), 1u);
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
    hold.awaiting = true;
}

// An edit of the kept text keeps it as edited, without the reason given for
// the text before; Escape lets it go.
TEST_F(AddTaskPanelTest, anEditedKeptTextComesBackWithoutTheOldReasonAndEscapeLetsItGo)
{
    refusal = QStringLiteral("i couldn't save this task: the disk is full");
    open();
    whileAnswering = [&] {
        hold.awaiting = false;
        previous.activateWindow();
    };
    type("buy milk");
    press(Qt::Key_Return);
    whileAnswering = {};
    hold.awaiting = true;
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

// A kept text comes back as a later opening shows, unless keys were typed
// for that opening before the user could have seen it: those are a new task,
// in an empty field, and the kept text waits on. Keys typed once it could be
// seen edit it.
TEST_F(AddTaskPanelTest, keysTypedBeforeAKeptTextCouldBeSeenAreANewTask)
{
    struct Case {
        const char* name;
        // Typed before the panel asked for the press's keys.
        bool typedAhead;
        // A key typed before the panel showed.
        bool keyBeforeShowing;
        // Or after it showed, this many milliseconds after it did.
        std::optional<int> keyAfterShowing;
        QString field;
    };
    const Case cases[] = {
        {"typed before the panel asked", true, false, std::nullopt, "x"},
        {"typed before it showed", false, true, std::nullopt, "x"},
        {"typed as it showed", false, false, AddTaskPanel::kSeenMilliseconds - 100, "x"},
        {"typed once it could be seen", false, false, AddTaskPanel::kSeenMilliseconds + 100, "first onex"},
    };
    const auto typeAt = [&](const QString& letter, quint32 time) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, letter);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(panel->field(), &event);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refusal = QStringLiteral("the disk is full");
        hold.awaiting = false;
        open();
        type("first one");
        press(Qt::Key_Return);
        ASSERT_EQ(panel->unsavedText(), "first one");
        settle(AddTaskPanel::kFadeSeconds);
        refusal.reset();
        hold.awaiting = true;

        hold.holding = true;
        hold.opening = {1000, c.typedAhead, false};
        hold.now = 1200;
        open();
        if (c.keyBeforeShowing) {
            typeAt("x", 1100);
        }
        settle(AddTaskPanel::kShowDelay + AddTaskPanel::kFadeSeconds);
        if (c.keyAfterShowing) {
            EXPECT_EQ(panel->field()->text(), "first one");
            EXPECT_EQ(panel->warningText(), "the disk is full");
            typeAt("x", 1200 + *c.keyAfterShowing);
        } else if (!c.keyBeforeShowing) {
            EXPECT_EQ(panel->field()->text(), "");
            typeAt("x", 1300);
        }
        EXPECT_EQ(panel->field()->text(), c.field);
        // The kept text waits on unless it was edited.
        EXPECT_EQ(panel->unsavedText(), c.field == "x" ? QStringLiteral("first one") : c.field);
        panel->escapePressed();
        settle(AddTaskPanel::kFadeSeconds);
        while (panel->unsavedText()) {
            panel->forgetUnsaved();
        }
    }
}

// Refused texts are all kept, the newest shown first, each until it is taken.
TEST_F(AddTaskPanelTest, eachRefusedTextIsKeptTheNewestShownFirst)
{
    refusal = QStringLiteral("i couldn't save this task: another program is using the task list");
    hold.awaiting = false;
    for (const QString title : {"third one", "fourth one"}) {
        // Typed at once after the shortcut: a new task each time.
        hold.holding = true;
        hold.opening = {0, true, false};
        open();
        type(title);
        press(Qt::Key_Return);
        ASSERT_FALSE(panel->isOpen());
        settle(AddTaskPanel::kFadeSeconds);
    }
    hold.awaiting = true;
    hold.opening = {};
    EXPECT_EQ(panel->unsavedTexts(), (QStringList{"fourth one", "third one"}));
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

// The shortcut pressed again after a Return that added nothing, whether the
// panel stayed for it or still shows why and waits: what follows is a new
// task, in an empty field. The text shown waits for a later opening, told
// elsewhere when the user could not have read why yet.
TEST_F(AddTaskPanelTest, theShortcutAgainAfterAReturnThatAddedNothingOpensANewTask)
{
    struct Case {
        const char* name;
        std::optional<QString> refusal;
        bool stayedFirst;
    };
    const QString full = QStringLiteral("the disk is full");
    const Case cases[] = {
        {"stayed for a refusal", full, true},
        {"while a refusal shows", full, false},
        {"stayed for a warning", std::nullopt, true},
        {"while a warning shows", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        hold.answers.clear();
        hold.holding = true;
        open();
        refusal = c.refusal;
        const QString text = c.refusal ? QStringLiteral("buy milk") : QStringLiteral("call mom @8am");
        type(text);
        press(Qt::Key_Return);
        if (c.stayedFirst) {
            wait(AddTaskPanel::kReadSeconds);
            ASSERT_TRUE(panel->isOpen());
            ASSERT_FALSE(panel->isSettling());
        }
        refusal.reset();
        hold.holding = true;
        panel->show(kShape, AddTaskPanel::kShowDelay);
        EXPECT_TRUE(panel->isOpen());
        EXPECT_EQ(panel->field()->text(), "");
        EXPECT_FALSE(panel->warningLabel()->isVisibleTo(panel.get()));
        EXPECT_EQ(panel->unsavedText(), text);
        EXPECT_EQ(log.filter("told").size(), c.stayedFirst ? 0 : 1);
        // Still waiting, the panel lets what was typed after the Return go back.
        EXPECT_EQ(hold.answers.back(), (FakeKeyboardHold::Answer {panel.get(), c.stayedFirst, c.stayedFirst}));
        type("second");
        press(Qt::Key_Return);
        EXPECT_EQ(log.filter("submit").last(), "submit(second,later)");
        EXPECT_EQ(panel->unsavedText(), text);
        settle(AddTaskPanel::kFadeSeconds);
        panel->forgetUnsaved();
    }
}

// Keys that ended in a closing key before the panel showed come without the
// keyboard focus: the user has gone on typing elsewhere. The panel takes no
// focus and shows only to say why it did not add them, staying then only
// when nothing was typed after them.
TEST_F(AddTaskPanelTest, keysThatCameClosedTakeNoFocusAndShowOnlyToSayWhy)
{
    struct Case {
        const char* name;
        std::optional<QString> refusal;
        bool awaited;
        bool shows;
        bool stays;
    };
    const QString full = QStringLiteral("the disk is full");
    const Case cases[] = {
        {"added", std::nullopt, true, false, false},
        {"refused, typed on", full, false, false, false},
        {"refused, nothing typed after", full, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        previous.show();
        previous.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return previous.isActiveWindow(); }, 2000));
        hold.holding = true;
        hold.opening = {0, true, true};
        hold.awaiting = c.awaited;
        refusal = c.refusal;
        panel->show(kShape, AddTaskPanel::kShowDelay);
        settle(AddTaskPanel::kShowDelay + AddTaskPanel::kFadeSeconds);
        EXPECT_EQ(panel->targetAlpha(), 0);
        type("buy milk");
        press(Qt::Key_Return);
        settle(AddTaskPanel::kReadSeconds);
        EXPECT_EQ(panel->isOpen(), c.stays);
        EXPECT_EQ(panel->isKey(), c.stays);
        EXPECT_EQ(panel->targetAlpha(), c.shows ? 1 : 0);
        EXPECT_EQ(log.filter("told").size(), c.refusal && !c.stays ? 1 : 0);
        if (panel->isOpen()) {
            panel->escapePressed();
        }
        settle(AddTaskPanel::kFadeSeconds);
        while (panel->unsavedText()) {
            panel->forgetUnsaved();
        }
    }
    hold.opening = {};
    hold.awaiting = true;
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
    const Rect frame = panel->frame();
    panel->show(Rect(0, 0, 300, 32), AddTaskPanel::kShowDelay);
    EXPECT_EQ(panel->field()->text(), "half @9");
    EXPECT_EQ(panel->frame(), frame);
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
    // Shown at once to say why.
    wait(AddTaskPanel::kFadeSeconds / 2);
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
        fresh->warningBeforeAdding = [&c, &unsaved](const QString&) -> std::optional<AddTaskPanel::Refusal> {
            if (!c.warning || c.warning == unsaved) {
                return std::nullopt;
            }
            return AddTaskPanel::Refusal {*c.warning, *c.warning};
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
