#include "app/Input/AddTaskPanel.h"
#include "app/Input/HotkeyController.h"
#include "platform/Shortcuts/KeyboardHold.h"
#include "support/QtPrinters.h"
#include "x11/support/AddFieldTest.h"
#include "x11/support/OtherProgram.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace brindo;

namespace {

// Another program's hold on the whole keyboard, as a screen locker takes it,
// on a connection of its own; let go of with the object.
class KeyboardGrabber {
public:
    KeyboardGrabber()
        : connection_(xcb_connect(nullptr, nullptr))
    {
    }
    ~KeyboardGrabber()
    {
        ungrab();
        xcb_disconnect(connection_);
    }
    KeyboardGrabber(const KeyboardGrabber&) = delete;
    KeyboardGrabber& operator=(const KeyboardGrabber&) = delete;

    // The server's answer: XCB_GRAB_STATUS_SUCCESS when the keyboard is its own.
    int grab()
    {
        if (xcb_connection_has_error(connection_) != 0) {
            return -1;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(connection_,
            xcb_grab_keyboard(connection_, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const int status = reply != nullptr ? reply->status : -1;
        std::free(reply);
        grabbed_ = status == XCB_GRAB_STATUS_SUCCESS;
        return status;
    }
    // Done when this returns.
    void ungrab()
    {
        if (!grabbed_) {
            return;
        }
        grabbed_ = false;
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    // A window of its own over the screen's corner takes the focus, as a
    // locker's does.
    void focusOwnWindow()
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        window_ = xcb_generate_id(connection_);
        const uint32_t overrideRedirect = 1;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root, 0, 0, 50, 50, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_map_window(connection_, window_);
        focus(window_);
    }
    void focus(xcb_window_t window)
    {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_NONE, window, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    void destroyOwnWindow()
    {
        xcb_destroy_window(connection_, window_);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    // The key presses it has had so far.
    int presses()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & ~0x80) == XCB_KEY_PRESS) {
                ++presses_;
            }
            std::free(event);
        }
        return presses_;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = XCB_NONE;
    bool grabbed_ = false;
    int presses_ = 0;
};

// Watches the panel until the main thread has handled every press the
// listener reported so far, then for as long as a field a handler opened for
// one of them would take to show, and for `milliseconds` at least: whether
// nothing of it ever showed. A field that must not come has then had its
// time to, however slow the machine.
bool panelNeverShows(const AddTaskPanel& panel, MainQueue& queue, int milliseconds)
{
    QElapsedTimer watched;
    watched.start();
    bool shown = false;
    const auto watchUntil = [&](const std::function<bool()>& done) {
        const bool came = QTest::qWaitFor(
            [&] {
                shown = shown || panel.showsAnything();
                return done();
            },
            test::AddFieldTest::kWaitMs + milliseconds);
        shown = shown || panel.showsAnything();
        return came;
    };
    // Posted to the application after the listener's reports: it runs after
    // their handlers.
    const auto handled = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(qApp, [handled] { *handled = true; }, Qt::QueuedConnection);
    const bool handledThem = watchUntil([&] { return *handled; });
    EXPECT_TRUE(handledThem) << "the main thread did not get to what was posted to it";
    // Planned after any field's own delay, so due after it.
    const auto delayOver = std::make_shared<bool>(false);
    queue.after(AddTaskPanel::kShowDelay, [delayOver] { *delayOver = true; });
    const bool waitedItOut = watchUntil([&] { return *delayOver && watched.elapsed() >= milliseconds; });
    EXPECT_TRUE(waitedItOut) << "a field's delay did not pass";
    return handledThem && waitedItOut && !shown;
}

class AddFieldFocusX11Test : public test::AddFieldTest {};

// A screen locker grabs the keyboard while a title is typed into the open
// field: its grab succeeds at once, what is typed meanwhile is the locker's
// and none of it the field's, and the field keeps the focus. Once the
// locker lets go, typing goes on in the field; the Return adds the title and
// gives the focus back to the program that had it.
TEST_F(AddFieldFocusX11Test, anotherProgramGrabsTheKeyboardFromTheFieldAndTypingGoesOnAfterIt)
{
    test::KeyWitness other(QStringLiteral("brindo-test-locker-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);
    ASSERT_TRUE(other.takeFocus());
    QStringList submitted;
    takeEverySubmission(submitted);
    const auto controller = openOnControlT();

    ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isOpen() && fieldHasTheFocus(); }, kWaitMs));
    ASSERT_TRUE(xdotool({"type", "--delay", "10", "call"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->field()->text() == "call"; }, kWaitMs))
        << panel->field()->text().toStdString();

    {
        KeyboardGrabber locker;
        ASSERT_EQ(locker.grab(), XCB_GRAB_STATUS_SUCCESS);
        ASSERT_TRUE(xdotool({"type", "--delay", "10", "1234"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return locker.presses() >= 4; }, kWaitMs)) << locker.presses();
        EXPECT_EQ(panel->field()->text(), "call");
        EXPECT_TRUE(panel->isOpen());
        locker.ungrab();
    }
    EXPECT_TRUE(fieldHasTheFocus());
    EXPECT_TRUE(panel->isOpen());

    ASSERT_TRUE(xdotool({"type", "--args", "1", "--delay", "10", " mum", "key", "Return", "type", "--delay", "10", "ab"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
    EXPECT_EQ(submitted, QStringList{"call mum"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.typed().size() >= 2; }, kWaitMs));
    EXPECT_EQ(other.typed(), (QStringList{"a", "b"}));
    EXPECT_EQ(test::focusedWindow(), other.window());
    EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty() && !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
}

// Another window takes the focus while a title is typed into the field
// (activated through the window manager, set by a program itself, or a
// window of ours such as the settings window): the field closes without
// adding, and what is typed next reaches that window and nothing of it the
// field, also while brindo is busy when it happens.
TEST_F(AddFieldFocusX11Test, theFocusTakenByAnotherWindowClosesTheFieldWithoutAdding)
{
    enum class Taker { windowManager, program, ours };
    struct Case {
        const char* name;
        Taker taker;
        // The main thread is stopped from before the focus moves until
        // what follows has been typed.
        bool mainThreadBusy;
    };
    const Case cases[] = {
        {"activated through the window manager", Taker::windowManager, false},
        {"set by a program itself", Taker::program, false},
        {"a window of ours activated", Taker::ours, false},
        {"activated through the window manager while brindo is busy", Taker::windowManager, true},
        {"set by a program itself while brindo is busy", Taker::program, true},
    };
    test::KeyWitness typedIn(QStringLiteral("brindo-test-taken-typed-in"), QStringLiteral("300x200+300+500"));
    test::KeyWitness taker(QStringLiteral("brindo-test-taken-taker"), QStringLiteral("300x200+1400+600"));
    ASSERT_NE(typedIn.window(), 0u);
    ASSERT_NE(taker.window(), 0u);
    QWidget ours;
    ours.setGeometry(900, 150, 400, 100);
    auto* line = new QLineEdit(&ours);
    (new QVBoxLayout(&ours))->addWidget(line);
    ours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours, kWaitMs));
    QStringList submitted;
    takeEverySubmission(submitted);
    int dismissed = 0;
    panel->onDismiss = [&] { ++dismissed; };
    const auto controller = openOnControlT();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dismissed = 0;
        line->clear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(typedIn.takeFocus());
        const qsizetype typedInBefore = typedIn.typed().size();
        const qsizetype takerBefore = taker.typed().size();
        ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isOpen() && fieldHasTheFocus(); }, kWaitMs));
        ASSERT_TRUE(xdotool({"type", "--delay", "10", "draft"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->field()->text() == "draft"; }, kWaitMs))
            << panel->field()->text().toStdString();

        const auto takerHas = [&] {
            return c.taker == Taker::ours ? line->text() : taker.typed().mid(takerBefore).join(QString());
        };
        if (c.taker == Taker::ours) {
            ours.activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return test::focusedWindow() == ours.winId(); }, kWaitMs));
            ASSERT_TRUE(xdotool({"type", "--delay", "10", "xyz"}));
        } else {
            const QString script = QStringLiteral("xdotool %1 %2 && xdotool type --delay 10 xyz")
                                       .arg(c.taker == Taker::windowManager ? QStringLiteral("windowactivate --sync")
                                                                            : QStringLiteral("windowfocus --sync"))
                                       .arg(taker.window());
            QProcess typist;
            startTyping(typist, script);
            if (c.mainThreadBusy) {
                // What the taker had while brindo could not answer.
                QString seenWhileBusy;
                busyUntil(
                    [&] {
                        seenWhileBusy = takerHas();
                        return seenWhileBusy == "xyz" && typist.waitForFinished(0);
                    },
                    kWaitMs / 1000.0);
                EXPECT_EQ(seenWhileBusy, "xyz");
            }
            ASSERT_TRUE(finishes(typist, kWaitMs));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return takerHas().size() >= 3; }, kWaitMs));
        EXPECT_EQ(takerHas(), "xyz");
        EXPECT_TRUE(QTest::qWaitFor([&] { return dismissed == 1; }, kWaitMs));
        EXPECT_FALSE(panel->isOpen());
        EXPECT_EQ(panel->field()->text(), "draft");
        EXPECT_EQ(submitted, QStringList{});
        EXPECT_EQ(typedIn.typed().mid(typedInBefore), QStringList{});
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty() && !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
    }
}

// Control-T pressed while the character is dragged, brindo busy, and the
// drop made before brindo has heard of it: no field opens, then or ever
// after, and the letters typed after it reach the terminal in order while
// brindo is still busy. The next Control-T opens a field as always.
TEST_F(AddFieldFocusX11Test, controlTDuringADragOpensNoFieldThoughTheDropComesBeforeBrindoHearsOfIt)
{
    struct Case {
        const char* name;
        // brindo heard the drag begin before it got busy; else the button
        // went down on its window while it was busy already.
        bool heardOfTheDrag;
    };
    const Case cases[] = {
        {"the drag heard of", true},
        {"the drag begun while brindo is busy", false},
    };
    test::TerminalRecorder terminal(QStringLiteral("brindo-test-late-drop-terminal"), QStringLiteral("80x10+300+500"));
    ASSERT_NE(terminal.window(), 0u);
    const QPoint pointer = QCursor::pos();
    KeyboardHold& hold = shortcuts->keyboardHold();
    QStringList submitted;
    takeEverySubmission(submitted);
    int opened = 0;
    HotkeyController controller(
        *shortcuts,
        [&] {
            ++opened;
            panel->show(shape, AddTaskPanel::kShowDelay);
        },
        [] {});

    // A button held on a window that takes no focus, as the character is
    // dragged (the desktop itself would take the focus under openbox).
    QWidget grip;
    grip.setWindowFlags(
        Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    grip.setAttribute(Qt::WA_ShowWithoutActivating);
    grip.setGeometry(1500, 850, 100, 100);
    grip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grip, kWaitMs));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened = 0;
        submitted.clear();
        ASSERT_TRUE(terminal.takeFocus());
        const QByteArray before = terminal.bytes();
        QString press = QStringLiteral("mousemove 1550 900 mousedown 1 sleep 0.1 mousemove 1300 700");
        if (c.heardOfTheDrag) {
            hold.setDragging(true);
            ASSERT_TRUE(xdotool(press.split(' ')));
            press = QStringLiteral("sleep 0");
        }
        ASSERT_EQ(test::focusedWindow(), terminal.window());

        const QByteArray typed = "abcdefghij";
        QProcess typist;
        startTyping(typist,
            QStringLiteral("xdotool %1 key ctrl+t sleep 0.2 mouseup 1 sleep 0.2 type --delay 60 '%2'")
                .arg(press, QString::fromLatin1(typed)));
        QByteArray seenWhileBusy;
        busyUntil(
            [&] {
                seenWhileBusy = terminal.bytes().mid(before.size());
                return seenWhileBusy == typed && typist.waitForFinished(0);
            },
            kWaitMs / 1000.0);
        // Only now does brindo hear of the drop.
        hold.setDragging(false);
        EXPECT_EQ(seenWhileBusy, typed);
        ASSERT_TRUE(finishes(typist, kWaitMs));

        EXPECT_TRUE(panelNeverShows(*panel, queue, 1500));
        EXPECT_FALSE(panel->isOpen());
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(terminal.bytes().mid(before.size()), typed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty() && !hold.isHolding(); }, kWaitMs));

        ASSERT_TRUE(xdotool({"key", "ctrl+t", "type", "--args", "1", "--delay", "10", "water plants", "key", "Return"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
        EXPECT_EQ(submitted, QStringList{"water plants"});
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(terminal.bytes().mid(before.size()), typed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
    }
    QCursor::setPos(pointer);
}

// A screen locker starts while Control-T's keys are held and brindo is too
// busy to show the field: it takes the keyboard and locks, what is typed
// meanwhile is its own, and once it is gone the field shows with the title
// typed before the lock, takes the focus and goes on.
TEST_F(AddFieldFocusX11Test, aLockerLocksWhileKeysAreHeldForAFieldNotYetShown)
{
    test::TerminalRecorder terminal(QStringLiteral("brindo-test-held-lock-terminal"), QStringLiteral("80x10+300+500"));
    ASSERT_NE(terminal.window(), 0u);
    ASSERT_TRUE(terminal.takeFocus());
    QStringList submitted;
    takeEverySubmission(submitted);
    const auto controller = openOnControlT();

    ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
    QProcess locker;
    bool locked = false;
    busyFor(3, [&](double seconds) {
        if (seconds > 0.2 && locker.state() == QProcess::NotRunning && !locked) {
            xdotool({"type", "--delay", "10", "lock"});
            locker.start(QStringLiteral("i3lock"), {QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("204060")});
            locked = true;
        }
    });
    // i3lock gives up within a few seconds when it cannot take the keyboard.
    EXPECT_TRUE(locker.waitForStarted(kWaitMs));
    EXPECT_FALSE(locker.waitForFinished(1000)) << "i3lock gave up: " << locker.readAllStandardError().toStdString();
    locker.kill();
    locker.waitForFinished(kWaitMs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->isOpen() && fieldHasTheFocus(); }, kWaitMs));
    EXPECT_EQ(panel->field()->text(), "lock");
    ASSERT_TRUE(xdotool({"type", "--args", "1", "--delay", "10", "ed", "key", "Return", "type", "--delay", "10", "ab"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
    EXPECT_EQ(submitted, QStringList{"locked"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.bytes().endsWith("ab"); }, kWaitMs));
    EXPECT_FALSE(terminal.bytes().contains("lock"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty() && !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
}

// Control-T, and brindo busy before its field can show; the user clicks
// another window and types there: the letters reach the window clicked
// while brindo is still busy, and once brindo is free no field shows and
// nothing typed reaches it. Busy from before the press, the shortcut's
// handler never runs; busy inside it before it shows the field, the field
// it shows closes unseen.
TEST_F(AddFieldFocusX11Test, aClickElsewhereBeforeTheFieldShowsSendsWhatFollowsToTheWindowClicked)
{
    struct Case {
        const char* name;
        // Busy from before Control-T; otherwise in the shortcut's handler,
        // before it shows the field.
        bool busyBeforeThePress;
        int handlerRuns;
    };
    const Case cases[] = {
        {"busy from before the press", true, 0},
        {"busy in the handler before it shows the field", false, 1},
    };
    test::KeyWitness typedIn(QStringLiteral("brindo-test-early-click-typed-in"), QStringLiteral("300x200+300+500"));
    test::KeyWitness clicked(QStringLiteral("brindo-test-early-click-clicked"), QStringLiteral("300x200+1400+600"));
    ASSERT_NE(typedIn.window(), 0u);
    ASSERT_NE(clicked.window(), 0u);
    const QPoint pointer = QCursor::pos();
    QStringList submitted;
    takeEverySubmission(submitted);
    int handlerRuns = 0;
    std::function<void()> firstBusy = [] {};
    HotkeyController controller(
        *shortcuts,
        [&] {
            ++handlerRuns;
            firstBusy();
            panel->show(shape, AddTaskPanel::kShowDelay);
        },
        [] {});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handlerRuns = 0;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(typedIn.takeFocus());
        const qsizetype typedInBefore = typedIn.typed().size();
        const qsizetype clickedBefore = clicked.typed().size();
        // Typed on once the window manager has given the focus to the window
        // clicked, as a hand would after a click.
        const QString script =
            QStringLiteral("xdotool key ctrl+t sleep 0.2 mousemove --window %1 40 40 click 1 && "
                           "for i in $(seq 250); do [ \"$(xdotool getwindowfocus)\" = %1 ] && break; sleep 0.02; done && "
                           "xdotool type --delay 10 xyz")
                .arg(clicked.window());
        QProcess typist;
        // What the window clicked had while brindo was busy.
        QStringList seenWhileBusy;
        const auto busyUntilTyped = [&] {
            busyUntil(
                [&] {
                    seenWhileBusy = clicked.typed().mid(clickedBefore);
                    return seenWhileBusy.size() >= 3 && typist.waitForFinished(0);
                },
                kWaitMs / 1000.0);
        };
        startTyping(typist, script);
        if (c.busyBeforeThePress) {
            busyUntilTyped();
        } else {
            firstBusy = busyUntilTyped;
        }
        ASSERT_TRUE(finishes(typist, kWaitMs));
        firstBusy = [] {};
        EXPECT_EQ(seenWhileBusy, (QStringList{"x", "y", "z"}));

        EXPECT_TRUE(panelNeverShows(*panel, queue, 1500));
        EXPECT_FALSE(panel->isOpen());
        EXPECT_EQ(handlerRuns, c.handlerRuns);
        EXPECT_EQ(panel->field()->text(), "");
        EXPECT_EQ(submitted, QStringList{});
        EXPECT_EQ(clicked.typed().mid(clickedBefore), (QStringList{"x", "y", "z"}));
        EXPECT_EQ(typedIn.typed().mid(typedInBefore), QStringList{});
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty() && !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
    }
    QCursor::setPos(pointer);
}

// Dead keys and Compose sequences typed for the field are composed as in
// any field: into the open field; straight after Control-T; held before the
// field shows (brindo busy) and the Return typed into it once it does; and
// typed whole with their Return before brindo could show it at all. What
// follows the Return reaches the program in front.
TEST_F(AddFieldFocusX11Test, deadKeysAndComposeSequencesReachTheFieldComposed)
{
    enum class Timing {
        fieldOpen,
        atOnce,
        // The title typed while the main thread is stopped, its Return once
        // the field shows.
        heldBeforeItShows,
        // All of it typed while the main thread is stopped.
        wholeWhileBusy,
    };
    struct Case {
        const char* name;
        QStringList setxkbmap;
        QStringList keys;
        QString title;
        Timing timing;
    };
    const QStringList french {"-layout", "fr", "-option"};
    const QStringList compose {"-layout", "us", "-option", "compose:ralt"};
    const QStringList fete {"f", "dead_circumflex", "e", "t", "e"};
    const QStringList cafe {"c", "a", "f", "Multi_key", "apostrophe", "e"};
    const QString feteTyped = QStringLiteral("f\u00EAte");
    const QString cafeTyped = QStringLiteral("caf\u00E9");
    const Case cases[] = {
        {"a dead key in the open field", french, fete, feteTyped, Timing::fieldOpen},
        {"a dead key straight after Control-T", french, fete, feteTyped, Timing::atOnce},
        {"a dead key held before the field shows", french, fete, feteTyped, Timing::heldBeforeItShows},
        {"a dead key in a title typed whole while brindo is busy", french, fete, feteTyped, Timing::wholeWhileBusy},
        {"Compose in the open field", compose, cafe, cafeTyped, Timing::fieldOpen},
        {"Compose straight after Control-T", compose, cafe, cafeTyped, Timing::atOnce},
        {"Compose held before the field shows", compose, cafe, cafeTyped, Timing::heldBeforeItShows},
        {"Compose in a title typed whole while brindo is busy", compose, cafe, cafeTyped, Timing::wholeWhileBusy},
    };
    test::KeyWitness other(QStringLiteral("brindo-test-compose-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);
    // Once: each Return gives it back. The window manager answers late
    // while it takes a new keyboard map in, and an activation it answers
    // after the field has the focus would take the focus from the field.
    ASSERT_TRUE(other.takeFocus());
    QStringList submitted;
    takeEverySubmission(submitted);
    const auto controller = openOnControlT();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        submitted.clear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_EQ(test::focusedWindow(), other.window());
        test::KeyboardLayout layout(c.setxkbmap);
        ASSERT_TRUE(layout.isActive());
        const qsizetype before = other.typed().size();

        const QStringList title = QStringList {"key", "--delay", "20"} + c.keys;
        const QStringList closing {"key", "--delay", "20", "Return", "x"};
        QProcess typist;
        switch (c.timing) {
        case Timing::fieldOpen:
            ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isOpen() && fieldHasTheFocus(); }, kWaitMs));
            typist.start(QStringLiteral("xdotool"), title + closing);
            break;
        case Timing::atOnce:
            typist.start(QStringLiteral("xdotool"), QStringList {"key", "ctrl+t"} + title + closing);
            break;
        case Timing::heldBeforeItShows:
            typist.start(QStringLiteral("xdotool"), QStringList {"key", "ctrl+t"} + title);
            ASSERT_TRUE(typist.waitForFinished(kWaitMs));
            ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isOpen() && panel->field()->text() == c.title; }, kWaitMs))
                << panel->field()->text().toStdString();
            EXPECT_TRUE(fieldHasTheFocus());
            typist.start(QStringLiteral("xdotool"), closing);
            break;
        case Timing::wholeWhileBusy:
            typist.start(QStringLiteral("xdotool"), QStringList {"key", "ctrl+t"} + title + closing);
            ASSERT_TRUE(typist.waitForFinished(kWaitMs));
            break;
        }
        ASSERT_TRUE(finishes(typist, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
        EXPECT_EQ(submitted, QStringList{c.title});
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.typed().size() > before; }, kWaitMs));
        EXPECT_EQ(other.typed().mid(before), QStringList{"x"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty() && !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
    }
}

} // namespace

// A program that holds the keyboard moves the focus while a title is typed
// (a screen locker to its own window): the title is judged once it lets go.
// The focus back with the field, or left with nobody when the locker's window
// went, typing goes on there and nothing was added or lost; given to another
// window (as a window manager's Alt-Tab does), the title ends there.
TEST_F(AddFieldFocusX11Test, aFocusMovedWhileAnotherProgramHoldsTheKeyboardIsJudgedOnceItLetsGo)
{
    enum class Then { backToTheField, ownWindowGone, toAnotherWindow };
    struct Case {
        const char* name;
        Then then;
    };
    const Case cases[] = {
        {"given back before it lets go", Then::backToTheField},
        {"its window gone before it lets go", Then::ownWindowGone},
        {"given to another window", Then::toAnotherWindow},
    };
    test::KeyWitness typedIn(QStringLiteral("brindo-test-grab-typed-in"), QStringLiteral("300x200+300+500"));
    test::KeyWitness other(QStringLiteral("brindo-test-grab-other"), QStringLiteral("300x200+1400+600"));
    ASSERT_NE(typedIn.window(), 0u);
    ASSERT_NE(other.window(), 0u);
    QStringList submitted;
    takeEverySubmission(submitted);
    const auto controller = openOnControlT();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        submitted.clear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(typedIn.takeFocus());
        const qsizetype typedInBefore = typedIn.typed().size();
        const qsizetype otherBefore = other.typed().size();
        ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isOpen() && fieldHasTheFocus(); }, kWaitMs));
        ASSERT_TRUE(xdotool({"type", "--delay", "10", "lock"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->field()->text() == "lock"; }, kWaitMs));
        {
            KeyboardGrabber locker;
            ASSERT_EQ(locker.grab(), XCB_GRAB_STATUS_SUCCESS);
            if (c.then == Then::toAnotherWindow) {
                // As a window manager's Alt-Tab does.
                locker.focus(static_cast<xcb_window_t>(other.window()));
            } else {
                locker.focusOwnWindow();
            }
            // Long enough for the listener to have heard of the move.
            QTest::qWait(300);
            EXPECT_TRUE(panel->isOpen()) << "nothing is judged while it holds the keyboard";
            switch (c.then) {
            case Then::backToTheField:
                locker.focus(static_cast<xcb_window_t>(panel->winId()));
                break;
            case Then::ownWindowGone:
                locker.destroyOwnWindow();
                break;
            case Then::toAnotherWindow:
                break;
            }
            locker.ungrab();
        }
        if (c.then == Then::toAnotherWindow) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isOpen(); }, kWaitMs)) << "the title ends";
            ASSERT_TRUE(xdotool({"type", "--delay", "10", "xyz"}));
            EXPECT_TRUE(QTest::qWaitFor([&] { return other.typed().size() >= otherBefore + 3; }, kWaitMs));
            EXPECT_EQ(other.typed().mid(otherBefore).join(QString()), "xyz");
            EXPECT_EQ(submitted, QStringList{});
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return fieldHasTheFocus(); }, kWaitMs)) << "the field has it back";
            EXPECT_TRUE(panel->isOpen());
            ASSERT_TRUE(xdotool({"type", "--args", "1", "--delay", "10", "ed", "key", "Return", "type", "--delay",
                "10", "ab"}));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
            EXPECT_EQ(submitted, QStringList{"locked"});
            EXPECT_TRUE(QTest::qWaitFor([&] { return typedIn.typed().size() >= typedInBefore + 2; }, kWaitMs));
            EXPECT_EQ(typedIn.typed().mid(typedInBefore), (QStringList{"a", "b"}));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty() && !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
    }
}

// An input method shows text it has not committed as the Return is typed,
// and brindo is busy (an earlier save waiting on another program) for far
// longer than the wait for the input method to answer: the keys typed after
// the Return wait until brindo has read it and taken the title, then reach
// the window the user was in, in order, none of them the field's.
TEST_F(AddFieldFocusX11Test, aReturnWithUncommittedTextWaitsForABusyBrindoAndWhatFollowsGoesBack)
{
    test::KeyWitness typedIn(QStringLiteral("brindo-test-uncommitted-typed-in"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(typedIn.window(), 0u);
    ASSERT_TRUE(typedIn.takeFocus());
    QStringList submitted;
    takeEverySubmission(submitted);
    const auto controller = openOnControlT();

    ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isOpen() && fieldHasTheFocus(); }, kWaitMs));
    ASSERT_TRUE(xdotool({"type", "--delay", "10", "caf"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->field()->text() == "caf"; }, kWaitMs));
    // As an input method that shows a letter it may yet change.
    QInputMethodEvent preedit(QStringLiteral("e"), {});
    QCoreApplication::sendEvent(panel->field(), &preedit);
    const qsizetype before = typedIn.typed().size();

    QProcess typist;
    startTyping(typist, QStringLiteral("xdotool key Return && sleep 0.3 && xdotool type --delay 10 xyz"));
    QString seenWhileBusy;
    busyFor(2.5, [&](double) { seenWhileBusy = typedIn.typed().mid(before).join(QString()); });
    EXPECT_EQ(seenWhileBusy, "") << "nothing goes on before brindo has read the Return";
    ASSERT_TRUE(finishes(typist, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
    EXPECT_EQ(submitted.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return typedIn.typed().size() >= before + 3; }, kWaitMs));
    EXPECT_EQ(typedIn.typed().mid(before).join(QString()), "xyz");
    EXPECT_FALSE(panel->isOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty() && !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
}
