#pragma once

#include "app/Input/AddTaskPanel.h"
#include "app/Input/HotkeyController.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Log/Logger.h"
#include "platform/Panels/X11WindowSystem.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/QtMainQueue.h"
#include "platform/Screens/QtScreens.h"
#include "platform/Shortcuts/ShortcutSettings.h"
#include "platform/Shortcuts/X11GlobalShortcuts.h"
#include "x11/support/OtherProgram.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace brindo::test {

// The add field on the real global shortcuts over the X server, typed into
// with xdotool as a keyboard would: Control-T held by the same listener
// thread as in the program, the panel shown by the test's own handler.
class AddFieldTest : public ::testing::Test {
public:
    static constexpr int kWaitMs = 5000;

    static bool xdotool(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        return process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    // Runs `script`, xdotool commands in a shell, while the test goes on.
    static void startTyping(QProcess& typist, const QString& script)
    {
        typist.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    }

    static bool finishes(QProcess& typist, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return typist.state() == QProcess::NotRunning; }, timeoutMs);
    }

    static xcb_connection_t* qtConnection()
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        return x11 != nullptr ? x11->connection() : nullptr;
    }

    // The key codes the X server holds down now: none once every key typed
    // has been released and reached whoever was to have it.
    static std::vector<int> keysDown()
    {
        xcb_connection_t* connection = qtConnection();
        std::vector<int> down;
        if (connection == nullptr) {
            return down;
        }
        xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
        if (keymap == nullptr) {
            return {-1};
        }
        for (int code = 8; code < 256; ++code) {
            if (((keymap->keys[code / 8] >> (code % 8)) & 1) != 0) {
                down.push_back(code);
            }
        }
        std::free(keymap);
        return down;
    }

    // Shift, Control, Alt and Super as the X server's keyboard state has
    // them now (the locks are no key held): 0 when none is down.
    static int modifiersDown()
    {
        xcb_connection_t* connection = qtConnection();
        if (connection == nullptr) {
            return -1;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_query_pointer_reply_t* pointer =
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
        if (pointer == nullptr) {
            return -1;
        }
        const int down =
            pointer->mask & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
        std::free(pointer);
        return down;
    }

    // Keeps the main thread from turning its event loop for `seconds`, as a
    // save waiting on another program's lock does; `meanwhile` runs every
    // few milliseconds with the seconds gone by.
    static void busyFor(double seconds, const std::function<void(double)>& meanwhile = {})
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < seconds * 1000) {
            if (meanwhile) {
                meanwhile(timer.elapsed() / 1000.0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // As busyFor(), until `done` answers true, for `seconds` at most.
    static void busyUntil(const std::function<bool()>& done, double seconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < seconds * 1000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
        windowSystem = X11WindowSystem::fromQt();
        ASSERT_TRUE(windowSystem);
        settings = std::make_unique<ShortcutSettings>(folder.path() + "/brindo.conf", log);
        shortcuts = X11GlobalShortcuts::fromQt(*settings, log);
        ASSERT_TRUE(shortcuts);
        panel = std::make_unique<AddTaskPanel>(screens, queue, windowSystem, &shortcuts->keyboardHold());
        const Rect top = screens.mainScreen()->frame;
        shape = Rect(top.midX() - 150, top.maxY() - 32, 300, 32);
    }

    // The owner takes every text, and `submitted` lists them.
    void takeEverySubmission(QStringList& submitted)
    {
        panel->onSubmit = [&submitted](const QString& text, bool) -> std::optional<AddTaskPanel::Refusal> {
            submitted << text;
            return std::nullopt;
        };
    }
    // Control-T opens the panel, as the application does.
    std::unique_ptr<HotkeyController> openOnControlT(std::function<void()> onMarkDone = [] {})
    {
        return std::make_unique<HotkeyController>(
            *shortcuts, [this] { panel->show(shape, AddTaskPanel::kShowDelay); }, std::move(onMarkDone));
    }

    // A text with a time in it warns, as one whose time has passed does.
    void warnAboutTimes()
    {
        panel->warningBeforeAdding = [](const QString& text) -> std::optional<AddTaskPanel::Refusal> {
            if (text.contains('@')) {
                return AddTaskPanel::Refusal {QStringLiteral("that time has passed today"), QStringLiteral("not added")};
            }
            return std::nullopt;
        };
    }

    // The user reads the field that has just shown a kept text: keys typed
    // before anyone could have seen it come are a new task's.
    static void lookAtTheField() { QTest::qWait(AddTaskPanel::kSeenMilliseconds * 2); }

    // Lets every kept text go, for the next case.
    void forgetKeptTexts()
    {
        while (panel->unsavedText()) {
            panel->forgetUnsaved();
        }
    }

    // The field's window has the X keyboard focus.
    bool fieldHasTheFocus() const { return focusedWindow() == panel->winId(); }

    SystemClock clock;
    QtMainQueue queue;
    AnimationDriver driver{clock, queue};
    QtScreens screens{queue};
    std::shared_ptr<X11WindowSystem> windowSystem;
    QTemporaryDir folder;
    std::unique_ptr<ShortcutSettings> settings;
    FakeLogger log;
    std::unique_ptr<X11GlobalShortcuts> shortcuts;
    std::unique_ptr<AddTaskPanel> panel;
    Rect shape;
};

// A keyboard layout set with setxkbmap while it lives (`-layout fr`, or
// options such as a Compose key); the US layout alone, with no options,
// afterwards, for the tests after it.
class KeyboardLayout {
public:
    explicit KeyboardLayout(const QStringList& setxkbmap)
        : active_(runTool(QStringLiteral("setxkbmap"), setxkbmap).has_value())
    {
    }
    ~KeyboardLayout()
    {
        runTool(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-option")});
    }
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;
    bool isActive() const { return active_; }

private:
    bool active_ = false;
};

} // namespace brindo::test
