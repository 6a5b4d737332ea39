#include "app/Input/AddTaskPanel.h"

#include "platform/Animation/AnimationDriver.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Panels/FakeWindowSystem.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Shortcuts/KeyboardHold.h"

#include "support/QtPrinters.h"
#include "support/Snapshot.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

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
            if (!refusal) {
                return std::nullopt;
            }
            return AddTaskPanel::Refusal {*refusal, QStringLiteral("not saved: ") + text};
        };
        panel->onNotAdded = [this](const QString& elsewhere) { log << "told(" + elsewhere + ")"; };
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

    // The shortcut pressed (a press waiting in the hold when the test says
    // so): the panel opens against the character.
    void open(double delay = AddTaskPanel::kShowDelay, bool areaOpen = true)
    {
        panel->show(kShape, delay, areaOpen);
    }
    void type(const QString& text) { QTest::keyClicks(panel->field(), text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(panel->field(), key, modifiers);
    }
    // A mouse button goes down on the field.
    void clickField()
    {
        const QPointF at(4, 4);
        QMouseEvent event(QEvent::MouseButtonPress, at, panel->field()->mapToGlobal(at), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel->field(), &event);
    }
    // A text that could not be added, typed and closed on in an opening of
    // its own: the next opening shows it with why.
    void keepRefused(const QString& text, const QString& why)
    {
        refusal = why;
        open();
        type(text);
        press(Qt::Key_Return);
        refusal.reset();
        ASSERT_FALSE(panel->isOpen());
        ASSERT_EQ(panel->unsavedText(), text);
        settle(AddTaskPanel::kFadeSeconds);
        log.clear();
        hold.withdrawnBy.clear();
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
    void forgetAllKept()
    {
        while (panel->unsavedText()) {
            panel->forgetUnsaved();
        }
    }

    ManualMainQueue queue;
    AnimationDriver driver{queue, queue};
    FakeScreens screens{{FakeScreens::notchedScreen()}};
    std::shared_ptr<FakeWindowSystem> windowSystem = std::make_shared<FakeWindowSystem>();
    FakeKeyboardHold hold;
    std::unique_ptr<AddTaskPanel> panel = std::make_unique<AddTaskPanel>(screens, queue, windowSystem, &hold);
    QStringList log;
    // What the owner answers a submission: why it could not take the text.
    std::optional<QString> refusal;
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

// The panel claims the keys of the shortcut press waiting in the hold as it
// opens, and the next press's when opened while open (Control-T inside a
// title). Opened with no press waiting, it has the keyboard held for it from
// then on; opened again while open, it holds nothing anew.
TEST_F(AddTaskPanelTest, itClaimsTheWaitingPressAsItOpensOrHasTheKeyboardHeldWhenNoneWaits)
{
    const std::vector<QWidget*> once {panel.get()};
    const std::vector<QWidget*> twice {panel.get(), panel.get()};

    hold.holding = true;
    open();
    EXPECT_EQ(hold.handedTo, once);
    EXPECT_FALSE(hold.holding);
    EXPECT_TRUE(hold.heldFor.empty());

    hold.holding = true;
    open();
    EXPECT_EQ(hold.handedTo, twice);
    open();
    EXPECT_EQ(hold.handedTo, twice);
    EXPECT_TRUE(hold.heldFor.empty());
    press(Qt::Key_Escape);
    settle(AddTaskPanel::kFadeSeconds);

    open();
    EXPECT_EQ(hold.heldFor, once);
    EXPECT_EQ(hold.handedTo, twice);
    open();
    EXPECT_EQ(hold.heldFor, once);
    EXPECT_EQ(hold.releases, 0);
}

// A click on the open field chooses it: what is typed from then up to a
// closing key is its own. A closed field asks nothing.
TEST_F(AddTaskPanelTest, aClickOnTheOpenFieldHasTheKeyboardHeldForIt)
{
    hold.holding = true;
    open();
    settle(AddTaskPanel::kShowDelay + AddTaskPanel::kFadeSeconds);
    ASSERT_TRUE(hold.heldFor.empty());
    clickField();
    EXPECT_EQ(hold.heldFor, std::vector<QWidget*>{panel.get()});
    type("x");
    EXPECT_EQ(panel->field()->text(), "x");

    press(Qt::Key_Escape);
    settle(AddTaskPanel::kFadeSeconds);
    clickField();
    EXPECT_EQ(hold.heldFor.size(), 1u);
}

// The hold gives the open panel's window the focus once it shows, and takes
// it back at the closing key: the window may have it from the opening to its
// close, however it closes, and none after. The panel itself never asks for
// it, neither as it opens (with a kept text or without), nor for a click, the
// shortcut again or its keys.
TEST_F(AddTaskPanelTest, itsWindowMayHaveTheFocusOnlyWhileOpenAndThePanelNeverAsksForIt)
{
    const auto acceptsFocus = [this] {
        return panel->canBecomeKey() && !panel->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus);
    };
    enum class Close { returnKey, escape, clickAway, close };
    struct Case {
        const char* name;
        bool pressWaiting;
        Close how;
    };
    const Case cases[] = {
        {"a press waiting, Return", true, Close::returnKey},
        {"no press waiting, Return", false, Close::returnKey},
        {"a press waiting, Escape", true, Close::escape},
        {"a press waiting, a click the hold saw", true, Close::clickAway},
        {"no press waiting, closed by its owner", false, Close::close},
    };
    keepRefused("buy milk", "the disk is full");
    EXPECT_FALSE(acceptsFocus());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hold.holding = c.pressWaiting;
        open();
        EXPECT_TRUE(acceptsFocus());
        settle(AddTaskPanel::kShowDelay + AddTaskPanel::kFadeSeconds);
        clickField();
        type("x");
        hold.holding = true;
        open();
        EXPECT_TRUE(acceptsFocus());
        switch (c.how) {
        case Close::returnKey:
            press(Qt::Key_Return);
            break;
        case Close::escape:
            press(Qt::Key_Escape);
            break;
        case Close::clickAway:
            hold.clickAway(*panel);
            break;
        case Close::close:
            panel->close();
            break;
        }
        ASSERT_FALSE(panel->isOpen());
        EXPECT_FALSE(acceptsFocus());
        settle(AddTaskPanel::kFadeSeconds);
        EXPECT_FALSE(acceptsFocus());
        EXPECT_TRUE(windowSystem->focused.empty());
    }
}

// The hold sends the panel's keys to the panel, but the toolkit hands them to
// whichever window of ours has the focus (the settings window, say): while
// the panel is open, the ones the hold marked reach the field, and that
// window's own keys stay its own.
TEST_F(AddTaskPanelTest, heldKeysTheToolkitHandsToAnotherOfOurWindowsReachTheField)
{
    QWidget settings;
    auto* settingsField = new QLineEdit(&settings);
    settings.show();
    settingsField->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    const auto send = [](QWindow* window, Qt::Key key, const QString& text, bool held) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, 0, 0, held ? KeyboardHold::kHeldKeyMark : 0, text);
            QCoreApplication::sendEvent(window, &event);
        }
    };

    open();
    send(settings.windowHandle(), Qt::Key_A, "a", true);
    send(settings.windowHandle(), Qt::Key_B, "b", false);
    EXPECT_EQ(panel->field()->text(), "a");
    EXPECT_EQ(settingsField->text(), "b");
    // Sent to the panel's own window, a held key comes once.
    send(panel->windowHandle(), Qt::Key_C, "c", true);
    EXPECT_EQ(panel->field()->text(), "ac");
    send(settings.windowHandle(), Qt::Key_Return, "\r", true);
    EXPECT_EQ(log, (QStringList{"willDismiss", "submit(ac,later)"}));
    EXPECT_EQ(settingsField->text(), "b");

    // Closed, the panel takes no window's keys.
    send(settings.windowHandle(), Qt::Key_D, "d", true);
    EXPECT_EQ(panel->field()->text(), "ac");
    EXPECT_EQ(settingsField->text(), "bd");
    EXPECT_EQ(log.size(), 2);
}

// An input method's text not yet committed holds the focus past the closing
// key until the field is done with it: the hold hears when the field shows
// such text and when it has none any more.
TEST_F(AddTaskPanelTest, theHoldHearsWhetherTheFieldShowsTextAnInputMethodHasNotCommitted)
{
    struct Step {
        const char* name;
        QString preedit;
        QString commit;
        bool uncommitted;
        QString field;
    };
    const Step steps[] = {
        {"a first key", "n", "", true, ""},
        {"the next", "ni", "", true, ""},
        {"a choice", "", QStringLiteral("\u4F60"), false, QStringLiteral("\u4F60")},
        {"committed, a new word begun", "h", QStringLiteral("\u597D"), true, QStringLiteral("\u4F60\u597D")},
        {"the word given up", "", "", false, QStringLiteral("\u4F60\u597D")},
    };
    open();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QInputMethodEvent event(step.preedit, {});
        event.setCommitString(step.commit);
        QCoreApplication::sendEvent(panel->field(), &event);
        EXPECT_EQ(hold.uncommitted, step.uncommitted);
        EXPECT_EQ(panel->field()->text(), step.field);
    }
}

// A title ended before the panel showed comes to it without the focus, so
// without the toolkit's input method: the panel composes the keys the hold
// marked as the locale's compose table has it, the letters in their place
// among the others. A key a sequence does not take cancels it and goes on
// itself, as with the toolkit's own composing. Keys the hold sent with the
// focus (unmarked) are the toolkit's to compose, not the panel's.
TEST_F(AddTaskPanelTest, deadKeysAndComposeSequencesOfATitleEndedUnseenAreComposed)
{
    struct Key {
        quint32 keysym;
        Qt::Key key;
        QString text;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    const Key e {0x65, Qt::Key_E, "e"};
    const Key x {0x78, Qt::Key_X, "x"};
    const Key q {0x71, Qt::Key_Q, "q"};
    const Key shiftedE {0x45, Qt::Key_E, "E", Qt::ShiftModifier};
    const Key apostrophe {0x27, Qt::Key_Apostrophe, "'"};
    const Key shift {0xffe1, Qt::Key_Shift, "", Qt::ShiftModifier};
    const Key multiKey {0xff20, Qt::Key_Multi_key, ""};
    const Key deadAcute {0xfe51, Qt::Key_Dead_Acute, ""};
    const Key deadCircumflex {0xfe52, Qt::Key_Dead_Circumflex, ""};
    const Key returnKey {0xff0d, Qt::Key_Return, "\r"};
    const auto send = [this](const Key& key, bool held) {
        // As X sends a key to the panel's window, the mark in its state's spare bit.
        const quint32 state
            = (key.modifiers.testFlag(Qt::ShiftModifier) ? 0x1 : 0) | (held ? KeyboardHold::kHeldKeyMark : 0);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key.key, key.modifiers, 0, key.keysym, state, key.text);
            QCoreApplication::sendEvent(panel->windowHandle(), &event);
        }
    };
    struct Case {
        const char* name;
        std::vector<Key> keys;
        bool held;
        QString added;
    };
    const Case cases[] = {
        {"dead circumflex, e", {deadCircumflex, e, returnKey}, true, QStringLiteral("\u00EA")},
        {"Compose, apostrophe, e", {multiKey, apostrophe, e, returnKey}, true, QStringLiteral("\u00E9")},
        {"among plain letters, a Shift on the way", {x, deadAcute, shift, shiftedE, x, returnKey}, true,
            QStringLiteral("x\u00C9x")},
        {"dead acute, then q which it does not take", {x, deadAcute, q, returnKey}, true, "xq"},
        {"a dead key, then the closing key", {x, deadAcute, returnKey}, true, "x"},
        {"sent with the focus", {deadCircumflex, e, returnKey}, false, "e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        hold.holding = true;
        hold.opening = {0, true, c.held};
        open();
        for (const Key& key : c.keys) {
            send(key, c.held);
        }
        EXPECT_FALSE(panel->isOpen());
        EXPECT_EQ(log.filter("submit"), QStringList {"submit(" + c.added + ",later)"});
        settle(AddTaskPanel::kFadeSeconds);
    }

    // A sequence begun when the panel closed is forgotten by the next opening.
    hold.holding = true;
    hold.opening = {0, true, true};
    open();
    send(x, true);
    send(deadAcute, true);
    hold.clickAway(*panel);
    settle(AddTaskPanel::kFadeSeconds);
    hold.holding = true;
    open();
    send(e, true);
    EXPECT_EQ(panel->field()->text(), "e");
    hold.opening = {};
}

// A click outside ended the press this opening answers before the panel
// could show: the user has moved on, and the panel closes unseen, taking no
// focus and keeping a text kept from before.
TEST_F(AddTaskPanelTest, anOpeningWhosePressAClickEndedClosesUnseen)
{
    // Answers holdFor() as the listener does once a click ended the press.
    class ClickEndedHold final : public KeyboardHold {
    public:
        bool isHolding() const override { return false; }
        std::optional<quint32> serverTime() override { return std::nullopt; }
        std::optional<Opening> handTo(QWidget&) override { return std::nullopt; }
        bool holdFor(QWidget&) override { return !clickEnded; }
        void release() override { }
        void withdraw(QWidget& window) override { withdrawnBy.push_back(&window); }
        void setDragging(bool) override { }
        void setUncommitted(bool) override { }

        bool clickEnded = false;
        std::vector<QWidget*> withdrawnBy;
    };
    ClickEndedHold clickEnded;
    AddTaskPanel unseen(screens, queue, windowSystem, &clickEnded);
    QStringList heard;
    unseen.onSubmit = [](const QString&, bool) -> std::optional<AddTaskPanel::Refusal> {
        return AddTaskPanel::Refusal {QStringLiteral("the disk is full"), QStringLiteral("not saved")};
    };
    unseen.willDismiss = [&heard] { heard << "willDismiss"; };
    unseen.onDismiss = [&heard] { heard << "onDismiss"; };
    unseen.show(kShape, AddTaskPanel::kShowDelay);
    QTest::keyClicks(unseen.field(), "buy milk");
    unseen.returnPressed(false);
    settle(AddTaskPanel::kFadeSeconds);
    ASSERT_EQ(unseen.unsavedText(), "buy milk");
    heard.clear();
    clickEnded.withdrawnBy.clear();

    clickEnded.clickEnded = true;
    unseen.show(kShape, AddTaskPanel::kShowDelay);
    EXPECT_FALSE(unseen.isOpen());
    EXPECT_EQ(heard, QStringList {"willDismiss"});
    EXPECT_EQ(clickEnded.withdrawnBy, std::vector<QWidget*> {&unseen});
    EXPECT_FALSE(unseen.canBecomeKey());
    EXPECT_TRUE(unseen.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    for (int frame = 0; frame < 30; ++frame) {
        wait(0.02);
        EXPECT_EQ(unseen.alpha(), 0.0);
    }
    EXPECT_FALSE(unseen.isOrderedIn());
    EXPECT_EQ(heard, (QStringList {"willDismiss", "onDismiss"}));
    EXPECT_EQ(unseen.unsavedTexts(), QStringList {"buy milk"});
    EXPECT_TRUE(windowSystem->focused.empty());
}

// Every closing key ends the opening, and a click elsewhere too: the panel
// closes and is done with its keys, once, whether the text was added, warned
// of or refused. A text not added is kept, and the owner is to say why where
// the user looks now. Nothing after the close adds or closes again.
TEST_F(AddTaskPanelTest, everyClosingKeyClosesThePanelOnceWhateverBecameOfTheText)
{
    enum class Close { key, close, clickAway };
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> refusal;
        Close how;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList log;
        bool kept;
    };
    const QString full = QStringLiteral("the disk is full");
    const Case cases[] = {
        {"Return, added", "stretch 30m", std::nullopt, Close::key, Qt::Key_Return, Qt::NoModifier,
            {"willDismiss", "submit(stretch 30m,later)"}, false},
        {"keypad Enter, added", "stretch 30m", std::nullopt, Close::key, Qt::Key_Enter, Qt::KeypadModifier,
            {"willDismiss", "submit(stretch 30m,later)"}, false},
        {"Return, warned", "call mom @8am", std::nullopt, Close::key, Qt::Key_Return, Qt::NoModifier,
            {"willDismiss", "told(not added: call mom @8am)"}, true},
        {"Return, refused", "buy milk", full, Close::key, Qt::Key_Return, Qt::NoModifier,
            {"willDismiss", "submit(buy milk,later)", "told(not saved: buy milk)"}, true},
        {"keypad Enter, refused", "buy milk", full, Close::key, Qt::Key_Enter, Qt::KeypadModifier,
            {"willDismiss", "submit(buy milk,later)", "told(not saved: buy milk)"}, true},
        {"Escape", "draft", std::nullopt, Close::key, Qt::Key_Escape, Qt::NoModifier, {"willDismiss"}, false},
        {"a click elsewhere", "draft", std::nullopt, Close::close, Qt::Key_unknown, Qt::NoModifier,
            {"willDismiss"}, false},
        {"a click the hold saw", "draft", std::nullopt, Close::clickAway, Qt::Key_unknown, Qt::NoModifier,
            {"willDismiss"}, false},
    };
    const std::vector<QWidget*> once {panel.get()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        hold.withdrawnBy.clear();
        refusal = c.refusal;
        hold.holding = true;
        open();
        type(c.text);
        // A click the hold saw outside another window is none of this panel's.
        QWidget other;
        hold.clickAway(other);
        ASSERT_TRUE(panel->isOpen());
        switch (c.how) {
        case Close::key:
            press(c.key, c.modifiers);
            break;
        case Close::close:
            panel->close();
            break;
        case Close::clickAway:
            hold.clickAway(*panel);
            break;
        }
        EXPECT_FALSE(panel->isOpen());
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(hold.withdrawnBy, once);
        EXPECT_EQ(panel->unsavedText(), c.kept ? std::optional(c.text) : std::nullopt);

        press(Qt::Key_Return);
        press(Qt::Key_Escape);
        panel->close();
        hold.clickAway(*panel);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(hold.withdrawnBy, once);
        settle(AddTaskPanel::kFadeSeconds);
        EXPECT_EQ(log.last(), "onDismiss");
        EXPECT_FALSE(panel->isOrderedIn());
        forgetAllKept();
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
        // Seen to close before it is handed over.
        EXPECT_EQ(log, (QStringList{"willDismiss", c.submitted, "onDismiss"})) << c.text.toStdString();
    }
}

// Handing the text over may wait seconds on another program, with nothing
// painted meanwhile: by then the field is done with its Return, the keyboard
// given back, and the field off the screen, with a compositor and without.
// It is still the toolkit's shown window with the focus in its field: closed
// the toolkit's way, an input method's state for it would go too. A title
// typed meanwhile opens it again whole.
TEST_F(AddTaskPanelTest, theKeyboardIsGivenBackAndTheFieldSeenClosedBeforeTheTextIsHandedOver)
{
    const std::vector<QWidget*> once {panel.get()};
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "composited" : "cut to shape");
        windowSystem->compositing = compositing;
        hold.withdrawnBy.clear();
        bool handedOver = false;
        panel->onSubmit = [&](const QString& text, bool) -> std::optional<AddTaskPanel::Refusal> {
            handedOver = true;
            EXPECT_EQ(text, "buy milk");
            EXPECT_EQ(hold.withdrawnBy, once) << "the keyboard given back first";
            EXPECT_TRUE(panel->isConcealed());
            EXPECT_FALSE(panel->showsAnything());
            EXPECT_EQ(panel->windowOpacity(), 0) << "see-through";
            EXPECT_FALSE(panel->shape().isEmpty());
            EXPECT_FALSE(panel->shape().boundingRect().intersects(panel->rect()))
                << "cut to nothing, so that a click there reaches the window under it";
            EXPECT_TRUE(panel->isVisible());
            EXPECT_EQ(panel->focusWidget(), panel->field());
            return std::nullopt;
        };
        hold.holding = true;
        open();
        type("buy milk");
        press(Qt::Key_Return);
        EXPECT_TRUE(handedOver);
        EXPECT_FALSE(panel->isOpen());

        // Open again at once, as for a title typed while the save waited.
        hold.holding = true;
        open();
        EXPECT_FALSE(panel->isConcealed());
        settle(AddTaskPanel::kShowDelay + AddTaskPanel::kFadeSeconds);
        EXPECT_TRUE(panel->showsAnything());
        EXPECT_EQ(panel->windowOpacity(), 1);
        EXPECT_EQ(panel->shape().isEmpty(), compositing);
        EXPECT_TRUE(panel->shape().isEmpty() || panel->shape().contains(panel->rect().center()));
        panel->close();
        settle(AddTaskPanel::kFadeSeconds);
    }
}

// A second Return soon after the first (a bounce, or the key repeating) adds
// nothing more: the opening ended at the first.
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
        EXPECT_EQ(log, (QStringList{"willDismiss", "submit(stretch 30m,later)", "onDismiss"}));

        // The next opening submits again.
        log.clear();
        open();
        type("read");
        press(Qt::Key_Return);
        settle(AddTaskPanel::kFadeSeconds);
        EXPECT_EQ(log, (QStringList{"willDismiss", "submit(read,later)", "onDismiss"}));
    }
}

// A warning costs one Return more, across two openings: the first Return
// closes, keeping the text with its warning; the next opening shows them,
// the panel grown on its open side by the warning line, and one Return adds
// the text. An edit takes the warning back, and the next Return asks again.
TEST_F(AddTaskPanelTest, aWarningCostsOneExtraReturnAtTheNextOpeningWhichGrowsOnItsOpenSide)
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
        EXPECT_EQ(log, (QStringList{"willDismiss", "told(not added: call mom @8am)"}));
        EXPECT_FALSE(panel->isOpen());
        EXPECT_EQ(panel->unsavedText(), "call mom @8am");
        EXPECT_EQ(panel->unsavedReason(), kWarning);
        settle(AddTaskPanel::kFadeSeconds);

        log.clear();
        open();
        EXPECT_EQ(panel->field()->text(), "call mom @8am");
        EXPECT_EQ(panel->warnedText(), "call mom @8am");
        EXPECT_TRUE(panel->warningLabel()->isVisibleTo(panel.get()));
        EXPECT_EQ(panel->warningText(), kWarning);
        // Too long for 200 px: cut at its end.
        EXPECT_TRUE(panel->warningLabel()->text().endsWith(QChar(0x2026)));
        EXPECT_EQ(panel->frame(), c.warned);

        // Any edit takes the warning back, and the next Return asks again.
        type("!");
        EXPECT_EQ(panel->warnedText(), std::nullopt);
        EXPECT_FALSE(panel->warningLabel()->isVisibleTo(panel.get()));
        settle(AddTaskPanel::kSlideSeconds);
        EXPECT_EQ(panel->frame(), c.open);
        press(Qt::Key_Return);
        EXPECT_EQ(log, (QStringList{"willDismiss", "told(not added: call mom @8am!)"}));
        settle(AddTaskPanel::kFadeSeconds);

        log.clear();
        open();
        EXPECT_EQ(panel->field()->text(), "call mom @8am!");
        EXPECT_EQ(panel->frame(), c.warned);
        press(Qt::Key_Return);
        EXPECT_EQ(log, (QStringList{"willDismiss", "submit(call mom @8am!,later)"}));
        EXPECT_FALSE(panel->isOpen());
        EXPECT_EQ(panel->unsavedText(), std::nullopt);
        settle(AddTaskPanel::kFadeSeconds);
        EXPECT_EQ(log.last(), "onDismiss");
        EXPECT_FALSE(panel->isOrderedIn());
    }
}

// A text the owner could not take comes back at the next opening with the
// reason, the panel grown by the warning line; refused again, it is kept
// once, not twice. A click elsewhere leaves it kept; taken, it is gone.
TEST_F(AddTaskPanelTest, aTextTheOwnerCannotTakeComesBackWithTheReasonUntilItIsTaken)
{
    const QString why = QStringLiteral("i couldn't save this task: the disk is full");
    keepRefused("buy milk", why);
    open();
    EXPECT_EQ(panel->field()->text(), "buy milk");
    EXPECT_EQ(panel->warningText(), why);
    EXPECT_TRUE(panel->warningLabel()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->frame(), Rect(656, 846, 200, 54));

    // Return again tries again; a refusal again closes, keeping it once.
    refusal = why;
    press(Qt::Key_Return);
    EXPECT_EQ(log, (QStringList{"willDismiss", "submit(buy milk,later)", "told(not saved: buy milk)"}));
    EXPECT_EQ(panel->unsavedTexts(), QStringList{"buy milk"});
    EXPECT_EQ(panel->unsavedReason(), why);
    settle(AddTaskPanel::kFadeSeconds);

    // Closed by a click elsewhere (to make room on the disk, say), it waits
    // for the next opening.
    open();
    hold.clickAway(*panel);
    EXPECT_FALSE(panel->isOpen());
    EXPECT_EQ(panel->unsavedText(), "buy milk");
    settle(AddTaskPanel::kFadeSeconds);
    open();
    panel->close();
    EXPECT_EQ(panel->unsavedText(), "buy milk");
    settle(AddTaskPanel::kFadeSeconds);

    // Taken, it is gone.
    refusal.reset();
    log.clear();
    open();
    EXPECT_EQ(panel->field()->text(), "buy milk");
    press(Qt::Key_Return);
    EXPECT_EQ(log, (QStringList{"willDismiss", "submit(buy milk,later)"}));
    EXPECT_EQ(panel->unsavedText(), std::nullopt);
    settle(AddTaskPanel::kFadeSeconds);
    open();
    EXPECT_TRUE(panel->field()->text().isEmpty());
    EXPECT_EQ(panel->frame(), Rect(656, 864, 200, 36));
}

// Warned first and then refused: the second opening's Return is the one
// after the warning, so the owner is asked; what comes back next is the
// refusal's reason, and one Return adds the text without a warning again.
TEST_F(AddTaskPanelTest, aWarnedTextRefusedOnItsSecondReturnComesBackWithTheRefusal)
{
    const QString why = QStringLiteral("i couldn't save this task: another program is using the task list");
    open();
    type("call mom @8am");
    press(Qt::Key_Return);
    settle(AddTaskPanel::kFadeSeconds);

    log.clear();
    refusal = why;
    open();
    ASSERT_EQ(panel->warningText(), kWarning);
    press(Qt::Key_Return);
    EXPECT_EQ(log, (QStringList{"willDismiss", "submit(call mom @8am,later)", "told(not saved: call mom @8am)"}));
    EXPECT_EQ(panel->unsavedTexts(), QStringList{"call mom @8am"});
    EXPECT_EQ(panel->unsavedReason(), why);
    settle(AddTaskPanel::kFadeSeconds);

    log.clear();
    refusal.reset();
    open();
    EXPECT_EQ(panel->field()->text(), "call mom @8am");
    EXPECT_EQ(panel->warningText(), why);
    EXPECT_EQ(panel->frame(), Rect(656, 846, 200, 54));
    press(Qt::Key_Return);
    EXPECT_EQ(log, (QStringList{"willDismiss", "submit(call mom @8am,later)"}));
    EXPECT_EQ(panel->unsavedText(), std::nullopt);
}

// An edit of the kept text keeps it as edited, without the reason given for
// the text before, also past a click elsewhere; Escape lets it go.
TEST_F(AddTaskPanelTest, anEditedKeptTextComesBackWithoutTheOldReasonAndEscapeLetsItGo)
{
    keepRefused("buy milk", QStringLiteral("i couldn't save this task: the disk is full"));
    open();
    type("!");
    EXPECT_FALSE(panel->warningLabel()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->unsavedText(), "buy milk!");
    EXPECT_EQ(panel->unsavedReason(), std::nullopt);
    panel->close();
    settle(AddTaskPanel::kFadeSeconds);
    open();
    EXPECT_EQ(panel->field()->text(), "buy milk!");
    EXPECT_FALSE(panel->warningLabel()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->frame(), Rect(656, 864, 200, 36));

    press(Qt::Key_Escape);
    EXPECT_EQ(log, (QStringList{"willDismiss", "onDismiss", "willDismiss"}));
    EXPECT_EQ(panel->unsavedText(), std::nullopt);
    settle(AddTaskPanel::kFadeSeconds);
    open();
    EXPECT_TRUE(panel->field()->text().isEmpty());
    EXPECT_EQ(panel->warnedText(), std::nullopt);
    EXPECT_FALSE(panel->warningLabel()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->frame(), Rect(656, 864, 200, 36));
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
        // The key is a letter an input method composed (from a dead key
        // typed before it), which comes as no key event of its own.
        bool composed = false;
    };
    const Case cases[] = {
        {"typed before the panel asked", true, false, std::nullopt, "x"},
        {"typed before it showed", false, true, std::nullopt, "x"},
        {"typed as it showed", false, false, AddTaskPanel::kSeenMilliseconds - 100, "x"},
        {"typed once it could be seen", false, false, AddTaskPanel::kSeenMilliseconds + 100, "first onex"},
        {"composed before it showed", false, true, std::nullopt, "\u00e0", true},
        {"composed as it showed", false, false, AddTaskPanel::kSeenMilliseconds - 100, "\u00e0", true},
        {"composed once it could be seen", false, false, AddTaskPanel::kSeenMilliseconds + 100, "first one\u00e0",
            true},
    };
    bool composed = false;
    const auto typeAt = [&](const QString& letter, quint32 time) {
        if (composed) {
            hold.now = time;
            QInputMethodEvent event;
            event.setCommitString(QStringLiteral("\u00e0"));
            QCoreApplication::sendEvent(panel->field(), &event);
            return;
        }
        QKeyEvent event(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, letter);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(panel->field(), &event);
    };
    for (const Case& c : cases) {
        composed = c.composed;
        SCOPED_TRACE(c.name);
        keepRefused("first one", "the disk is full");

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
        const bool newTask = !c.field.startsWith(QStringLiteral("first one"));
        EXPECT_EQ(panel->unsavedText(), newTask ? QStringLiteral("first one") : c.field);
        panel->escapePressed();
        settle(AddTaskPanel::kFadeSeconds);
        forgetAllKept();
        hold.opening = {};
        hold.now.reset();
    }
}

// Texts not added are all kept, the newest shown first with its own reason,
// each until it is taken.
TEST_F(AddTaskPanelTest, eachTextNotAddedIsKeptTheNewestShownFirstWithItsReason)
{
    const QString busy = QStringLiteral("i couldn't save this task: another program is using the task list");
    const QString full = QStringLiteral("i couldn't save this task: the disk is full");
    refusal = busy;
    for (const QString& title : {QStringLiteral("third one"), QStringLiteral("fourth one @8am")}) {
        // Typed at once after the shortcut: a new task each time.
        hold.holding = true;
        hold.opening = {0, true, false};
        open();
        type(title);
        press(Qt::Key_Return);
        ASSERT_FALSE(panel->isOpen());
        settle(AddTaskPanel::kFadeSeconds);
    }
    refusal = full;
    hold.holding = true;
    open();
    type("fifth one");
    press(Qt::Key_Return);
    settle(AddTaskPanel::kFadeSeconds);
    hold.opening = {};
    EXPECT_EQ(panel->unsavedTexts(), (QStringList{"fifth one", "fourth one @8am", "third one"}));

    refusal.reset();
    struct Shown {
        QString title;
        QString reason;
    };
    for (const Shown& shown : {Shown {"fifth one", full}, Shown {"fourth one @8am", kWarning}, Shown {"third one", busy}}) {
        SCOPED_TRACE(shown.title.toStdString());
        open();
        EXPECT_EQ(panel->field()->text(), shown.title);
        EXPECT_EQ(panel->warningText(), shown.reason);
        press(Qt::Key_Return);
        EXPECT_EQ(log.filter("submit").last(), "submit(" + shown.title + ",later)");
        settle(AddTaskPanel::kFadeSeconds);
    }
    EXPECT_EQ(panel->unsavedText(), std::nullopt);
}

// Keys that ended in a closing key before the panel could show (the press
// waiting came closed): the user has gone on typing elsewhere. The panel
// never shows for them, whatever became of the text, and a text kept from
// before stays out of the field and kept.
TEST_F(AddTaskPanelTest, aTitleThatCameClosedNeverShowsThePanel)
{
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> refusal;
        Qt::Key closingKey;
        bool keptBefore;
        QStringList log;
    };
    const QString full = QStringLiteral("the disk is full");
    const Case cases[] = {
        {"added", "buy milk", std::nullopt, Qt::Key_Return, false, {"willDismiss", "submit(buy milk,later)"}},
        {"refused", "buy milk", full, Qt::Key_Return, false,
            {"willDismiss", "submit(buy milk,later)", "told(not saved: buy milk)"}},
        {"warned", "call @8am", std::nullopt, Qt::Key_Return, false, {"willDismiss", "told(not added: call @8am)"}},
        {"escaped", "buy milk", std::nullopt, Qt::Key_Escape, false, {"willDismiss"}},
        {"added, a text kept before", "buy milk", std::nullopt, Qt::Key_Return, true,
            {"willDismiss", "submit(buy milk,later)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.keptBefore) {
            keepRefused("first one", full);
        }
        log.clear();
        refusal = c.refusal;
        hold.holding = true;
        hold.opening = {0, true, true};
        open();
        settle(AddTaskPanel::kShowDelay + AddTaskPanel::kFadeSeconds);
        EXPECT_EQ(panel->targetAlpha(), 0);
        EXPECT_TRUE(panel->field()->text().isEmpty());
        type(c.text);
        press(c.closingKey);
        EXPECT_FALSE(panel->isOpen());
        EXPECT_EQ(log, c.log);
        settle(AddTaskPanel::kFadeSeconds);
        EXPECT_EQ(panel->alpha(), 0);
        const bool notAdded = c.closingKey == Qt::Key_Return && (c.refusal || c.text.contains('@'));
        EXPECT_EQ(panel->unsavedText().has_value(), c.keptBefore || notAdded);
        if (c.keptBefore) {
            EXPECT_EQ(panel->unsavedTexts(), QStringList{"first one"});
        }
        forgetAllKept();
        hold.opening = {};
    }
}

// Opened again while still fading out: without a compositor too, where
// the panel must not leave the screen for a moment.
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

// Control-T inside a title: the open field goes on with what it has, where it is.
TEST_F(AddTaskPanelTest, openingWhileOpenKeepsTheTextAndThePlace)
{
    open();
    type("half @9");
    const Rect frame = panel->frame();
    hold.holding = true;
    panel->show(Rect(0, 0, 300, 32), AddTaskPanel::kShowDelay);
    EXPECT_EQ(panel->field()->text(), "half @9");
    EXPECT_EQ(panel->frame(), frame);
    type("pm");
    press(Qt::Key_Return);
    EXPECT_EQ(log, (QStringList{"willDismiss", "told(not added: half @9pm)"}));
}

// The character moved (the screens changed): the open panel lies against it
// again at once, with its text, its warning and its keys; a slide of the
// warning line that still ends in the right place goes on.
TEST_F(AddTaskPanelTest, anOpenPanelFollowsTheCharacterAtOnceKeepingItsTextWarningAndKeys)
{
    panel->follow(Rect(0, 0, 300, 32));
    open();
    EXPECT_EQ(panel->frame(), Rect(656, 864, 200, 36)) << "a closed panel ignores it";
    type("call @8am");
    press(Qt::Key_Return);
    settle(AddTaskPanel::kFadeSeconds);

    open();
    ASSERT_EQ(panel->frame(), Rect(656, 846, 200, 54));
    panel->setOpensUp(true);
    panel->follow(Rect(1000, 8, 260, 30));
    EXPECT_EQ(panel->frame(), Rect(1000, 38, 260, 54)) << "below it now, with the warning line";
    EXPECT_EQ(panel->warnedText(), "call @8am");

    type("!");
    EXPECT_EQ(panel->field()->text(), "call @8am!");
    wait(AddTaskPanel::kSlideSeconds / 2);
    panel->follow(Rect(1000, 8, 260, 30));
    EXPECT_NE(panel->frame(), panel->targetFrame()) << "the warning line still slides out";
    settle(AddTaskPanel::kSlideSeconds);
    EXPECT_EQ(panel->frame(), Rect(1000, 38, 260, 36));
}

// Escape on a kept text shown again lets it go: the next opening is plain
// and empty.
TEST_F(AddTaskPanelTest, reopeningAfterEscapingAWarnedTextStartsPlainAndEmpty)
{
    open();
    type("call @8am");
    press(Qt::Key_Return);
    wait(1);
    open();
    ASSERT_EQ(panel->warnedText(), "call @8am");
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
    settle(AddTaskPanel::kFadeSeconds);
    open();
    EXPECT_EQ(panel->frame(), Rect(656, 846, 200, 54));
    wait(AddTaskPanel::kShowDelay + AddTaskPanel::kFadeSeconds / 2);
    EXPECT_GT(panel->alpha(), 0.0);
    EXPECT_LT(panel->alpha(), 1.0);
    type("!");
    EXPECT_EQ(panel->frame(), Rect(656, 864, 200, 36));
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
        // A warning shows at the opening after the Return it answered.
        if (c.warning) {
            fresh->show(kShape, 0);
            QTest::keyClicks(fresh->field(), "call mom @8am");
            fresh->returnPressed(false);
            wait(1);
        }
        fresh->show(kShape, 0);
        if (c.warning) {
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
