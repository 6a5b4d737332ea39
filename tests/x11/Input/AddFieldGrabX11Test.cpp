#include "x11/support/AddFieldTest.h"

#include <QInputMethodEvent>

#include <xcb/xcb.h>

namespace brindo {

namespace {

// Another program, as a screen locker is: it takes the keyboard, may move
// the focus to a window of its own (or to any), and lets go.
class Locker {
public:
    Locker()
        : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_) == 0) {
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        }
    }
    ~Locker()
    {
        ungrab();
        xcb_disconnect(connection_);
    }
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

    bool grab()
    {
        if (root_ == XCB_NONE) {
            return false;
        }
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(connection_,
            xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        grabbed_ = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        return grabbed_;
    }
    // A window of its own, shown over the screen's corner, that takes the focus.
    void focusOwnWindow()
    {
        window_ = xcb_generate_id(connection_);
        const uint32_t overrideRedirect = 1;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 50, 50, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_map_window(connection_, window_);
        focus(window_);
    }
    void focus(xcb_window_t window)
    {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_NONE, window, XCB_CURRENT_TIME);
        sync();
    }
    void destroyOwnWindow()
    {
        xcb_destroy_window(connection_, window_);
        sync();
    }
    void ungrab()
    {
        if (grabbed_) {
            grabbed_ = false;
            xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
            sync();
        }
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t window_ = XCB_NONE;
    bool grabbed_ = false;
};

} // namespace

class AddFieldGrabX11Test : public test::AddFieldTest {};

// A program that holds the keyboard moves the focus while a title is typed
// (a screen locker to its own window): the title is judged once it lets go.
// The focus back with the field, or left with nobody when the locker's window
// went, typing goes on there and nothing was added or lost; given to another
// window (as a window manager's Alt-Tab does), the title ends there.
TEST_F(AddFieldGrabX11Test, aFocusMovedWhileAnotherProgramHoldsTheKeyboardIsJudgedOnceItLetsGo)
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
            Locker locker;
            ASSERT_TRUE(locker.grab());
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
TEST_F(AddFieldGrabX11Test, aReturnWithUncommittedTextWaitsForABusyBrindoAndWhatFollowsGoesBack)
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

} // namespace brindo
