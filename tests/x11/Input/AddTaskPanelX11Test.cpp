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
#include "support/QtPrinters.h"
#include "x11/support/OtherProgram.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace brindo;

namespace {

constexpr int kWaitMs = 5000;

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The key codes the X server holds down now: none once every key typed, or
// typed again, has been released.
std::vector<int> keysDown()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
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

// Keeps the main thread from turning its event loop for `seconds`, as a save
// waiting on another program's lock does; `meanwhile` runs every few
// milliseconds with the seconds gone by.
void busyFor(double seconds, const std::function<void(double)>& meanwhile = {})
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

// A second keyboard layout (German beside US, Alt-Shift between them) in
// use while it lives; the US one alone again afterwards.
class GermanLayout {
public:
    GermanLayout()
    {
        active_ = test::runTool(QStringLiteral("setxkbmap"),
                      {QStringLiteral("-layout"), QStringLiteral("us,de"), QStringLiteral("-option"),
                          QStringLiteral("grp:alt_shift_toggle")})
            && xdotool({"key", "alt+shift"});
    }
    ~GermanLayout()
    {
        test::runTool(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-option")});
    }
    GermanLayout(const GermanLayout&) = delete;
    GermanLayout& operator=(const GermanLayout&) = delete;
    bool isActive() const { return active_; }

private:
    bool active_ = false;
};

class AddTaskPanelX11Test : public ::testing::Test {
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

TEST_F(AddTaskPanelX11Test, controlTOpensThePanelAndWhatIsTypedAtOnceIsAdded)
{
    // Another program's window has the keyboard.
    QWidget other;
    other.setGeometry(300, 300, 400, 300);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, kWaitMs));

    QStringList submitted;
    int dismissed = 0;
    panel->onSubmit = [&](const QString& text, bool makeCurrent) -> std::optional<AddTaskPanel::Refusal> {
        submitted << text + (makeCurrent ? " (current)" : "");
        return std::nullopt;
    };
    panel->onDismiss = [&] { ++dismissed; };
    const auto controller = openOnControlT();

    // Typed straight after the shortcut, before the panel has faded in.
    ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isOpen(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isKey(); }, kWaitMs));
    ASSERT_TRUE(xdotool({"type", "--delay", "1", "stretch 30m"}));
    ASSERT_TRUE(xdotool({"key", "shift+Return"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
    EXPECT_EQ(submitted, QStringList{"stretch 30m (current)"});

    // Gone from the screen, and the keyboard back with the other window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed == 1; }, kWaitMs));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow(); }, kWaitMs));
}

// A quick typist starts at once: everything typed straight after Control-T
// reaches the field, in order, with its modifiers and in its layout, and
// nothing reaches the program in front, however late the panel takes the
// keyboard: while the main thread is busy (a save waiting for the disk), or
// while the panel is slow to open. Afterwards the keyboard is the other
// program's again.
TEST_F(AddTaskPanelX11Test, keysTypedStraightAfterControlTAllReachTheFieldAndNoneTheProgramInFront)
{
    struct Case {
        const char* name;
        bool mainThreadBusy;
        int panelOpensAfterMs;
        bool germanLayout;
        QString text;
    };
    const Case cases[] = {
        {"the main thread busy while they are typed", true, 0, false, "stretch 30m"},
        {"the panel slow to open", false, 400, false, "stretch 30m"},
        // A z and a y swap places on a German keyboard.
        {"typed on a second layout", true, 0, true, "lazy 5m"},
    };
    test::KeyWitness other(QStringLiteral("brindo-test-typing-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);

    QStringList submitted;
    panel->onSubmit = [&](const QString& text, bool makeCurrent) -> std::optional<AddTaskPanel::Refusal> {
        submitted << text + (makeCurrent ? " (current)" : "");
        return std::nullopt;
    };
    int opensAfterMs = 0;
    HotkeyController controller(
        *shortcuts,
        [&] {
            if (opensAfterMs == 0) {
                panel->show(shape, AddTaskPanel::kShowDelay);
            } else {
                QTimer::singleShot(opensAfterMs, panel.get(), [&] { panel->show(shape, AddTaskPanel::kShowDelay); });
            }
        },
        [] {});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        submitted.clear();
        opensAfterMs = c.panelOpensAfterMs;
        ASSERT_TRUE(other.takeFocus());
        std::optional<GermanLayout> layout;
        if (c.germanLayout) {
            layout.emplace();
            ASSERT_TRUE(layout->isActive());
        }
        const qsizetype before = other.typed().size();

        QProcess typist;
        typist.start(QStringLiteral("bash"),
            {QStringLiteral("-c"),
                QStringLiteral("xdotool key ctrl+t type --delay 0 '%1' && xdotool key shift+Return").arg(c.text)});
        if (c.mainThreadBusy) {
            // Blocks without turning the event loop: nothing of ours runs
            // until the typist is done.
            ASSERT_TRUE(typist.waitForFinished(kWaitMs));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
        EXPECT_EQ(submitted, QStringList{c.text + " (current)"});
        if (typist.state() != QProcess::NotRunning) {
            ASSERT_TRUE(typist.waitForFinished(kWaitMs));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        EXPECT_EQ(other.typed().mid(before), QStringList{});

        ASSERT_TRUE(other.takeFocus());
        ASSERT_TRUE(xdotool({"type", "z"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.typed().mid(before) == QStringList{"z"}; }, kWaitMs));
    }
}

// Adds one after another, each typed at once after Control-T, with the next
// Control-T as soon as the last field is gone: the field, hidden a moment ago
// and shown again, takes the keyboard each time, so no add loses its keys and
// none leaves the field open and empty.
TEST_F(AddTaskPanelX11Test, controlTStraightAfterAnAddOpensAFieldThatTakesTheKeysAgain)
{
    QStringList submitted;
    takeEverySubmission(submitted);
    const auto controller = openOnControlT();

    QStringList typed;
    for (int add = 1; add <= 6; ++add) {
        SCOPED_TRACE(add);
        const QString text = QStringLiteral("task %1").arg(add);
        typed << text;
        ASSERT_TRUE(xdotool({"key", "ctrl+t", "type", "--delay", "0", text}));
        ASSERT_TRUE(xdotool({"key", "Return"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return submitted.size() == add; }, kWaitMs)) << submitted.join(", ").toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
    }
    EXPECT_EQ(submitted, typed);
    EXPECT_FALSE(shortcuts->keyboardHold().isHolding());
}

// Two adds typed as one, the second Control-T soon after the first add's
// Return: while the first field fades out, or while brindo has not even read
// the Return yet (its main thread busy for the whole of it). Both tasks are
// added, in order, and nothing reaches the program that was in front.
TEST_F(AddTaskPanelX11Test, keysTypedForAnAddRightAfterTheLastAddsReturnAllReachTheNewField)
{
    struct Case {
        const char* name;
        int gapMs;
        bool mainThreadBusy;
        bool germanLayout;
        QString first;
        QString second;
    };
    const Case cases[] = {
        {"Control-T at once", 0, false, false, "first", "second"},
        {"Control-T 30 ms after the Return", 30, false, false, "first", "second"},
        {"Control-T 60 ms after the Return", 60, false, false, "first", "second"},
        {"all of it while the main thread is busy", 0, true, false, "first", "second"},
        // A z and a y swap places on a German keyboard.
        {"Control-T 30 ms after the Return, on a second layout", 30, false, true, "lazy", "cozy"},
    };
    test::KeyWitness other(QStringLiteral("brindo-test-again-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);
    QStringList submitted;
    takeEverySubmission(submitted);
    const auto controller = openOnControlT();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        submitted.clear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(other.takeFocus());
        std::optional<GermanLayout> layout;
        if (c.germanLayout) {
            layout.emplace();
            ASSERT_TRUE(layout->isActive());
        }
        const qsizetype before = other.typed().size();

        // As one xdotool command, 12 ms a key, as a quick typist.
        QStringList typing{"key", "ctrl+t", "sleep", "0.15", "type", "--args", "1", "--delay", "12", c.first, "key",
            "Return"};
        if (c.gapMs > 0) {
            typing << "sleep" << QString::number(c.gapMs / 1000.0);
        }
        typing << "key" << "ctrl+t" << "sleep" << "0.15" << "type" << "--args" << "1" << "--delay" << "12" << c.second
               << "key" << "Return";
        QProcess typist;
        typist.start(QStringLiteral("xdotool"), typing);
        if (c.mainThreadBusy) {
            ASSERT_TRUE(typist.waitForFinished(kWaitMs));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return submitted.size() >= 2; }, kWaitMs));
        EXPECT_EQ(submitted, (QStringList{c.first, c.second}));
        if (typist.state() != QProcess::NotRunning) {
            ASSERT_TRUE(typist.waitForFinished(kWaitMs));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isOpen() && !panel->isVisible(); }, kWaitMs));
        EXPECT_FALSE(shortcuts->keyboardHold().isHolding());
        EXPECT_EQ(other.typed().mid(before), QStringList{});

        ASSERT_TRUE(other.takeFocus());
        ASSERT_TRUE(xdotool({"type", "z"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.typed().mid(before) == QStringList{"z"}; }, kWaitMs));
    }
}

// Brindo busy for longer than the hold's 2 s (a save waiting for a slow
// disk) while a title is typed: the title is the field's however long that
// takes, and none of it reaches the program in front. The field has it all
// when it opens, ahead of what is typed into it later.
TEST_F(AddTaskPanelX11Test, aTitleTypedWhileBrindoIsBusyPastTheLimitReachesTheFieldAndNothingElse)
{
    test::KeyWitness other(QStringLiteral("brindo-test-limit-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);
    ASSERT_TRUE(other.takeFocus());
    QStringList submitted;
    takeEverySubmission(submitted);
    const auto controller = openOnControlT();

    const QString typing = QStringLiteral("xdotool key ctrl+t type --delay 12 stretch && sleep %1 && xdotool type xyz")
                               .arg(KeyboardHold::kTimeoutSeconds + 0.5);
    QProcess typist;
    typist.start(QStringLiteral("bash"), {QStringLiteral("-c"), typing});
    // Nothing of ours runs on the main thread until the typist is done.
    ASSERT_TRUE(typist.waitForFinished(kWaitMs));
    EXPECT_TRUE(shortcuts->keyboardHold().isHolding());

    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isOpen(); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->field()->text() == "stretchxyz"; }, kWaitMs))
        << panel->field()->text().toStdString();
    ASSERT_TRUE(xdotool({"type", "--delay", "12", " 30m"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
    EXPECT_EQ(submitted, QStringList{"stretchxyz 30m"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
    ASSERT_TRUE(other.takeFocus());
    ASSERT_TRUE(xdotool({"type", "a"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !other.typed().isEmpty(); }, kWaitMs));
    EXPECT_EQ(other.typed(), QStringList{"a"});
}

// Typing goes on at once after the Return that adds, 10 ms a key: every key
// after the Return reaches the program in front, in order, whether the
// Return went into the open field, was typed before the field showed, or
// waited for a busy main thread. Each case runs a few times over.
TEST_F(AddTaskPanelX11Test, keysTypedStraightAfterTheReturnThatAddsAllReachTheProgramInFrontInOrder)
{
    struct Case {
        const char* name;
        // Before the title: the field has shown and has the keyboard.
        double fieldShowsSeconds;
        bool mainThreadBusy;
    };
    const Case cases[] = {
        {"the Return typed into the open field", 0.4, false},
        {"the Return typed before the field shows", 0, false},
        {"all of it while the main thread is busy", 0, true},
    };
    test::KeyWitness other(QStringLiteral("brindo-test-after-return-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);
    QStringList submitted;
    takeEverySubmission(submitted);
    const auto controller = openOnControlT();

    const QStringList after{"a", "b", "c", "d", "e", "f", "g", "h"};
    for (const Case& c : cases) {
        for (int run = 1; run <= 4; ++run) {
            SCOPED_TRACE(QStringLiteral("%1, run %2").arg(QLatin1String(c.name)).arg(run).toStdString());
            submitted.clear();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
            ASSERT_TRUE(other.takeFocus());
            const qsizetype before = other.typed().size();

            QStringList typing{"key", "ctrl+t"};
            if (c.fieldShowsSeconds > 0) {
                typing << "sleep" << QString::number(c.fieldShowsSeconds);
            }
            typing << "type" << "--args" << "1" << "--delay" << "10" << "call back" << "key" << "Return" << "type"
                   << "--args" << "1" << "--delay" << "10" << after.join(QString());
            QProcess typist;
            typist.start(QStringLiteral("xdotool"), typing);
            if (c.mainThreadBusy) {
                ASSERT_TRUE(typist.waitForFinished(kWaitMs));
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return other.typed().size() - before >= after.size(); }, kWaitMs));
            EXPECT_EQ(other.typed().mid(before), after);
            EXPECT_EQ(submitted, QStringList{"call back"});
            if (typist.state() != QProcess::NotRunning) {
                ASSERT_TRUE(typist.waitForFinished(kWaitMs));
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
        }
    }
}

// A Return that adds nothing (the text warns) keeps the field open only when
// nothing was typed after it by the time the warning could be read: what is
// typed later goes into the field. Typing on at once, the user was not
// reading: the field closes, keeping the text, and the keys go on to the
// program in front, in order.
TEST_F(AddTaskPanelX11Test, aReturnThatWarnsKeepsTheFieldOpenOnlyWhenNothingWasTypedAfterIt)
{
    struct Case {
        const char* name;
        // Between the Return and the next keys.
        double pauseSeconds;
        QString fieldKeeps;
        QStringList otherGets;
    };
    const Case cases[] = {
        {"typed on at once", 0, {}, {"a", "m", "space", "n", "o", "w"}},
        {"typed once the warning could be read", 1, "call @8am now", {}},
    };
    test::KeyWitness other(QStringLiteral("brindo-test-warned-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);
    QStringList submitted;
    QStringList told;
    takeEverySubmission(submitted);
    panel->onRefusedAfterLeaving = [&](const QString& elsewhere) { told << elsewhere; };
    warnAboutTimes();
    const auto controller = openOnControlT();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(other.takeFocus());
        const qsizetype before = other.typed().size();
        QStringList typing {"key", "ctrl+t", "sleep", "0.4", "type", "--args", "1", "--delay", "10", "call @8", "key",
            "Return"};
        if (c.pauseSeconds > 0) {
            typing << "sleep" << QString::number(c.pauseSeconds);
        }
        typing << "type" << "--args" << "1" << "--delay" << "10" << "am now";
        // Typed while brindo runs, as a user types.
        QProcess typist;
        typist.start(QStringLiteral("xdotool"), typing);
        ASSERT_TRUE(QTest::qWaitFor([&] { return typist.state() == QProcess::NotRunning; }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
        if (c.fieldKeeps.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return other.typed().size() - before >= c.otherGets.size(); }, kWaitMs));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isOpen(); }, kWaitMs));
            EXPECT_EQ(panel->unsavedText(), std::optional<QString>("call @8"));
            EXPECT_EQ(told, QStringList{"not added"});
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return panel->field()->text() == c.fieldKeeps; }, kWaitMs))
                << panel->field()->text().toStdString();
            EXPECT_TRUE(panel->isOpen());
            EXPECT_EQ(told, QStringList{});
            panel->escapePressed();
        }
        EXPECT_EQ(other.typed().mid(before), c.otherGets);
        EXPECT_TRUE(submitted.isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty(); }, kWaitMs));
        panel->forgetUnsaved();
    }
}

// A Return whose answer keeps brindo busy past the limit (its save waits on
// another program's lock, or the main thread is stopped): 2 s after it the
// keyboard is the user's again, and every key typed after the Return reaches
// the terminal it was typed in, in order, none lost, none twice and none left
// down, also when the terminal is clicked meanwhile. A task that then could
// not be saved keeps its text for the next opening.
TEST_F(AddTaskPanelX11Test, keysTypedAfterAReturnBrindoIsSlowToAnswerReachTheTerminalInOrderWithinTheLimit)
{
    struct Case {
        const char* name;
        double busySeconds;
        bool saved;
        bool clickOnTerminal;
    };
    const Case cases[] = {
        {"the save waits 3.5 s on a lock", 3.5, true, false},
        {"the main thread stopped 6 s", 6, true, false},
        {"the terminal clicked 1 s after the Return", 3.5, true, true},
        {"the save fails after 5.5 s", 5.5, false, false},
    };
    test::TerminalRecorder terminal(QStringLiteral("brindo-test-slow-answer-terminal"), QStringLiteral("80x10+300+500"));
    ASSERT_NE(terminal.window(), 0u);
    const QPoint pointer = QCursor::pos();
    const auto controller = openOnControlT();
    // 36 keys, 100 ms apart (xdotool waits half its delay after a press and
    // half after its release): typing goes on well past the limit.
    const QByteArray after = "abcdefghijklmnopqrstuvwxyz0123456789";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(terminal.takeFocus());
        const QByteArray before = terminal.bytes();
        QStringList submitted;
        // What the terminal had 3 s after the Return, while brindo was still busy.
        std::optional<QByteArray> seenWhileBusy;
        panel->onSubmit = [&](const QString& text, bool) -> std::optional<AddTaskPanel::Refusal> {
            submitted << text;
            busyFor(c.busySeconds, [&](double elapsed) {
                if (elapsed >= 3 && !seenWhileBusy) {
                    seenWhileBusy = terminal.bytes().mid(before.size());
                }
            });
            return c.saved ? std::nullopt
                           : std::optional(AddTaskPanel::Refusal {
                               QStringLiteral("couldn't save it"), QStringLiteral("couldn't save call back")});
        };
        // Told once the keyboard had gone back: the panel has closed by then.
        QStringList told;
        panel->onRefusedAfterLeaving = [&](const QString& elsewhere) {
            told << elsewhere + (panel->isOpen() ? QStringLiteral(" (open)") : QString());
        };

        QString script = QStringLiteral("xdotool key ctrl+t sleep 0.4 type --args 1 --delay 10 'call back' key Return; ");
        if (c.clickOnTerminal) {
            script += QStringLiteral("(sleep 1; xdotool mousemove --window %1 40 40 click 1) & ").arg(terminal.window());
        }
        script += QStringLiteral("xdotool type --delay 200 '%1'; wait").arg(QString::fromLatin1(after));
        QProcess typist;
        typist.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        ASSERT_TRUE(QTest::qWaitFor([&] { return typist.state() == QProcess::NotRunning; }, 15000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.bytes().size() - before.size() >= after.size(); }, kWaitMs));
        EXPECT_EQ(terminal.bytes().mid(before.size()), after);
        ASSERT_TRUE(seenWhileBusy);
        EXPECT_GE(seenWhileBusy->size(), 15) << seenWhileBusy->toStdString();
        EXPECT_TRUE(after.startsWith(*seenWhileBusy)) << seenWhileBusy->toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty(); }, kWaitMs));
        EXPECT_EQ(submitted, QStringList{"call back"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isOpen(); }, kWaitMs));
        EXPECT_FALSE(shortcuts->keyboardHold().isHolding());
        EXPECT_EQ(told, c.saved ? QStringList{} : QStringList{"couldn't save call back"});
        if (!c.saved) {
            // The text comes back with the next Control-T, and why.
            EXPECT_EQ(panel->unsavedText(), std::optional<QString>("call back"));
            panel->onSubmit = {};
            ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
            ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
            EXPECT_TRUE(QTest::qWaitFor([&] { return panel->isOpen() && panel->field()->text() == "call back"; }, kWaitMs));
            EXPECT_EQ(panel->warningText(), QStringLiteral("couldn't save it"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isKey(); }, kWaitMs));
            ASSERT_TRUE(xdotool({"key", "Escape"}));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isOpen(); }, kWaitMs));
        }
    }
    QCursor::setPos(pointer);
}

// Adds typed one after another while a save waits and then fails, as when
// another program holds the task list: each title is submitted once, in the
// order typed, and none is typed into the terminal in front nor joined to
// another; a title not taken is kept. What is typed after the last closing
// key reaches the terminal, in order, whether the next Control-T came before
// the keyboard went back at the limit or after, and no key is left down,
// also when that closing key is held.
TEST_F(AddTaskPanelX11Test, addsTypedWhileASaveWaitsOrFailsAreEachTheirFieldsAndTheKeysAfterReachTheTerminal)
{
    struct Save {
        double busySeconds;
        bool saved;
    };
    struct Case {
        const char* name;
        // Before each add after the first, from the last one's Return.
        std::vector<double> gaps;
        // How the save of each title in turn goes.
        std::vector<Save> saves;
        // How long the last add's Return is held down; tapped when 0.
        double holdLastReturn;
        QStringList kept;
    };
    const Case cases[] = {
        {"a second add 0.3 s after the first Return", {0.3}, {{4, true}, {0, true}}, 0, {}},
        {"a second add 1 s after the first Return", {1}, {{5, true}, {0, true}}, 0, {}},
        {"a second add 2.5 s after the first Return", {2.5}, {{4.8, true}, {0, true}}, 0, {}},
        {"a second add 0.3 s after a Return whose save fails", {0.3}, {{5.5, false}, {0, true}}, 0, {"title one"}},
        {"a third add while the first save fails", {0.3, 0.5}, {{5.5, false}, {2.5, true}, {0, true}}, 0,
            {"title one"}},
        {"a second add straight after a save refused at once", {0.3}, {{0, false}, {0, true}}, 0, {"title one"}},
        {"two adds, both refused at once", {0.05}, {{0, false}, {0, false}}, 0, {"title two", "title one"}},
        {"a second add's Return held while the first save waits", {0.3}, {{4.8, true}, {0, true}}, 2.5, {}},
        {"a Return held on a save refused at once", {}, {{0, false}}, 1, {"title one"}},
    };
    test::TerminalRecorder terminal(QStringLiteral("brindo-test-adds-terminal"), QStringLiteral("80x10+300+500"));
    ASSERT_NE(terminal.window(), 0u);
    const auto controller = openOnControlT();
    const QStringList titles {"title one", "title two", "title three"};
    // Typed on well past the limit.
    const QByteArray after = "abcdefghijklmnopqrstuvwxyz0123";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(terminal.takeFocus());
        const QByteArray before = terminal.bytes();
        QStringList submitted;
        panel->onSubmit = [&](const QString& text, bool) -> std::optional<AddTaskPanel::Refusal> {
            const Save save = c.saves.at(static_cast<std::size_t>(submitted.size()));
            submitted << text;
            busyFor(save.busySeconds);
            if (save.saved) {
                return std::nullopt;
            }
            return AddTaskPanel::Refusal {QStringLiteral("couldn't save it"), QStringLiteral("not saved")};
        };
        QString script = QStringLiteral("xdotool key ctrl+t sleep 0.4");
        for (std::size_t i = 0; i < c.saves.size(); ++i) {
            if (i > 0) {
                script += QStringLiteral(" sleep %1 key ctrl+t").arg(c.gaps[i - 1]);
            }
            script += QStringLiteral(" type --args 1 --delay 10 '%1'").arg(titles[static_cast<qsizetype>(i)]);
            script += i + 1 == c.saves.size() && c.holdLastReturn > 0
                ? QStringLiteral(" keydown Return sleep %1 keyup Return").arg(c.holdLastReturn)
                : QStringLiteral(" key Return");
        }
        script += QStringLiteral(" type --delay 150 '%1'").arg(QString::fromLatin1(after));
        QProcess typist;
        typist.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        ASSERT_TRUE(QTest::qWaitFor([&] { return typist.state() == QProcess::NotRunning; }, 30000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return submitted.size() >= static_cast<qsizetype>(c.saves.size()); }, 15000))
            << submitted.join('|').toStdString();
        EXPECT_EQ(submitted, titles.mid(0, static_cast<qsizetype>(c.saves.size())));
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.bytes().size() - before.size() >= after.size(); }, kWaitMs));
        EXPECT_EQ(terminal.bytes().mid(before.size()), after);
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty(); }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isOpen(); }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
        EXPECT_EQ(panel->unsavedTexts(), c.kept);
        while (panel->unsavedText()) {
            panel->forgetUnsaved();
        }
        panel->onSubmit = {};
    }
}

// Keys typed after a Return brindo is slow to answer go where they were
// typed until the user clicks another window, and from then on to that one;
// the keyboard stays there when keys typed before the click go back later,
// so that the next add is typed from there too.
TEST_F(AddTaskPanelX11Test, keysTypedAfterAReturnGoToTheWindowClickedMeanwhile)
{
    struct Case {
        const char* name;
        // Typed after the first add's Return; %1 stands for the click.
        QString typing;
        QByteArray typedInGets;
        QByteArray clickedGets;
        QStringList submitted;
    };
    const Case cases[] = {
        {"one add", "type --args 1 --delay 100 abc %1 sleep 0.3 type --args 1 --delay 100 def", "abc", "def",
            {"call back"}},
        {"a click after a second add, then a third from the window clicked",
            // The third Control-T after the first add's keys went back, before the second's.
            "type --args 1 --delay 100 abc sleep 0.5 key ctrl+t type --args 1 --delay 10 'second' key Return "
            "type --args 1 --delay 100 d %1 sleep 0.3 type --args 1 --delay 100 ef sleep 1 "
            "key ctrl+t type --args 1 --delay 10 'third' key Escape type --args 1 --delay 100 gh",
            "abcd", "efgh", {"call back", "second"}},
    };
    test::TerminalRecorder typedIn(QStringLiteral("brindo-test-click-typed-in"), QStringLiteral("80x10+300+500"));
    test::TerminalRecorder clicked(QStringLiteral("brindo-test-click-clicked"), QStringLiteral("80x10+900+500"));
    ASSERT_NE(typedIn.window(), 0u);
    ASSERT_NE(clicked.window(), 0u);
    const QPoint pointer = QCursor::pos();
    QStringList submitted;
    panel->onSubmit = [&](const QString& text, bool) -> std::optional<AddTaskPanel::Refusal> {
        submitted << text;
        if (submitted.size() == 1) {
            busyFor(3.5);
        }
        return std::nullopt;
    };
    const auto controller = openOnControlT();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        submitted.clear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(typedIn.takeFocus());
        const QByteArray typedInBefore = typedIn.bytes();
        const QByteArray clickedBefore = clicked.bytes();
        const QString click = QStringLiteral("mousemove --window %1 40 40 click 1").arg(clicked.window());
        const QString script =
            QStringLiteral("xdotool key ctrl+t sleep 0.4 type --args 1 --delay 10 'call back' key Return ")
            + c.typing.arg(click);
        QProcess typist;
        typist.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        ASSERT_TRUE(QTest::qWaitFor([&] { return typist.state() == QProcess::NotRunning; }, 15000));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return clicked.bytes().size() - clickedBefore.size() >= c.clickedGets.size(); }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
        EXPECT_EQ(typedIn.bytes().mid(typedInBefore.size()), c.typedInGets);
        EXPECT_EQ(clicked.bytes().mid(clickedBefore.size()), c.clickedGets);
        EXPECT_EQ(submitted, c.submitted);
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty(); }, kWaitMs));
    }
    QCursor::setPos(pointer);
}

// A shortcut of brindo's own on a closing key (Control-Return,
// Control-Escape) keeps working after adds closed by that key, tapped or
// held, with Shift or without.
TEST_F(AddTaskPanelX11Test, aShortcutOnAClosingKeyKeepsWorkingAfterAddsClosedByIt)
{
    struct Case {
        const char* name;
        Qt::Key key;
        const char* keyName;
    };
    const Case cases[] = {
        {"Control-Return", Qt::Key_Return, "Return"},
        {"Control-Escape", Qt::Key_Escape, "Escape"},
    };
    test::TerminalRecorder terminal(QStringLiteral("brindo-test-shortcut-terminal"), QStringLiteral("80x10+300+500"));
    ASSERT_NE(terminal.window(), 0u);
    int dones = 0;
    const auto controller = openOnControlT([&] { ++dones; });
    panel->onSubmit = [&](const QString&, bool) -> std::optional<AddTaskPanel::Refusal> { return std::nullopt; };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shortcuts->setShortcut(HotkeyController::markDone, Shortcut {c.key, Qt::ControlModifier});
        ASSERT_EQ(shortcuts->shortcut(HotkeyController::markDone), (Shortcut {c.key, Qt::ControlModifier}));
        const QString key = QString::fromLatin1(c.keyName);
        const QStringList closings {
            QStringLiteral("key %1").arg(key),
            QStringLiteral("keydown %1 sleep 1.5 keyup %1").arg(key),
            QStringLiteral("key shift+%1").arg(key),
        };
        for (const QString& closing : closings) {
            SCOPED_TRACE(closing.toStdString());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
            ASSERT_TRUE(terminal.takeFocus());
            const int before = dones;
            QProcess typist;
            typist.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                    QStringLiteral("xdotool key ctrl+t sleep 0.4 type --args 1 --delay 10 'pay rent' %1").arg(closing)});
            ASSERT_TRUE(QTest::qWaitFor([&] { return typist.state() == QProcess::NotRunning; }, 10000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
            ASSERT_TRUE(QTest::qWaitFor([&] { return keysDown().empty(); }, kWaitMs));
            ASSERT_TRUE(xdotool({"key", "ctrl+" + key}));
            EXPECT_TRUE(QTest::qWaitFor([&] { return dones == before + 1; }, kWaitMs));
        }
        EXPECT_EQ(terminal.bytes(), "");
    }
}

// A Return held down adds the task once, and its repeats go nowhere until it
// is released: none reaches the terminal in front, nor the field when it
// stays open (a text with a warning is not added by them). What is typed
// after the release goes where the keys after a Return go.
// A warned text stays in the field for what is typed after the release only
// when the Return is let go of within the hold's 2 s and nothing is typed
// until the warning could be read after that. Escape as well:
// it closes the field, and its repeats reach nothing either (the window
// manager holding Alt-Escape for itself, as openbox does).
TEST_F(AddTaskPanelX11Test, aReturnHeldDownAddsOnceAndItsRepeatsGoNowhere)
{
    struct Case {
        const char* name;
        // Before the title: the field has shown and has the keyboard.
        double fieldShowsSeconds;
        QString title;
        QString key;
        double heldSeconds;
        // From the release to typing on.
        double pauseSeconds;
        QByteArray terminalGets;
        QString fieldKeeps;
    };
    // Well past the keyboard's repeat delay, and most past the hold's limit.
    const Case cases[] = {
        {"held in the open field", 0.4, "call back", "Return", 2.5, 0, "ab", {}},
        {"held before the field shows", 0, "call back", "Return", 2.5, 0, "ab", {}},
        {"held on a text with a warning, typed on once it could be read", 0.4, "call @8", "Return", 1.5, 1, "",
            "call @8ab"},
        {"held on a text with a warning, typed on at once", 0.4, "call @8", "Return", 1.5, 0, "ab", {}},
        {"held past the limit on a text with a warning", 0.4, "call @8", "Return", 2.5, 1, "ab", {}},
        {"Escape held in the open field", 0.4, "never mind", "Escape", 2.5, 0, "ab", {}},
        {"Escape held before the field shows", 0, "never mind", "Escape", 2.5, 0, "ab", {}},
    };
    test::TerminalRecorder terminal(QStringLiteral("brindo-test-held-return-terminal"), QStringLiteral("80x10+300+500"));
    ASSERT_NE(terminal.window(), 0u);
    QStringList submitted;
    takeEverySubmission(submitted);
    warnAboutTimes();
    const auto controller = openOnControlT();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        submitted.clear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(terminal.takeFocus());
        const QByteArray before = terminal.bytes();

        QStringList typing{"key", "ctrl+t"};
        if (c.fieldShowsSeconds > 0) {
            typing << "sleep" << QString::number(c.fieldShowsSeconds);
        }
        typing << "type" << "--args" << "1" << "--delay" << "10" << c.title << "keydown" << c.key << "sleep"
               << QString::number(c.heldSeconds) << "keyup" << c.key;
        if (c.pauseSeconds > 0) {
            typing << "sleep" << QString::number(c.pauseSeconds);
        }
        typing << "type" << "--args" << "1" << "--delay" << "10" << "ab";
        QProcess typist;
        typist.start(QStringLiteral("xdotool"), typing);
        ASSERT_TRUE(QTest::qWaitFor([&] { return typist.state() == QProcess::NotRunning; }, 10000));
        if (c.fieldKeeps.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.bytes().size() - before.size() >= c.terminalGets.size(); }, kWaitMs));
            // A warned text is kept, not added.
            const bool adds = c.key == "Return" && !c.title.contains('@');
            EXPECT_EQ(submitted, adds ? QStringList{c.title} : QStringList{}) << panel->field()->text().toStdString();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isOpen(); }, kWaitMs));
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return panel->field()->text() == c.fieldKeeps; }, kWaitMs))
                << panel->field()->text().toStdString();
            EXPECT_TRUE(panel->isOpen());
            EXPECT_EQ(submitted, QStringList{});
        }
        // Any repeat that got through would have come before what was typed after the release.
        EXPECT_EQ(terminal.bytes().mid(before.size()), c.terminalGets);
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty(); }, kWaitMs));
        if (panel->isOpen()) {
            panel->escapePressed();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
        // Released, Return is the terminal's again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(terminal.takeFocus());
        ASSERT_TRUE(xdotool({"key", "Return"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.bytes().mid(before.size()) == c.terminalGets + "\r"; }, kWaitMs))
            << terminal.bytes().mid(before.size()).toStdString();
        while (panel->unsavedText()) {
            panel->forgetUnsaved();
        }
    }
}

// Control-T during a drag opens no field and holds no keys, also while
// brindo is busy past the limit (Control-F's save waiting on a lock): what is
// typed after it reaches the terminal in order, none lost or left down. Once
// the button is up the drag is over for the hold, even before brindo has
// heard of the drop: Control-T holds the keys for the field again.
TEST_F(AddTaskPanelX11Test, keysTypedAfterControlTDuringADragReachTheTerminalInOrder)
{
    test::TerminalRecorder terminal(QStringLiteral("brindo-test-drag-terminal"), QStringLiteral("80x10+300+500"));
    ASSERT_NE(terminal.window(), 0u);
    ASSERT_TRUE(terminal.takeFocus());
    const QPoint pointer = QCursor::pos();
    KeyboardHold& hold = shortcuts->keyboardHold();
    bool dragging = true;
    QStringList submitted;
    takeEverySubmission(submitted);
    HotkeyController controller(
        *shortcuts,
        [&] {
            // As the application does: no field while the character is dragged.
            if (dragging) {
                hold.release();
            } else {
                panel->show(shape, AddTaskPanel::kShowDelay);
            }
        },
        [&] { busyFor(3); });

    // A button held on a window that takes no focus, as the character is
    // dragged (the desktop itself would take the focus under openbox).
    QWidget grip;
    grip.setWindowFlags(
        Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    grip.setAttribute(Qt::WA_ShowWithoutActivating);
    grip.setGeometry(1500, 850, 100, 100);
    grip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grip, kWaitMs));
    hold.setDragging(true);
    ASSERT_TRUE(xdotool({"mousemove", "1550", "900", "mousedown", "1"}));
    ASSERT_EQ(test::focusedWindow(), terminal.window());
    // 150 ms apart: typing goes on well past the limit.
    const QByteArray typed = "abcdefghijklmnopqrstuvwxyz";
    ASSERT_TRUE(xdotool({"key", "ctrl+f", "key", "ctrl+t", "type", "--delay", "300", QString::fromLatin1(typed)}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.bytes().size() >= typed.size(); }, kWaitMs));
    EXPECT_EQ(terminal.bytes(), typed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty(); }, kWaitMs));
    EXPECT_FALSE(hold.isHolding());

    // Dropped; the program is told a little later.
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    dragging = false;
    ASSERT_TRUE(xdotool({"key", "ctrl+t", "type", "--args", "1", "--delay", "10", "water plants", "key", "Return"}));
    hold.setDragging(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
    EXPECT_EQ(submitted, QStringList{"water plants"});
    EXPECT_EQ(terminal.bytes(), typed);
    QCursor::setPos(pointer);
}

// A press that opens no field (the character is being dragged) gives what
// it held back to the program it was typed in, as typed, ahead of what is
// typed there next: with the modifiers they were typed with, whatever
// modifier is held down when they go back, and a key still held down as well.
TEST_F(AddTaskPanelX11Test, aPressThatOpensNoFieldGivesItsKeysBackToTheProgramInFront)
{
    struct Case {
        const char* name;
        // Pressed after the keys and held down while they go back; none when empty.
        QString held;
        QStringList arrives;
    };
    const Case cases[] = {
        {"nothing held", {}, {"shift+A", "b", "c"}},
        {"Shift held", "Shift_L", {"shift+A", "b", "c"}},
        {"the right Control held", "Control_R", {"shift+A", "b", "c"}},
        {"a letter held", "d", {"shift+A", "b", "d", "c"}},
    };
    test::KeyWitness other(QStringLiteral("brindo-test-back-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);
    ASSERT_TRUE(other.takeFocus());
    int adds = 0;
    HotkeyController controller(*shortcuts, [&] { ++adds; }, [] {});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adds = 0;
        const qsizetype before = other.typedWithModifiers().size();
        QProcess typist;
        typist.start(QStringLiteral("xdotool"), {"key", "ctrl+t", "type", "--delay", "12", "Ab"});
        // Held until the main thread has heard of the press.
        ASSERT_TRUE(typist.waitForFinished(kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return adds == 1; }, kWaitMs));
        if (!c.held.isEmpty()) {
            ASSERT_TRUE(xdotool({"keydown", c.held}));
        }
        shortcuts->keyboardHold().release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
        if (!c.held.isEmpty()) {
            ASSERT_TRUE(xdotool({"keyup", c.held}));
        }
        ASSERT_TRUE(xdotool({"type", "c"}));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return other.typedWithModifiers().size() - before >= c.arrives.size(); }, kWaitMs));
        EXPECT_EQ(other.typedWithModifiers().mid(before), c.arrives);
    }
}

// Keys going back after another program took the keyboard focus, nobody
// having clicked it, are typed into the window they were typed in, the focus
// with them, never into the other one.
TEST_F(AddTaskPanelX11Test, keysGoingBackAfterAnotherWindowTookTheFocusGoWhereTheyWereTyped)
{
    test::TerminalRecorder typedIn(QStringLiteral("brindo-test-typed-in-terminal"), QStringLiteral("80x10+300+500"));
    test::TerminalRecorder movedTo(QStringLiteral("brindo-test-moved-to-terminal"), QStringLiteral("80x10+900+500"));
    ASSERT_NE(typedIn.window(), 0u);
    ASSERT_NE(movedTo.window(), 0u);
    ASSERT_TRUE(typedIn.takeFocus());
    int adds = 0;
    HotkeyController controller(*shortcuts, [&] { ++adds; }, [] {});

    ASSERT_TRUE(xdotool({"key", "ctrl+t", "type", "--delay", "12", "ab"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return adds == 1; }, kWaitMs));
    ASSERT_TRUE(movedTo.takeFocus());
    shortcuts->keyboardHold().release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return typedIn.bytes().size() >= 2; }, kWaitMs));
    EXPECT_EQ(typedIn.bytes(), "ab");
    EXPECT_EQ(test::focusedWindow(), typedIn.window());
    ASSERT_TRUE(xdotool({"type", "c"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return typedIn.bytes() == "abc"; }, kWaitMs));
    EXPECT_EQ(movedTo.bytes(), "");
}

// A hold that no window takes (the shortcut's handler opened nothing and
// said nothing) lets the keyboard go by itself, and what it held goes back to
// the program it was typed in.
TEST_F(AddTaskPanelX11Test, aHoldNoWindowTakesLetsTheKeyboardGoByItselfAndGivesTheKeysBack)
{
    test::KeyWitness other(QStringLiteral("brindo-test-hold-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);
    ASSERT_TRUE(other.takeFocus());
    int adds = 0;
    HotkeyController controller(*shortcuts, [&] { ++adds; }, [] {});

    ASSERT_TRUE(xdotool({"key", "ctrl+t", "type", "a"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return adds == 1; }, kWaitMs));
    EXPECT_TRUE(shortcuts->keyboardHold().isHolding());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); },
        static_cast<int>(KeyboardHold::kTimeoutSeconds * 1000) + kWaitMs));
    ASSERT_TRUE(xdotool({"type", "b"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.typed().size() >= 2; }, kWaitMs));
    EXPECT_EQ(other.typed(), (QStringList{"a", "b"}));
}

TEST_F(AddTaskPanelX11Test, clickingElsewhereClosesItWithoutAdding)
{
    // Away from where other tests put their panels.
    QWidget other;
    other.setGeometry(1400, 700, 300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, kWaitMs));

    QStringList submitted;
    int dismissed = 0;
    takeEverySubmission(submitted);
    panel->onDismiss = [&] { ++dismissed; };
    panel->show(shape, AddTaskPanel::kShowDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isKey(); }, kWaitMs));
    ASSERT_TRUE(xdotool({"type", "--delay", "1", "draft"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->field()->text() == "draft"; }, kWaitMs));

    // The display is shared with later tests: the pointer goes back.
    const QPoint pointer = QCursor::pos();
    const QPoint inside = other.geometry().center();
    ASSERT_TRUE(xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y()), "click", "1"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed == 1; }, kWaitMs));
    QCursor::setPos(pointer);
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_FALSE(panel->isOpen());
}

} // namespace
