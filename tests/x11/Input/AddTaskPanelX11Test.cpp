#include "app/Input/AddTaskPanel.h"
#include "app/Input/HotkeyController.h"
#include "platform/Shortcuts/KeyboardHold.h"
#include "platform/Shortcuts/X11KeyListener.h"
#include "support/QtPrinters.h"
#include "x11/support/AddFieldTest.h"
#include "x11/support/OtherProgram.h"
#include "x11/support/ThreadStopper.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <vector>

using namespace brindo;

namespace {

// A second keyboard layout (German beside US, Alt-Shift between them) in
// use while it lives; the US one alone again afterwards.
class GermanLayout {
public:
    GermanLayout()
        : layout_({QStringLiteral("-layout"), QStringLiteral("us,de"), QStringLiteral("-option"),
              QStringLiteral("grp:alt_shift_toggle")})
    {
        active_ = layout_.isActive() && test::AddFieldTest::xdotool({"key", "alt+shift"});
    }
    bool isActive() const { return active_; }

private:
    test::KeyboardLayout layout_;
    bool active_ = false;
};

// Set in a copy of this test program that plays brindo until it is killed.
constexpr const char* kHolderVariable = "BRINDO_TEST_KEYBOARD_HOLDER";

class AddTaskPanelX11Test : public test::AddFieldTest {};

// The field takes the keyboard focus once it shows, as any text field
// does, and has the title through it; the closing key gives the focus back
// to the program that had it, which has the keys typed after it.
TEST_F(AddTaskPanelX11Test, controlTOpensThePanelAndWhatIsTypedAtOnceIsAdded)
{
    test::KeyWitness other(QStringLiteral("brindo-test-open-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);
    ASSERT_TRUE(other.takeFocus());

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
    ASSERT_TRUE(xdotool({"type", "--delay", "1", "stretch 30m"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->field()->text() == "stretch 30m"; }, kWaitMs))
        << panel->field()->text().toStdString();
    EXPECT_TRUE(fieldHasTheFocus()) << test::focusedWindow();
    EXPECT_EQ(other.typed(), QStringList{});
    ASSERT_TRUE(xdotool({"key", "shift+Return"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
    EXPECT_EQ(submitted, QStringList{"stretch 30m (current)"});
    // Given back at the Return's press: back already when the field has it.
    EXPECT_EQ(test::focusedWindow(), other.window());

    // Gone from the screen; the other window has the keys.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed == 1; }, kWaitMs));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(test::focusedWindow(), other.window());
    ASSERT_TRUE(xdotool({"type", "a"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !other.typed().isEmpty(); }, kWaitMs));
    EXPECT_EQ(other.typed(), QStringList{"a"});
}

// A quick typist starts at once: everything typed straight after Control-T
// reaches the field, in order, with its modifiers and in its layout, and
// nothing reaches the program in front, however late the panel takes the
// keyboard: while the main thread is busy (a save waiting for the disk), or
// while the panel is slow to open. Afterwards the keyboard is the other
// program's again, the focus back with it without anyone clicking it.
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
        // Keys where a US keyboard has a y, a [ and a -, each typed once the
        // last has come: xdotool switches the layout around a key it types
        // (and back after it), which overtakes a key the held keyboard still
        // queues, as a switch typed on a keyboard never does.
        {"typed on a second layout", false, 0, true, QStringLiteral("z\u00FC\u00DF")},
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
        if (c.germanLayout) {
            ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
            for (qsizetype typed = 1; typed <= c.text.size(); ++typed) {
                ASSERT_TRUE(xdotool({"type", c.text.mid(typed - 1, 1)}));
                ASSERT_TRUE(QTest::qWaitFor([&] { return panel->field()->text() == c.text.left(typed); }, kWaitMs))
                    << panel->field()->text().toStdString();
            }
            typist.start(QStringLiteral("xdotool"), {"key", "shift+Return"});
        } else {
            typist.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                    QStringLiteral("xdotool key ctrl+t type --delay 0 '%1' && xdotool key shift+Return").arg(c.text)});
        }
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

        EXPECT_EQ(test::focusedWindow(), other.window());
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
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
    };
    const Case cases[] = {
        {"Control-T at once", 0, false},
        {"Control-T 30 ms after the Return", 30, false},
        {"Control-T 60 ms after the Return", 60, false},
        {"all of it while the main thread is busy", 0, true},
    };
    const QString first = QStringLiteral("first");
    const QString second = QStringLiteral("second");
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
        const qsizetype before = other.typed().size();

        // As one xdotool command, 12 ms a key, as a quick typist.
        QStringList typing{"key", "ctrl+t", "sleep", "0.15", "type", "--args", "1", "--delay", "12", first, "key",
            "Return"};
        if (c.gapMs > 0) {
            typing << "sleep" << QString::number(c.gapMs / 1000.0);
        }
        typing << "key" << "ctrl+t" << "sleep" << "0.15" << "type" << "--args" << "1" << "--delay" << "12" << second
               << "key" << "Return";
        QProcess typist;
        typist.start(QStringLiteral("xdotool"), typing);
        if (c.mainThreadBusy) {
            ASSERT_TRUE(typist.waitForFinished(kWaitMs));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return submitted.size() >= 2; }, kWaitMs));
        EXPECT_EQ(submitted, (QStringList{first, second}));
        if (typist.state() != QProcess::NotRunning) {
            ASSERT_TRUE(typist.waitForFinished(kWaitMs));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isOpen() && !panel->isVisible(); }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
        EXPECT_EQ(other.typed().mid(before), QStringList{});

        EXPECT_EQ(test::focusedWindow(), other.window());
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
    EXPECT_TRUE(fieldHasTheFocus());
    ASSERT_TRUE(xdotool({"type", "--delay", "12", " 30m"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
    EXPECT_EQ(submitted, QStringList{"stretchxyz 30m"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
    EXPECT_EQ(test::focusedWindow(), other.window());
    ASSERT_TRUE(xdotool({"type", "a"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !other.typed().isEmpty(); }, kWaitMs));
    EXPECT_EQ(other.typed(), QStringList{"a"});
}

// Ten adds typed as one, 0 to 5 ms a key, typing straight on after each
// Return: the program in front gets exactly what followed each Return, in
// order, each key once and from the keyboard (none sent by a program), and
// every title is added, in order. Also when the first save waits 8 s: what
// follows the Returns is there before that save ends.
TEST_F(AddTaskPanelX11Test, keysTypedStraightAfterEachReturnReachTheProgramInFrontAtOnceAndInOrder)
{
    struct Case {
        const char* name;
        // After each Control-T: the field has shown.
        double fieldShowsSeconds;
        // The first title's save keeps the main thread this long.
        double firstSaveWaits;
        // The main thread is stopped while all of it is typed.
        bool mainThreadBusy;
    };
    const Case cases[] = {
        {"typed as one", 0, 0, false},
        {"each Return typed into the open field", 0.4, 0, false},
        {"while the first save waits 8 s", 0, 8, false},
        {"all of it while the main thread is busy", 0, 0, true},
    };
    test::KeyWitness other(QStringLiteral("brindo-test-after-return-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);
    const QStringList titles {"task one", "task two", "task three", "task four", "task five", "task six",
        "task seven", "task eight", "task nine", "task ten"};
    const QStringList afters {"abc", "def", "ghi", "jkl", "mno", "pqr", "stu", "vwx", "yza", "bcd"};
    QStringList followed;
    for (const QString& after : afters) {
        for (const QChar key : after) {
            followed << QString(key);
        }
    }
    const auto controller = openOnControlT();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(other.takeFocus());
        const qsizetype before = other.typed().size();
        QStringList submitted;
        // What the other window had as the first save ended.
        std::optional<QStringList> seenWhileSaving;
        panel->onSubmit = [&](const QString& text, bool) -> std::optional<AddTaskPanel::Refusal> {
            submitted << text;
            if (submitted.size() == 1 && c.firstSaveWaits > 0) {
                busyFor(c.firstSaveWaits, [&](double) { seenWhileSaving = other.typed().mid(before); });
            }
            return std::nullopt;
        };

        QStringList typing;
        for (qsizetype add = 0; add < titles.size(); ++add) {
            const QString delay = QString::number(add % 6);
            typing << "key" << "ctrl+t";
            if (c.fieldShowsSeconds > 0) {
                typing << "sleep" << QString::number(c.fieldShowsSeconds);
            }
            typing << "type" << "--args" << "1" << "--delay" << delay << titles[add] << "key" << "--delay" << delay
                   << "Return" << "type" << "--args" << "1" << "--delay" << delay << afters[add];
        }
        QProcess typist;
        typist.start(QStringLiteral("xdotool"), typing);
        if (c.mainThreadBusy) {
            ASSERT_TRUE(typist.waitForFinished(kWaitMs * 2));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return submitted.size() >= titles.size(); }, kWaitMs * 3))
            << submitted.join('|').toStdString();
        EXPECT_EQ(submitted, titles);
        ASSERT_TRUE(finishes(typist, kWaitMs * 2));
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.typed().size() - before >= followed.size(); }, kWaitMs));
        EXPECT_EQ(other.typed().mid(before), followed);
        EXPECT_EQ(other.sent(), QStringList{});
        if (c.firstSaveWaits > 0) {
            EXPECT_EQ(seenWhileSaving, std::optional(followed));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty(); }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isOpen(); }, kWaitMs));
    }
}

// A Return that adds nothing (the text warns, or its save fails) closes the
// field all the same: what is typed straight after it reaches the program
// in front, and the text is kept and told elsewhere. Keys typed at once after
// the next Control-T are a new task, and the kept text waits on; the
// Control-T after that shows it with its reason, and one Return adds it.
TEST_F(AddTaskPanelX11Test, aTextNotAddedClosesTheFieldAndComesBackWithItsReasonAtALaterControlT)
{
    struct Case {
        const char* name;
        QString title;
        // The owner refuses the first try, as a failed save does.
        bool saveFails;
        QString reason;
    };
    const Case cases[] = {
        {"its time has passed", "call @8", false, "that time has passed today"},
        {"its save failed", "call back", true, "couldn't save it"},
    };
    test::KeyWitness other(QStringLiteral("brindo-test-not-added-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);
    QStringList submitted;
    QStringList told;
    int refusals = 0;
    panel->onSubmit = [&](const QString& text, bool) -> std::optional<AddTaskPanel::Refusal> {
        if (refusals > 0) {
            --refusals;
            return AddTaskPanel::Refusal {QStringLiteral("couldn't save it"), QStringLiteral("not saved")};
        }
        submitted << text;
        return std::nullopt;
    };
    panel->onNotAdded = [&](const QString& elsewhere) { told << elsewhere; };
    warnAboutTimes();
    const auto controller = openOnControlT();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        submitted.clear();
        told.clear();
        refusals = c.saveFails ? 1 : 0;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(other.takeFocus());
        const qsizetype before = other.typed().size();
        QProcess typist;
        typist.start(QStringLiteral("xdotool"), {"key", "ctrl+t", "sleep", "0.4", "type", "--args", "1", "--delay", "10",
            c.title, "key", "Return", "type", "--args", "1", "--delay", "10", "am now"});
        ASSERT_TRUE(finishes(typist, kWaitMs));
        const QStringList followed {"a", "m", "space", "n", "o", "w"};
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.typed().size() - before >= followed.size(); }, kWaitMs));
        EXPECT_EQ(other.typed().mid(before), followed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty() && !panel->isOpen(); }, kWaitMs));
        EXPECT_EQ(panel->unsavedText(), std::optional(c.title));
        EXPECT_EQ(told, QStringList{c.saveFails ? "not saved" : "not added"});
        EXPECT_EQ(submitted, QStringList{});

        // Typed at once: a new task, before anyone could see the kept one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(xdotool({"key", "ctrl+t", "type", "--args", "1", "--delay", "10", "new one", "key", "Return"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
        EXPECT_EQ(submitted, QStringList{"new one"});
        EXPECT_EQ(panel->unsavedText(), std::optional(c.title));

        // Control-T alone: the kept text with why, and one Return adds it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->isOpen() && panel->field()->text() == c.title; }, kWaitMs))
            << panel->field()->text().toStdString();
        EXPECT_EQ(panel->warningText(), c.reason);
        lookAtTheField();
        ASSERT_TRUE(xdotool({"key", "Return"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return submitted.size() == 2; }, kWaitMs));
        EXPECT_EQ(submitted, (QStringList{"new one", c.title}));
        EXPECT_EQ(panel->unsavedText(), std::nullopt);
        EXPECT_EQ(told.size(), 1);
        EXPECT_EQ(other.typed().mid(before), followed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty(); }, kWaitMs));
    }
}

// A Return whose answer keeps brindo busy (its save waits on another
// program's lock, then goes through or fails): every key typed after the
// Return reaches the terminal it was typed in while brindo is still busy, in
// order, none lost, none twice and none left down. A task that could not be
// saved keeps its text for the next opening.
TEST_F(AddTaskPanelX11Test, keysTypedAfterAReturnBrindoIsSlowToAnswerReachTheTerminalWhileItIsBusy)
{
    struct Case {
        const char* name;
        bool saved;
    };
    const Case cases[] = {
        {"the save waits on a lock", true},
        {"the save fails after waiting", false},
    };
    test::TerminalRecorder terminal(QStringLiteral("brindo-test-slow-answer-terminal"), QStringLiteral("80x10+300+500"));
    ASSERT_NE(terminal.window(), 0u);
    const auto controller = openOnControlT();
    // 36 keys, 100 ms apart (xdotool waits half its delay after a press and
    // half after its release): typing goes on well past the hold's limit.
    const QByteArray after = "abcdefghijklmnopqrstuvwxyz0123456789";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(terminal.takeFocus());
        const QByteArray before = terminal.bytes();
        QProcess typist;
        QStringList submitted;
        // What the terminal had as the save ended.
        QByteArray seenWhileBusy;
        panel->onSubmit = [&](const QString& text, bool) -> std::optional<AddTaskPanel::Refusal> {
            submitted << text;
            // The lock is held until the typist is done and the terminal
            // has had the time to show all of it.
            QElapsedTimer typed;
            busyUntil(
                [&] {
                    seenWhileBusy = terminal.bytes().mid(before.size());
                    if (!typed.isValid() && typist.waitForFinished(0)) {
                        typed.start();
                    }
                    return seenWhileBusy == after || (typed.isValid() && typed.elapsed() > kWaitMs);
                },
                40);
            return c.saved ? std::nullopt
                           : std::optional(AddTaskPanel::Refusal {
                               QStringLiteral("couldn't save it"), QStringLiteral("couldn't save call back")});
        };
        QStringList told;
        panel->onNotAdded = [&](const QString& elsewhere) { told << elsewhere; };

        startTyping(typist,
            QStringLiteral("xdotool key ctrl+t sleep 0.4 type --args 1 --delay 10 'call back' key Return "
                           "type --delay 200 '%1'")
                .arg(QString::fromLatin1(after)));
        ASSERT_TRUE(finishes(typist, 40000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
        EXPECT_EQ(seenWhileBusy, after);
        EXPECT_EQ(terminal.bytes().mid(before.size()), after);
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty(); }, kWaitMs));
        EXPECT_EQ(submitted, QStringList{"call back"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isOpen(); }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
        EXPECT_EQ(told, c.saved ? QStringList{} : QStringList{"couldn't save call back"});
        if (!c.saved) {
            // The text comes back with the next Control-T, and why.
            EXPECT_EQ(panel->unsavedText(), std::optional<QString>("call back"));
            panel->onSubmit = {};
            ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
            ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
            EXPECT_TRUE(QTest::qWaitFor([&] { return panel->isOpen() && panel->field()->text() == "call back"; }, kWaitMs));
            EXPECT_EQ(panel->warningText(), QStringLiteral("couldn't save it"));
            lookAtTheField();
            ASSERT_TRUE(xdotool({"key", "Escape"}));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isOpen(); }, kWaitMs));
            EXPECT_EQ(panel->unsavedText(), std::nullopt);
        }
    }
}

// Adds typed one after another while a save waits and then fails, as when
// another program holds the task list: each title is submitted once, in the
// order typed, and none is typed into the terminal in front nor joined to
// another; a title not taken is kept. What is typed after the last closing
// key reaches the terminal, in order, whether the next Control-T came while
// the last save still waited or after, and no key is left down, also when
// that closing key is held.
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

// A click on another window straight after a closing key: what was typed
// before the click reaches the window it was typed in, and what follows it
// the window clicked, whatever the closing key did (added, refused at once or
// after a wait that is still going on at the click, or closed with Escape).
TEST_F(AddTaskPanelX11Test, aClickRightAfterAClosingKeySendsWhatFollowsToTheWindowClicked)
{
    struct Case {
        const char* name;
        const char* closingKey;
        // The save's wait before it answers, and whether it fails then.
        double saveWaits;
        bool saveFails;
        QStringList submitted;
        QStringList kept;
    };
    const Case cases[] = {
        {"a Return that adds", "Return", 0, false, {"call back"}, {}},
        {"a Return refused at once", "Return", 0, true, {"call back"}, {"call back"}},
        {"a Return whose save waits, then fails", "Return", 3, true, {"call back"}, {"call back"}},
        {"a Return whose save waits, then goes through", "Return", 3, false, {"call back"}, {}},
        {"Escape", "Escape", 0, false, {}, {}},
    };
    test::TerminalRecorder typedIn(QStringLiteral("brindo-test-click-typed-in"), QStringLiteral("80x10+300+500"));
    test::TerminalRecorder clicked(QStringLiteral("brindo-test-click-clicked"), QStringLiteral("80x10+900+500"));
    ASSERT_NE(typedIn.window(), 0u);
    ASSERT_NE(clicked.window(), 0u);
    const QPoint pointer = QCursor::pos();
    const auto controller = openOnControlT();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(typedIn.takeFocus());
        const QByteArray typedInBefore = typedIn.bytes();
        const QByteArray clickedBefore = clicked.bytes();
        QStringList submitted;
        panel->onSubmit = [&](const QString& text, bool) -> std::optional<AddTaskPanel::Refusal> {
            submitted << text;
            busyFor(c.saveWaits);
            if (c.saveFails) {
                return AddTaskPanel::Refusal {QStringLiteral("couldn't save it"), QStringLiteral("not saved")};
            }
            return std::nullopt;
        };
        // Typed on once the window manager has moved the focus to the
        // window clicked, as a hand would after a click.
        const QString script =
            QStringLiteral(
                "xdotool key ctrl+t sleep 0.4 type --args 1 --delay 10 'call back' key %1 type --args 1 --delay 10 ab "
                "mousemove --window %2 40 40 click 1 && "
                "for i in $(seq 250); do [ \"$(xdotool getwindowfocus)\" = %2 ] && break; sleep 0.02; done && "
                "xdotool type --delay 10 def")
                .arg(QLatin1String(c.closingKey))
                .arg(clicked.window());
        QProcess typist;
        startTyping(typist, script);
        ASSERT_TRUE(finishes(typist, 15000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.bytes().size() - clickedBefore.size() >= 3; }, kWaitMs));
        EXPECT_EQ(typedIn.bytes().mid(typedInBefore.size()), "ab");
        EXPECT_EQ(clicked.bytes().mid(clickedBefore.size()), "def");
        EXPECT_TRUE(QTest::qWaitFor([&] { return submitted.size() >= c.submitted.size() && !panel->isOpen(); }, kWaitMs));
        EXPECT_EQ(submitted, c.submitted);
        EXPECT_EQ(panel->unsavedTexts(), c.kept);
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty(); }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
        forgetKeptTexts();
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

// A closing key held down for 2 s, with keys typed while it is held: the
// title is added once (Escape adds nothing), the key's repeats reach
// nothing, neither the terminal in front nor the field, and what is typed
// while it is held and after it reaches the terminal in order, with no key
// left down. Released, the key is the terminal's again. Escape too, though
// the window manager holds Alt-Escape for itself, as openbox does.
TEST_F(AddTaskPanelX11Test, aClosingKeyHeldDownEndsTheTitleOnceAndItsRepeatsReachNothing)
{
    struct Case {
        const char* name;
        // Before the title: the field has shown.
        double fieldShowsSeconds;
        QString title;
        QString key;
        QByteArray keyTyped;
        QStringList submitted;
        QStringList kept;
    };
    const Case cases[] = {
        {"Return in the open field", 0.4, "call back", "Return", "\r", {"call back"}, {}},
        {"Return before the field shows", 0, "call back", "Return", "\r", {"call back"}, {}},
        {"Enter on the keypad", 0.4, "call back", "KP_Enter", "\r", {"call back"}, {}},
        {"Return on a text that warns", 0.4, "call @8", "Return", "\r", {}, {"call @8"}},
        {"Escape in the open field", 0.4, "never mind", "Escape", "\x1b", {}, {}},
        {"Escape before the field shows", 0, "never mind", "Escape", "\x1b", {}, {}},
    };
    test::TerminalRecorder terminal(QStringLiteral("brindo-test-held-key-terminal"), QStringLiteral("80x10+300+500"));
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

        // Well past the keyboard's repeat delay on both sides of the keys
        // typed while it is held.
        QStringList typing{"key", "ctrl+t"};
        if (c.fieldShowsSeconds > 0) {
            typing << "sleep" << QString::number(c.fieldShowsSeconds);
        }
        typing << "type" << "--args" << "1" << "--delay" << "10" << c.title << "keydown" << c.key << "sleep" << "1"
               << "type" << "--args" << "1" << "--delay" << "10" << "ab" << "sleep" << "1" << "keyup" << c.key
               << "type" << "--args" << "1" << "--delay" << "10" << "cd";
        QProcess typist;
        typist.start(QStringLiteral("xdotool"), typing);
        ASSERT_TRUE(finishes(typist, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.bytes().size() - before.size() >= 4; }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isOpen(); }, kWaitMs));
        // Any repeat that got through would have come before what was typed after it.
        EXPECT_EQ(terminal.bytes().mid(before.size()), "abcd");
        EXPECT_EQ(submitted, c.submitted);
        EXPECT_EQ(panel->unsavedTexts(), c.kept);
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty(); }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));

        // Released, the key is the terminal's again.
        ASSERT_TRUE(xdotool({"key", c.key}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.bytes().mid(before.size()) == "abcd" + c.keyTyped; }, kWaitMs))
            << terminal.bytes().mid(before.size()).toStdString();
        forgetKeptTexts();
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

// A press that opens no field (the character is being dragged) drops what it
// held: none of it is typed anywhere, and the keyboard is the program's in
// front again at once, with no modifier left held, also when one is down as
// the press is let go of.
TEST_F(AddTaskPanelX11Test, aPressThatOpensNoFieldDropsItsKeysAndTheKeyboardIsFreeAtOnce)
{
    struct Case {
        const char* name;
        // Pressed after the keys and held down while they are dropped; none when empty.
        QString held;
    };
    const Case cases[] = {
        {"nothing held", {}},
        {"Shift held", "Shift_L"},
        {"the right Control held", "Control_R"},
    };
    test::KeyWitness other(QStringLiteral("brindo-test-drop-witness"), QStringLiteral("300x200+300+500"));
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
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.typedWithModifiers().size() - before >= 1; }, kWaitMs));
        EXPECT_EQ(other.typedWithModifiers().mid(before), QStringList{"c"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty() && modifiersDown() == 0; }, kWaitMs));
    }
}

// A hold that no window takes (the shortcut's handler opened nothing and
// said nothing) lets the keyboard go by itself; what it held is dropped,
// typed nowhere, and what is typed next reaches the program in front.
TEST_F(AddTaskPanelX11Test, aHoldNoWindowTakesLetsTheKeyboardGoByItselfAndDropsItsKeys)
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return !other.typed().isEmpty(); }, kWaitMs));
    EXPECT_EQ(other.typed(), QStringList{"b"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty() && modifiersDown() == 0; }, kWaitMs));
}

// A click on another window while a title is typed closes the field without
// adding, and what is typed after the click reaches the window clicked:
// whether the field opened for Control-T or was shown with no press waiting.
TEST_F(AddTaskPanelX11Test, clickingElsewhereClosesItWithoutAdding)
{
    struct Case {
        const char* name;
        bool controlT;
    };
    const Case cases[] = {
        {"opened by Control-T", true},
        {"shown with no press waiting", false},
    };
    test::KeyWitness typedIn(QStringLiteral("brindo-test-away-typed-in"), QStringLiteral("300x200+300+500"));
    // Away from where other tests put their panels.
    test::KeyWitness clicked(QStringLiteral("brindo-test-away-clicked"), QStringLiteral("300x200+1400+700"));
    ASSERT_NE(typedIn.window(), 0u);
    ASSERT_NE(clicked.window(), 0u);
    QStringList submitted;
    int dismissed = 0;
    takeEverySubmission(submitted);
    panel->onDismiss = [&] { ++dismissed; };
    const auto controller = openOnControlT();
    // The display is shared with later tests: the pointer goes back.
    const QPoint pointer = QCursor::pos();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dismissed = 0;
        ASSERT_TRUE(typedIn.takeFocus());
        const qsizetype typedInBefore = typedIn.typed().size();
        const qsizetype clickedBefore = clicked.typed().size();
        if (c.controlT) {
            ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
        } else {
            panel->show(shape, AddTaskPanel::kShowDelay);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isOpen(); }, kWaitMs));
        ASSERT_TRUE(xdotool({"type", "--delay", "10", "draft"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->field()->text() == "draft"; }, kWaitMs))
            << panel->field()->text().toStdString();

        ASSERT_TRUE(xdotool({"mousemove", "--window", QString::number(clicked.window()), "40", "40", "click", "1"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return test::focusedWindow() == clicked.window(); }, kWaitMs));
        ASSERT_TRUE(xdotool({"type", "--delay", "10", "xyz"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.typed().size() - clickedBefore >= 3; }, kWaitMs));
        EXPECT_EQ(clicked.typed().mid(clickedBefore), (QStringList{"x", "y", "z"}));
        EXPECT_EQ(typedIn.typed().mid(typedInBefore), QStringList{});
        ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed == 1; }, kWaitMs));
        EXPECT_TRUE(submitted.isEmpty());
        EXPECT_FALSE(panel->isOpen());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
    }
    QCursor::setPos(pointer);
}

// Another window of brindo's has the keyboard focus (the settings window,
// say): the field takes the focus from it for the title and gives it back
// at the Return. A title ended before the field showed comes to the field
// without the focus; the toolkit hands those keys to the window of ours that
// has it, and the field has them all the same. What is typed after the
// Return is that window's.
TEST_F(AddTaskPanelX11Test, aTitleTypedWhileAnotherWindowOfOursHasTheFocusReachesTheField)
{
    struct Case {
        const char* name;
        // After Control-T: the field has shown.
        double fieldShowsSeconds;
        // The main thread is stopped while all of it is typed.
        bool mainThreadBusy;
    };
    const Case cases[] = {
        {"typed at once", 0, false},
        {"typed into the open field", 0.4, false},
        {"typed whole before the field shows", 0, true},
    };
    QWidget ours;
    ours.setGeometry(300, 500, 400, 200);
    auto* line = new QLineEdit(&ours);
    (new QVBoxLayout(&ours))->addWidget(line);
    ours.show();
    ours.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ours, kWaitMs));
    line->setFocus();
    QStringList submitted;
    takeEverySubmission(submitted);
    const auto controller = openOnControlT();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        submitted.clear();
        line->clear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ours.isActiveWindow(); }, kWaitMs));
        QStringList typing{"key", "ctrl+t"};
        if (c.fieldShowsSeconds > 0) {
            typing << "sleep" << QString::number(c.fieldShowsSeconds);
        }
        typing << "type" << "--args" << "1" << "--delay" << "10" << "buy milk" << "key" << "Return" << "type"
               << "--args" << "1" << "--delay" << "10" << "xyz";
        QProcess typist;
        typist.start(QStringLiteral("xdotool"), typing);
        if (c.mainThreadBusy) {
            ASSERT_TRUE(typist.waitForFinished(kWaitMs));
        }
        ASSERT_TRUE(finishes(typist, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty() && line->text().size() >= 3; }, kWaitMs));
        EXPECT_EQ(submitted, QStringList{"buy milk"});
        EXPECT_EQ(line->text(), "xyz");
        EXPECT_TRUE(ours.isActiveWindow());
        EXPECT_EQ(test::focusedWindow(), ours.winId());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
    }
}

// Control-T and Escape, again and again, at once or once the field shows,
// with brindo answering each or busy while they are typed: Control is never
// left down, neither as a key nor in the keyboard's state, after each nor a
// while after the last; the program in front has nothing of it but what is
// typed there afterwards, without Control; and the add after them is added.
TEST_F(AddTaskPanelX11Test, controlTThenEscapeNeverLeavesControlDown)
{
    struct Case {
        const char* name;
        // The main thread is stopped while each is typed.
        bool mainThreadBusy;
    };
    const Case cases[] = {
        {"brindo answering each", false},
        {"brindo busy while they are typed", true},
    };
    constexpr int kRounds = 50;
    test::KeyWitness other(QStringLiteral("brindo-test-escape-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);
    QStringList submitted;
    takeEverySubmission(submitted);
    int dismissed = 0;
    panel->willDismiss = [&] { ++dismissed; };
    const auto controller = openOnControlT();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        submitted.clear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(other.takeFocus());
        const qsizetype before = other.typedWithModifiers().size();
        for (int round = 1; round <= kRounds; ++round) {
            SCOPED_TRACE(round);
            QStringList typing {"key", "ctrl+t"};
            if (round % 2 == 0) {
                typing << "sleep" << "0.3";
            }
            typing << "key" << "Escape";
            const int closed = dismissed;
            QProcess typist;
            typist.start(QStringLiteral("xdotool"), typing);
            if (c.mainThreadBusy) {
                ASSERT_TRUE(typist.waitForFinished(kWaitMs));
            } else {
                ASSERT_TRUE(finishes(typist, kWaitMs));
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return keysDown().empty() && modifiersDown() == 0; }, kWaitMs))
                << "keys down: " << keysDown().size() << ", modifiers " << modifiersDown();
            if (!c.mainThreadBusy) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed > closed && !panel->isOpen(); }, kWaitMs));
            }
        }
        // Busy, brindo answers the presses only once it is free, the field
        // opening and closing for each in turn: over two seconds for them
        // all on a loaded machine, half a second each is ample.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts->keyboardHold().isHolding(); }, kRounds * 500));
        // And a while after the last, nothing has come down.
        QTest::qWait(static_cast<int>(KeyboardHold::kTimeoutSeconds * 1000));
        EXPECT_EQ(keysDown(), std::vector<int>{});
        EXPECT_EQ(modifiersDown(), 0);
        EXPECT_FALSE(panel->isOpen());
        EXPECT_FALSE(shortcuts->keyboardHold().isHolding());
        ASSERT_TRUE(xdotool({"type", "a"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.typedWithModifiers().size() > before; }, kWaitMs));
        EXPECT_EQ(other.typedWithModifiers().mid(before), QStringList{"a"});

        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        ASSERT_TRUE(xdotool({"key", "ctrl+t", "type", "--args", "1", "--delay", "10", "after all", "key", "Return"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
        EXPECT_EQ(submitted, QStringList{"after all"});
    }
}

// A save that fails while another program holds the task list's lock, the
// lock going on after it: the field closed on the text, and the Control-T
// that comes once the lock is over, a moment or seconds later, shows that
// text with why it was not saved; one Return adds it. Many times over, the
// save waiting briefly or past the hold's limit; what is typed straight
// after each Return reaches the program in front.
TEST_F(AddTaskPanelX11Test, aTextRefusedDuringALockIsInTheFieldAtTheControlTAfterTheLock)
{
    test::KeyWitness other(QStringLiteral("brindo-test-lock-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);
    ASSERT_TRUE(other.takeFocus());
    // While the lock lasts, a save waits saveWaits seconds, then fails.
    bool locked = false;
    double saveWaits = 0;
    QStringList submitted;
    QStringList told;
    panel->onSubmit = [&](const QString& text, bool) -> std::optional<AddTaskPanel::Refusal> {
        if (locked) {
            busyFor(saveWaits);
            return AddTaskPanel::Refusal {QStringLiteral("the list is locked"), QStringLiteral("not saved")};
        }
        submitted << text;
        return std::nullopt;
    };
    panel->onNotAdded = [&](const QString& elsewhere) { told << elsewhere; };
    const auto controller = openOnControlT();
    QStringList followed;

    for (int round = 0; round < 20; ++round) {
        // Past the hold's limit every other round; the Control-T well after
        // the lock in every other pair of rounds.
        saveWaits = round % 2 == 0 ? 0.5 : 2.5;
        const double lockGoesOn = 0.5;
        const double controlTAfter = (round / 2) % 2 == 0 ? 0.5 : 3;
        const QString title = QStringLiteral("title %1").arg(round);
        SCOPED_TRACE(title.toStdString());
        submitted.clear();
        told.clear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
        locked = true;
        QProcess typist;
        typist.start(QStringLiteral("xdotool"), {"key", "ctrl+t", "sleep", "0.3", "type", "--args", "1", "--delay", "5",
            title, "key", "Return", "type", "--delay", "5", "ab"});
        ASSERT_TRUE(finishes(typist, kWaitMs));
        followed << "a" << "b";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, kWaitMs));
        EXPECT_EQ(told, QStringList{"not saved"});
        EXPECT_EQ(panel->unsavedText(), std::optional(title));
        EXPECT_FALSE(panel->isOpen());
        QTest::qWait(static_cast<int>(lockGoesOn * 1000));
        locked = false;
        QTest::qWait(static_cast<int>(controlTAfter * 1000));

        ASSERT_TRUE(xdotool({"key", "ctrl+t"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->isOpen() && panel->field()->text() == title; }, kWaitMs))
            << panel->field()->text().toStdString();
        EXPECT_EQ(panel->warningText(), QStringLiteral("the list is locked"));
        lookAtTheField();
        ASSERT_TRUE(xdotool({"key", "Return"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
        EXPECT_EQ(submitted, QStringList{title});
        EXPECT_EQ(panel->unsavedText(), std::nullopt);
        forgetKeptTexts();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.typed().size() >= followed.size(); }, kWaitMs));
    EXPECT_EQ(other.typed(), followed);
}

// brindo killed (SIGKILL) in the middle of a title, its field with the
// keyboard focus: the X server frees everything with the connection and
// hands the focus to the root, and the window manager gives it to the
// window that had it before, as on any desktop when the focused window
// goes. The keys typed next reach the program in front, none of the title
// with them and no key left down. brindo here is a copy of this program
// that opens the field on Control-T and says what the field holds.
TEST_F(AddTaskPanelX11Test, keysReachTheProgramInFrontAtOnceWhenBrindoIsKilledMidTitle)
{
    if (qEnvironmentVariableIsSet(kHolderVariable)) {
        const auto controller = openOnControlT();
        QObject::connect(panel->field(), &QLineEdit::textChanged, panel->field(),
            [](const QString& text) { std::cout << "field: " << text.toStdString() << std::endl; });
        std::cout << "ready" << std::endl;
        // Until it is killed; gone by itself should the test have died.
        QTest::qWait(60000);
        return;
    }
    test::KeyWitness other(QStringLiteral("brindo-test-killed-witness"), QStringLiteral("300x200+300+500"));
    ASSERT_NE(other.window(), 0u);
    ASSERT_TRUE(other.takeFocus());
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kHolderVariable), QStringLiteral("1"));
    holder.setProcessEnvironment(environment);
    holder.setProcessChannelMode(QProcess::MergedChannels);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    holder.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2")
                .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))});
    QByteArray said;
    const auto says = [&](const QByteArray& line) {
        said += holder.readAll();
        return said.contains(line + '\n');
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return says("ready"); }, 30000)) << said.toStdString();

    ASSERT_TRUE(xdotool({"key", "ctrl+t", "type", "--args", "1", "--delay", "10", "half a ti"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return says("field: half a ti"); }, kWaitMs)) << said.toStdString();
    EXPECT_EQ(other.typed(), QStringList{});
    const quint64 heldField = test::visibleWindowNamed(QStringLiteral("brindo add a task"));
    ASSERT_NE(heldField, 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::focusedWindow() == heldField; }, kWaitMs));
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(kWaitMs));
    // Nobody here gives it back: the window manager does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::focusedWindow() == other.window(); }, kWaitMs))
        << test::focusedWindow();

    ASSERT_TRUE(xdotool({"type", "--delay", "10", "xyz"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.typed().size() >= 3; }, kWaitMs));
    EXPECT_EQ(other.typed(), (QStringList{"x", "y", "z"}));
    EXPECT_EQ(keysDown(), std::vector<int>{});
    EXPECT_EQ(modifiersDown(), 0);
}

} // namespace

// The key thread stops (a loaded machine, a debugger) from just after
// Control-T until the title, its Return and what follows were all typed,
// and brindo's main thread is busy then too: the keys wait in the X server.
// As the field shows they reach it up to the Return, which gives the
// keyboard back; what follows the Return reaches the terminal, none of it
// joining the title.
TEST_F(AddTaskPanelX11Test, keysAfterTheReturnJoinNoTitleWhenTheKeyThreadIsLateAsTheFieldShows)
{
    const std::optional<pid_t> keyThread = test::ThreadStopper::threadNamed(X11KeyListener::kThreadName);
    ASSERT_TRUE(keyThread);
    test::TerminalRecorder terminal(QStringLiteral("brindo-test-late-thread-terminal"), QStringLiteral("80x10+300+500"));
    ASSERT_NE(terminal.window(), 0u);
    ASSERT_TRUE(terminal.takeFocus());
    QStringList submitted;
    takeEverySubmission(submitted);
    const auto controller = openOnControlT();
    const QString title = QStringLiteral("abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxy");
    const QByteArray after = "0123456789";
    const QByteArray before = terminal.bytes();

    QProcess typist;
    startTyping(typist,
        QStringLiteral("xdotool key ctrl+t sleep 0.3 type --args 1 --delay 5 '%1' key Return type --delay 5 '%2'")
            .arg(title, QString::fromLatin1(after)));
    // Busy from before the press: the field cannot show before the stop.
    busyUntil([&] { return shortcuts->keyboardHold().isHolding(); }, kWaitMs / 1000.0);
    ASSERT_TRUE(shortcuts->keyboardHold().isHolding());
    test::ThreadStopper stopper(*keyThread, 0, 1500);
    busyFor(0.3);
    ASSERT_TRUE(finishes(typist, kWaitMs));
    EXPECT_TRUE(stopper.finished()) << "the key thread was not stopped";

    EXPECT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, kWaitMs));
    EXPECT_EQ(submitted, QStringList{title});
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.bytes().size() >= before.size() + after.size(); }, kWaitMs));
    EXPECT_EQ(terminal.bytes().mid(before.size()), after);
    EXPECT_TRUE(QTest::qWaitFor([&] { return keysDown().empty() && !shortcuts->keyboardHold().isHolding(); }, kWaitMs));
    EXPECT_FALSE(panel->isOpen());
}
