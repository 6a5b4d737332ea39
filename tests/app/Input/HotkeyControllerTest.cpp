/*
 * Tests how the hotkey controller registers its two global shortcuts through a fake shortcut
 * service, cleans the settings file on each launch, and lets a recorder widget replace or remove a
 * shortcut. Every test launches over the same temporary settings file, so a launch reads whatever
 * an earlier launch or the test itself wrote there. Key presses go through the fake service. The
 * controller's two callbacks append "add" or "done" to a list that the tests then compare.
 */
#include "app/Input/HotkeyController.h"

#include "platform/Log/Logger.h"
#include "platform/Shortcuts/GlobalShortcuts.h"
#include "platform/Shortcuts/ShortcutRecorder.h"
#include "platform/Shortcuts/ShortcutSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

using namespace brindo;

namespace {

const Shortcut kCtrlT{Qt::Key_T, Qt::ControlModifier};
const Shortcut kCtrlF{Qt::Key_F, Qt::ControlModifier};

// One launch after another over the same settings file.
class HotkeyControllerTest : public ::testing::Test {
protected:
    // The temporary folder is removed along with the fixture, so each test starts with no settings
    // file.
    QTemporaryDir folder;
    QString path = folder.path() + "/brindo.conf";
    FakeLogger log;
    std::unique_ptr<ShortcutSettings> settings;
    std::unique_ptr<FakeGlobalShortcuts> service;
    std::unique_ptr<HotkeyController> controller;
    // Keeps growing across launches within one test; only the looping tests clear it between
    // rounds.
    QStringList calls;

    // The controller is built over *service and the service over *settings, so each one is dropped
    // before the object it was built on is replaced.
    void launch()
    {
        controller.reset();
        service.reset();
        settings = std::make_unique<ShortcutSettings>(path, log);
        service = std::make_unique<FakeGlobalShortcuts>(*settings, log);
        controller = std::make_unique<HotkeyController>(
            *service, [this] { calls << "add"; }, [this] { calls << "done"; });
    }

    // Writes straight into the file under the service's key prefix, the way an earlier run would
    // have left the entry, without going through the controller.
    void store(const QString& name, const QVariant& value)
    {
        QSettings(path, QSettings::NativeFormat).setValue(GlobalShortcuts::keyPrefix() + name, value);
    }
    bool isStored(const QString& name) const
    {
        return QSettings(path, QSettings::NativeFormat).contains(GlobalShortcuts::keyPrefix() + name);
    }
};

TEST_F(HotkeyControllerTest, aFirstLaunchAddsWithControlTAndFinishesWithControlF)
{
    launch();
    // The defaults are also checked as the key codes the settings file stores, not only as display
    // text.
    EXPECT_EQ(HotkeyController::defaultAddTask().carbonKeyCode(), 17);
    EXPECT_EQ(HotkeyController::defaultMarkDone().carbonKeyCode(), 3);
    service->press(kCtrlT);
    service->press(kCtrlF);
    EXPECT_EQ(calls, (QStringList{"add", "done"}));
    EXPECT_EQ(controller->displayText(HotkeyController::addTask), "Ctrl+T");
    EXPECT_EQ(controller->displayText(HotkeyController::markDone), "Ctrl+F");
}

TEST_F(HotkeyControllerTest, legacyEntriesAreGoneAfterEveryLaunchAndCurrentOnesStay)
{
    // Runs twice, so the second launch meets a file the first launch already rewrote, with the
    // legacy entries written back in between.
    for (int run = 0; run < 2; ++run) {
        for (const QString& legacy : HotkeyController::legacyNames()) {
            store(legacy, "{\"carbonKeyCode\":17,\"carbonModifiers\":4096}");
        }
        store("add", "{\"carbonKeyCode\":45,\"carbonModifiers\":2048}");
        // A stored false keeps "done" in the file but gives it no shortcut, so it shows as nullopt
        // instead of falling back to Ctrl+F.
        store("done", false);
        launch();
        for (const QString& legacy : HotkeyController::legacyNames()) {
            EXPECT_FALSE(isStored(legacy)) << legacy.toStdString();
        }
        EXPECT_TRUE(isStored("add"));
        EXPECT_TRUE(isStored("done"));
        EXPECT_EQ(controller->displayText(HotkeyController::addTask), "Alt+N");
        EXPECT_EQ(controller->displayText(HotkeyController::markDone), std::nullopt);
    }
}

TEST_F(HotkeyControllerTest, theRecorderReplacesTheShortcutAtOnceAndAfterARestart)
{
    launch();
    std::unique_ptr<ShortcutRecorder> recorder(controller->makeRecorder(HotkeyController::addTask));
    recorder->show();
    recorder->setFocus();
    QTest::keyClick(recorder.get(), Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier);
    const Shortcut recorded{Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier};

    // The recorded keys reach the service on the key click itself, and the grabs are running
    // again.
    EXPECT_EQ(service->shortcut(HotkeyController::addTask), recorded);
    EXPECT_FALSE(service->isPaused());
    service->press(kCtrlT);
    service->press(recorded);
    // Ctrl+T no longer triggers add; only the recorded keys do, so there is a single entry.
    EXPECT_EQ(calls, QStringList{"add"});

    // The recorder goes before the relaunch, so it never outlives the controller that made it.
    recorder.reset();
    launch();
    service->press(recorded);
    EXPECT_EQ(calls, (QStringList{"add", "add"}));
}

TEST_F(HotkeyControllerTest, theRecorderPausesTheGrabsWhileItListensAndRefusesPlainLetters)
{
    launch();
    std::unique_ptr<ShortcutRecorder> recorder(controller->makeRecorder(HotkeyController::markDone));
    recorder->show();
    recorder->activateWindow();
    recorder->setFocus();
    // Waits up to 2 s for real focus, since the pause is only checked once the recorder holds
    // focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder->hasFocus(); }, 2000));
    EXPECT_TRUE(service->isPaused());
    // While paused, nothing is grabbed, so keys typed into the recorder are not caught globally.
    EXPECT_TRUE(service->grabbed().empty());

    QTest::keyClick(recorder.get(), Qt::Key_Q);
    EXPECT_EQ(recorder->note(), ShortcutRecorder::needsModifierNote());
    EXPECT_EQ(service->shortcut(HotkeyController::markDone), kCtrlF);

    // Backspace alone removes the shortcut, for good.
    QTest::keyClick(recorder.get(), Qt::Key_Backspace);
    EXPECT_EQ(service->shortcut(HotkeyController::markDone), std::nullopt);
    EXPECT_TRUE(recorder->note().isEmpty());
    EXPECT_TRUE(recorder->keySequence().isEmpty());
    EXPECT_FALSE(service->isPaused());
    recorder.reset();
    // Relaunching proves the removal was saved to the file, not only applied to the running
    // service.
    launch();
    service->press(kCtrlF);
    EXPECT_TRUE(calls.isEmpty());
}

// Keys the other name holds would make one press do both: the recorder
// refuses them with a note that names the other shortcut as the settings
// window does, and keeps listening.
TEST_F(HotkeyControllerTest, theRecorderRefusesTheKeysTheOtherShortcutHolds)
{
    struct Case {
        QString name;
        Shortcut keys;
        QString note;
    };
    const Case cases[] = {
        {HotkeyController::markDone, kCtrlT, "already used for add a task"},
        {HotkeyController::addTask, kCtrlF, "already used for finish current task"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        launch();
        calls.clear();
        std::unique_ptr<ShortcutRecorder> recorder(controller->makeRecorder(c.name));
        recorder->show();
        recorder->activateWindow();
        recorder->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder->hasFocus(); }, 2000));
        const std::optional<Shortcut> before = service->shortcut(c.name);

        QTest::keyClick(recorder.get(), c.keys.key, c.keys.modifiers);
        EXPECT_EQ(recorder->note(), c.note);
        EXPECT_EQ(recorder->toolTip(), c.note);
        EXPECT_EQ(service->shortcut(c.name), before);
        // Focus stays after the refusal, so the recorder is still listening for the next key.
        EXPECT_TRUE(recorder->hasFocus());

        // Other keys are taken, and the note goes.
        const Shortcut free{Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier};
        QTest::keyClick(recorder.get(), free.key, free.modifiers);
        EXPECT_TRUE(recorder->note().isEmpty());
        EXPECT_EQ(service->shortcut(c.name), free);
        service->press(kCtrlT);
        service->press(kCtrlF);
        service->press(free);
        // Ctrl+T and Ctrl+F reach only the shortcut that still holds them, and the free keys reach
        // c.name. For markDone that gives add, then done.
        EXPECT_EQ(calls, (QStringList{c.name == HotkeyController::addTask ? "done" : "add", c.name}));
        recorder.reset();
        // Puts c.name back, so the next round's launch finds the other name holding its default
        // again.
        service->reset(c.name);
    }
}

// A lock another program left beside the file, or a folder in its place,
// must not hold up the launch's rewrite of the file (it drops the entries of
// an earlier version) nor a shortcut the user records later.
TEST_F(HotkeyControllerTest, aLockBesideTheFileHoldsUpNeitherTheLaunchNorARecording)
{
    const Shortcut recorded{Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier};
    const QString lock = path + ".lock";
    for (const bool lockIsFolder : {true, false}) {
        SCOPED_TRACE(lockIsFolder ? "a folder in the lock's place" : "a junk lock file");
        // Settings go too, so the launch inside the async task builds every object afresh.
        controller.reset();
        service.reset();
        settings.reset();
        calls.clear();
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // An entry the launch is expected to drop; it is checked to be gone afterwards.
            file.write("[shortcuts]\naddTask=x\n");
        }
        if (lockIsFolder) {
            ASSERT_TRUE(QDir().mkdir(lock));
        } else {
            QFile junk(lock);
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
            junk.write("junk");
        }

        // The launch and a recording run on another thread, so a launch stuck on the lock becomes
        // a failure after 5 s instead of hanging the test.
        auto running = std::async(std::launch::async, [&] {
            launch();
            service->setShortcut(HotkeyController::markDone, recorded);
        });
        if (running.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the launch waits on the lock beside the settings file";
            // Taking the lock away lets the waiting thread finish.
            if (lockIsFolder) {
                QDir(lock).removeRecursively();
            } else {
                QFile::remove(lock);
            }
        }
        // Rethrows anything the task threw, and waits if the lock was just taken away.
        running.get();

        service->press(kCtrlT);
        service->press(recorded);
        EXPECT_EQ(calls, (QStringList{"add", "done"}));
        EXPECT_FALSE(isStored("addTask"));
        EXPECT_EQ(QSettings(path, QSettings::NativeFormat).value(GlobalShortcuts::keyPrefix() + "done").toString(),
            "{\"carbonKeyCode\":16,\"carbonModifiers\":6144}");
        // The lock is not ours to take away.
        EXPECT_EQ(QFileInfo(lock).isDir(), lockIsFolder);
        EXPECT_EQ(QFileInfo(lock).isFile(), !lockIsFolder);
        // Both removals run, since whichever does not match the lock's kind does nothing.
        QDir(lock).removeRecursively();
        QFile::remove(lock);
    }
}

} // namespace
