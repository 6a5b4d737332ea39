#include "app/Input/HotkeyController.h"
#include "platform/Log/Logger.h"
#include "platform/Shortcuts/KeyboardHold.h"
#include "platform/Shortcuts/ShortcutSettings.h"
#include "platform/Shortcuts/X11GlobalShortcuts.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

using namespace brindo;

namespace {

constexpr int kWaitMs = 5000;

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

xcb_connection_t* qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootOf(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Another program's grab of Control-T (Num Lock and Caps Lock off) on its own
// connection: whether the server granted it.
bool grabControlT(xcb_connection_t* other)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 't');
    bool granted = false;
    if (codes != nullptr) {
        xcb_generic_error_t* error = xcb_request_check(other,
            xcb_grab_key_checked(other, 1, rootOf(other), XCB_MOD_MASK_CONTROL, codes[0], XCB_GRAB_MODE_ASYNC,
                XCB_GRAB_MODE_ASYNC));
        granted = error == nullptr;
        std::free(error);
    }
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return granted;
}

// Whether Num Lock's modifier is set on the keyboard now.
bool numLockIsOn()
{
    xcb_connection_t* c = qtConnection();
    auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, rootOf(c)), nullptr);
    const bool on = reply != nullptr && (reply->mask & XCB_MOD_MASK_2) != 0;
    std::free(reply);
    return on;
}

// Num Lock as the test wants it, and off again at the end.
class NumLock {
public:
    explicit NumLock(bool on) { set(on); }
    ~NumLock() { set(false); }
    NumLock(const NumLock&) = delete;
    NumLock& operator=(const NumLock&) = delete;

    static bool set(bool on)
    {
        if (numLockIsOn() != on && !xdotool({"key", "Num_Lock"})) {
            return false;
        }
        return QTest::qWaitFor([&] { return numLockIsOn() == on; }, kWaitMs);
    }
};

class X11GlobalShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        settings = std::make_unique<ShortcutSettings>(folder.path() + "/brindo.conf", log);
    }

    std::unique_ptr<X11GlobalShortcuts> makeService()
    {
        return X11GlobalShortcuts::fromQt(*settings, log);
    }

    QTemporaryDir folder;
    std::unique_ptr<ShortcutSettings> settings;
    FakeLogger log;
};

TEST_F(X11GlobalShortcutsTest, controlTFiresFromAnyWindowWithNumLockOnAndOff)
{
    auto service = makeService();
    ASSERT_TRUE(service);
    int adds = 0;
    int dones = 0;
    HotkeyController controller(*service, [&] { ++adds; }, [&] { ++dones; });
    EXPECT_TRUE(log.lines.empty());

    for (const bool numLock : {false, true}) {
        SCOPED_TRACE(numLock ? "Num Lock on" : "Num Lock off");
        NumLock state(numLock);
        ASSERT_EQ(numLockIsOn(), numLock);
        const int before = adds;
        ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return adds == before + 1; }, kWaitMs));
        // A plain t is not ours: by the time the Control-F after it has
        // arrived, it would have.
        ASSERT_TRUE(xdotool({"key", "t"}));
        ASSERT_TRUE(xdotool({"key", "ctrl+f"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dones == (numLock ? 2 : 1); }, kWaitMs));
        EXPECT_EQ(adds, before + 1);
    }
}

// The add shortcut held down fires once, though its key repeats while the
// keyboard is held for its title. Pressed again at once, while that title
// still waits for a window that nobody opened, or once the hold has let go
// by itself, it fires again.
TEST_F(X11GlobalShortcutsTest, aShortcutHeldFiresOnceAndPressedAgainFiresAgain)
{
    struct Case {
        const char* name;
        // From the release to the next press.
        double pauseSeconds;
    };
    const Case cases[] = {
        {"at once", 0},
        {"once the hold has let go", KeyboardHold::kTimeoutSeconds + 0.5},
    };
    auto service = makeService();
    ASSERT_TRUE(service);
    int adds = 0;
    HotkeyController controller(*service, [&] { ++adds; }, [] {});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adds = 0;
        ASSERT_TRUE(xdotool({"keydown", "ctrl+t"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return adds == 1; }, kWaitMs));
        // Past the keyboard's repeat delay.
        QTest::qWait(1000);
        ASSERT_TRUE(xdotool({"keyup", "ctrl+t"}));
        EXPECT_EQ(adds, 1);
        if (c.pauseSeconds > 0) {
            QTest::qWait(static_cast<int>(c.pauseSeconds * 1000));
            EXPECT_FALSE(service->keyboardHold().isHolding());
        }
        ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return adds == 2; }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !service->keyboardHold().isHolding(); },
            static_cast<int>(KeyboardHold::kTimeoutSeconds * 1000) + kWaitMs));
    }
}

TEST_F(X11GlobalShortcutsTest, shortcutsKeepWorkingAfterTheKeyboardMapChanges)
{
    auto service = makeService();
    ASSERT_TRUE(service);
    int adds = 0;
    int dones = 0;
    HotkeyController controller(*service, [&] { ++adds; }, [&] { ++dones; });

    // xdotool maps a spare key code for a symbol the layout lacks, and puts
    // the map back afterwards.
    ASSERT_TRUE(xdotool({"type", QStringLiteral("\u00DF")}));
    ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+f"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dones == 1; }, kWaitMs));
    EXPECT_EQ(adds, 1);
}

TEST_F(X11GlobalShortcutsTest, aRemovedShortcutLetsGoOfItsKeys)
{
    auto service = makeService();
    ASSERT_TRUE(service);
    int adds = 0;
    HotkeyController controller(*service, [&] { ++adds; }, [] {});
    service->setShortcut(HotkeyController::addTask, std::nullopt);

    // Another client can now take the keys we let go of.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    EXPECT_TRUE(grabControlT(other));
    xcb_disconnect(other);
}

TEST_F(X11GlobalShortcutsTest, aGrabAnotherClientHoldsIsLoggedAndTheOtherShortcutStillWorks)
{
    // Another program holds Control-T.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    ASSERT_TRUE(grabControlT(other));

    auto service = makeService();
    ASSERT_TRUE(service);
    int adds = 0;
    int dones = 0;
    HotkeyController controller(*service, [&] { ++adds; }, [&] { ++dones; });

    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LogLevel::error);
    EXPECT_EQ(log.lines[0].message, "Could not take the shortcut Ctrl+T: another program holds it");
    // None of Control-T's lock variants is kept: half a shortcut is none.
    EXPECT_EQ(service->grabbed(), std::vector<Shortcut>{HotkeyController::defaultMarkDone()});

    ASSERT_TRUE(xdotool({"key", "ctrl+f"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dones == 1; }, kWaitMs));
    EXPECT_EQ(adds, 0);
    xcb_disconnect(other);
}

} // namespace
