/*
 * Tests that the shortcut service, built over a settings file in a temporary folder, grabs each
 * declared name's default until a choice is stored, stores recorded choices as JSON and removals
 * as false, and rebuilds the same state when a new settings object and service are made over the
 * same file. The fixture's launch() stands for a program start and declares both names in a fixed
 * order, so after a restart the grab order follows that order. Other cases check refused entries
 * (no modifier, keys two names share, keys another program holds), each logged once, as well as
 * pausing, the keyboard hold and settings paths that are not regular files.
 */
#include "platform/Log/Logger.h"
#include "platform/Shortcuts/GlobalShortcuts.h"
#include "platform/Shortcuts/ShortcutSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace brindo;

namespace {

// Ctrl+T and Ctrl+F are the defaults launch() declares for "add" and "done"; Alt+N is neither, so
// recording it never clashes with a default.
const Shortcut kCtrlT{Qt::Key_T, Qt::ControlModifier};
const Shortcut kCtrlF{Qt::Key_F, Qt::ControlModifier};
const Shortcut kAltN{Qt::Key_N, Qt::AltModifier};

// The service over a settings file that survives "restarts" (new services).
class GlobalShortcutsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Declared after folder so that folder.path() is ready when this is built; each test gets its
    // own folder and so starts with no entries.
    QString path = folder.path() + "/brindo.conf";
    FakeLogger log;
    std::unique_ptr<ShortcutSettings> settings;
    // Declared after settings, so it is destroyed before the settings object it was handed.
    std::unique_ptr<FakeGlobalShortcuts> service;

    void SetUp() override { launch(); }

    // A new run: settings read afresh from the file, names declared again.
    void launch()
    {
        // The old service is dropped before the settings it was built over are replaced, and
        // before a second service is made over the same file.
        service.reset();
        settings = std::make_unique<ShortcutSettings>(path, log);
        service = std::make_unique<FakeGlobalShortcuts>(*settings, log);
        // Declaration order sets the grab order after a launch: with Alt+N stored for "add",
        // grabbed() gives Alt+N then Ctrl+F.
        service->declare("add", kCtrlT);
        service->declare("done", kCtrlF);
    }

    QVariant stored(const QString& name) const
    {
        // A separate QSettings over the path sees only what reached the file, not values held in
        // memory.
        QSettings fresh(path, QSettings::NativeFormat);
        return fresh.value(GlobalShortcuts::keyPrefix() + name);
    }
};

TEST_F(GlobalShortcutsTest, withoutEntriesTheDefaultsAreGrabbedAndNothingIsStored)
{
    EXPECT_EQ(service->shortcut("add"), kCtrlT);
    EXPECT_EQ(service->displayText("done"), "Ctrl+F");
    EXPECT_EQ(service->grabbed(), (std::vector<Shortcut>{kCtrlT, kCtrlF}));
    // A name left at its default gets no entry at all.
    EXPECT_FALSE(stored("add").isValid());
}

TEST_F(GlobalShortcutsTest, aRecordedShortcutIsStoredAsJsonAndReplacesTheDefaultAtOnceAndAfterARestart)
{
    service->setShortcut("add", kAltN);
    // The entry holds the Carbon key code and modifiers as JSON, not the Qt key.
    EXPECT_EQ(stored("add").toString(), "{\"carbonKeyCode\":45,\"carbonModifiers\":2048}");
    // Right after the change, the re-grabbed keys come last; after the launch below, the order
    // follows the declarations again.
    EXPECT_EQ(service->grabbed(), (std::vector<Shortcut>{kCtrlF, kAltN}));

    launch();
    EXPECT_EQ(service->shortcut("add"), kAltN);
    EXPECT_EQ(service->grabbed(), (std::vector<Shortcut>{kAltN, kCtrlF}));
}

TEST_F(GlobalShortcutsTest, aRemovedShortcutStaysRemovedAcrossARestart)
{
    service->setShortcut("done", std::nullopt);
    // A removal is stored as false, unlike an absent entry, which would bring back the default.
    EXPECT_EQ(stored("done").toString(), "false");
    EXPECT_EQ(service->shortcut("done"), std::nullopt);
    EXPECT_EQ(service->displayText("done"), std::nullopt);
    EXPECT_EQ(service->grabbed(), std::vector<Shortcut>{kCtrlT});

    // A second restart checks that reading false on the first neither cleared nor rewrote the
    // entry.
    for (int restart = 0; restart < 2; ++restart) {
        launch();
        EXPECT_EQ(service->shortcut("done"), std::nullopt) << "restart " << restart;
        EXPECT_EQ(service->grabbed(), std::vector<Shortcut>{kCtrlT});
    }

    service->reset("done");
    EXPECT_EQ(service->shortcut("done"), kCtrlF);
}

TEST_F(GlobalShortcutsTest, anUnreadableEntryCountsAsNone)
{
    // Unparsable JSON under the name's key gives the declared default, not "no shortcut".
    settings->setValue(GlobalShortcuts::keyPrefix() + "add", "{not json");
    EXPECT_EQ(service->shortcut("add"), kCtrlT);
}

// A hand-edited or damaged entry without a modifier would take a plain key
// from every program: it is refused as the recorder refuses it, once logged,
// and the name keeps its default.
TEST_F(GlobalShortcutsTest, aStoredChoiceWithoutAModifierIsNotGrabbedAndIsLogged)
{
    struct Case {
        const char* entry;
        const char* shown;
    };
    // Each entry has no ctrl, alt or super; shown is the text the log message is expected to name.
    // With 512 alone the result is Shift+A, so Shift does not count.
    const Case cases[] = {
        {"{\"carbonKeyCode\":0,\"carbonModifiers\":0}", "A"},
        {"{\"carbonKeyCode\":49,\"carbonModifiers\":0}", "Space"},
        {"{\"carbonKeyCode\":0,\"carbonModifiers\":512}", "Shift+A"},
        {"{\"carbonKeyCode\":36,\"carbonModifiers\":0}", "Return"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Cleared so that each case counts only its own log lines.
        log.lines.clear();
        settings->setValue(GlobalShortcuts::keyPrefix() + "add", QString::fromUtf8(c.entry));
        // The damaged entry is read at this launch, which must log exactly one refusal.
        launch();
        EXPECT_EQ(service->shortcut("add"), kCtrlT);
        EXPECT_EQ(service->grabbed(), (std::vector<Shortcut>{kCtrlT, kCtrlF}));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, LogLevel::error);
        EXPECT_EQ(log.lines[0].message, QStringLiteral("Not using the shortcut %1 stored for \"add\": without ctrl, "
                                                       "alt or super it would fire while typing")
                                            .arg(c.shown));

        // Re-grabbing says nothing new; the entry is left for the user to see.
        service->setPaused(true);
        // Pausing and resuming re-grabs every name, and setShortcut on the other name syncs again;
        // neither may log the refusal a second time.
        service->setPaused(false);
        service->setShortcut("done", kAltN);
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(stored("add").toString(), QString::fromUtf8(c.entry));
        // Returns "done" to Ctrl+F so the next case starts from the same grabs.
        service->reset("done");
    }

    // A function key stands alone, as the recorder lets it.
    settings->setValue(GlobalShortcuts::keyPrefix() + "add", "{\"carbonKeyCode\":96,\"carbonModifiers\":0}");
    log.lines.clear();
    launch();
    // A lone function key passes the modifier rule and logs nothing.
    EXPECT_EQ(service->shortcut("add"), (Shortcut{Qt::Key_F5, {}}));
    EXPECT_TRUE(log.lines.empty());
}

// A hand-edited file may give both names the same keys: one press would then
// do both. The first name keeps the keys, the other gets none, and the log
// says so once.
TEST_F(GlobalShortcutsTest, keysTwoNamesWouldShareGoToTheFirstAndTheOtherIsLogged)
{
    const QString altN = "{\"carbonKeyCode\":45,\"carbonModifiers\":2048}";
    const QString ctrlT = "{\"carbonKeyCode\":17,\"carbonModifiers\":4096}";
    // The entries Shortcut::json writes for Alt+N, Ctrl+T and Ctrl+F.
    const QString ctrlF = "{\"carbonKeyCode\":3,\"carbonModifiers\":4096}";
    struct Case {
        QString add;
        QString done;
        Shortcut shared;
    };
    // An empty string means no entry, so the name keeps its default. In each case "add" ends up
    // with the shared keys and "done" with none: both store Alt+N, or "add" stores done's default
    // Ctrl+F, or "done" stores add's default Ctrl+T.
    const Case cases[] = {
        {altN, altN, kAltN},
        // A stored choice that takes the other name's default.
        {ctrlF, {}, kCtrlF},
        {{}, ctrlT, kCtrlT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("add=%1 done=%2").arg(c.add, c.done).toStdString());
        for (const auto& [name, entry] : {std::pair{QStringLiteral("add"), c.add}, std::pair{QStringLiteral("done"), c.done}}) {
            if (entry.isEmpty()) {
                // Clears any entry an earlier case wrote, since every case reuses the same file.
                settings->remove({GlobalShortcuts::keyPrefix() + name});
            } else {
                settings->setValue(GlobalShortcuts::keyPrefix() + name, entry);
            }
        }
        log.lines.clear();
        launch();
        QStringList calls;
        service->onKeyDown("add", [&] { calls << "add"; });
        service->onKeyDown("done", [&] { calls << "done"; });

        EXPECT_EQ(service->shortcut("add"), c.shared);
        EXPECT_EQ(service->shortcut("done"), std::nullopt);
        EXPECT_EQ(service->displayText("done"), std::nullopt);
        EXPECT_EQ(service->grabbed(), std::vector<Shortcut>{c.shared});
        // One press runs only add's handler, never both.
        service->press(c.shared);
        EXPECT_EQ(calls, QStringList{"add"});
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, LogLevel::error);
        EXPECT_EQ(log.lines[0].message,
            QStringLiteral("Not using the shortcut %1 for \"done\": \"add\" already uses it").arg(c.shared.displayText()));

        // Said once; the entries are left for the user to see.
        service->setPaused(true);
        service->setPaused(false);
        EXPECT_EQ(log.lines.size(), 1u);
        // Where c.done is empty there is no entry, and the invalid QVariant's empty string equals
        // it.
        EXPECT_EQ(stored("done").toString(), c.done);
    }
}

// Once the name that kept shared keys lets go of them, whichever way, the
// other name's stored keys work at once, as they would at the next start,
// and the log says so once.
TEST_F(GlobalShortcutsTest, keysTheFirstNameLetsGoOfWorkForTheOtherAndThatIsLogged)
{
    const QString altN = "{\"carbonKeyCode\":45,\"carbonModifiers\":2048}";
    const Shortcut ctrlY {Qt::Key_Y, Qt::ControlModifier};
    struct Case {
        const char* how;
        std::function<void(GlobalShortcuts&)> letGo;
        std::optional<Shortcut> addAfter;
    };
    // Three ways for "add" to let go of Alt+N, each with the keys "add" should hold afterwards.
    const Case cases[] = {
        {"other keys recorded", [&](GlobalShortcuts& s) { s.setShortcut("add", ctrlY); }, ctrlY},
        {"removed", [](GlobalShortcuts& s) { s.setShortcut("add", std::nullopt); }, std::nullopt},
        {"back to its default", [](GlobalShortcuts& s) { s.reset("add"); }, kCtrlT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        settings->setValue(GlobalShortcuts::keyPrefix() + "add", altN);
        // Both names store Alt+N, so after launch "add" keeps it and "done" gets none, as the test
        // above shows.
        settings->setValue(GlobalShortcuts::keyPrefix() + "done", altN);
        launch();
        QStringList calls;
        service->onKeyDown("add", [&] { calls << "add"; });
        service->onKeyDown("done", [&] { calls << "done"; });
        ASSERT_EQ(service->shortcut("done"), std::nullopt);
        // Cleared after the launch's own conflict message, so only what letting go logs is
        // counted.
        log.lines.clear();

        c.letGo(*service);
        EXPECT_EQ(service->shortcut("add"), c.addAfter);
        EXPECT_EQ(service->shortcut("done"), kAltN);
        EXPECT_EQ(service->displayText("done"), "Alt+N");
        service->press(kAltN);
        EXPECT_EQ(calls, QStringList {"done"});
        ASSERT_EQ(log.lines.size(), 1u);
        // Info, not error: the stored choice now works.
        EXPECT_EQ(log.lines[0].level, LogLevel::info);
        EXPECT_EQ(log.lines[0].message,
            QStringLiteral("Now using the shortcut Alt+N for \"done\": no other shortcut uses it any more"));
        service->setPaused(true);
        service->setPaused(false);
        EXPECT_EQ(log.lines.size(), 1u);

        log.lines.clear();
        // At the next start nothing conflicts, so nothing is logged and the state matches the one
        // reached at run time.
        launch();
        EXPECT_EQ(service->shortcut("add"), c.addAfter);
        EXPECT_EQ(service->shortcut("done"), kAltN);
        EXPECT_TRUE(log.lines.empty());
    }
}

// The settings file is read only when it is a regular file: opening a FIFO
// would wait for a writer that never comes.
TEST(GlobalShortcutsSettings, aPathThatIsNoRegularFileIsNotReadAndChoicesLiveInMemory)
{
    QTemporaryDir folder;
    const QString fifo = folder.filePath("fifo.conf");
    // The link points at the FIFO, so following it would block the same way; the directory is the
    // third kind of path that is not a regular file.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = folder.filePath("link.conf");
    ASSERT_TRUE(QFile::link(fifo, link));
    const QString directory = folder.filePath("directory.conf");
    ASSERT_TRUE(QDir().mkdir(directory));

    for (const QString& path : {fifo, link, directory}) {
        SCOPED_TRACE(path.toStdString());
        FakeLogger log;
        // Opening runs on another thread, so a blocking open fails the test after the wait rather
        // than hanging it.
        auto opening = std::async(std::launch::async, [&] { return std::make_unique<ShortcutSettings>(path, log); });
        if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "opening the settings waits on the FIFO";
            // A writer that goes at once lets the stuck read end.
            const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
        }
        // get() waits until the opening thread ends; if it was stuck, the writer opened above has
        // let it go.
        const std::unique_ptr<ShortcutSettings> settings = opening.get();
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, LogLevel::error);
        EXPECT_EQ(log.lines[0].message,
                  path + " is not a regular file: it is not read, the default shortcuts apply and changes are not saved");

        // With the file refused, choices still apply in memory for this run.
        FakeGlobalShortcuts service(*settings, log);
        service.declare("add", kCtrlT);
        EXPECT_EQ(service.grabbed(), std::vector<Shortcut>{kCtrlT});
        service.setShortcut("add", kAltN);
        EXPECT_EQ(service.shortcut("add"), kAltN);
        EXPECT_EQ(service.grabbed(), std::vector<Shortcut>{kAltN});
    }
    // Nothing was written over them.
    struct stat status {};
    // stat, not QFileInfo, so the FIFO's own type is checked.
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_TRUE(QFileInfo(directory).isDir());
    EXPECT_TRUE(QDir(directory).isEmpty());
}

TEST(GlobalShortcutsSettings, aRegularFileOrNoneIsReadAndWritten)
{
    QTemporaryDir folder;
    // The brindo folder does not exist yet; the isFile check below shows that the first write
    // creates it.
    const QString path = folder.filePath("brindo/shortcuts.conf");
    FakeLogger log;
    {
        // The inner scope destroys this pair before the file is reread by a fresh pair.
        ShortcutSettings settings(path, log);
        FakeGlobalShortcuts service(settings, log);
        service.declare("add", kCtrlT);
        service.setShortcut("add", kAltN);
    }
    ASSERT_TRUE(QFileInfo(path).isFile());
    ShortcutSettings settings(path, log);
    FakeGlobalShortcuts service(settings, log);
    service.declare("add", kCtrlT);
    EXPECT_EQ(service.shortcut("add"), kAltN);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(GlobalShortcutsTest, removingStoredEntriesLeavesOtherNamesAlone)
{
    service->setShortcut("add", kAltN);
    settings->setValue(GlobalShortcuts::keyPrefix() + "addTask", "{\"carbonKeyCode\":17,\"carbonModifiers\":4096}");
    settings->setValue(GlobalShortcuts::keyPrefix() + "tourNext", false);
    // markDone has no entry and is skipped; "add" is not listed and keeps its entry.
    service->removeStoredEntries({"addTask", "markDone", "tourNext"});
    EXPECT_FALSE(stored("addTask").isValid());
    EXPECT_FALSE(stored("tourNext").isValid());
    EXPECT_TRUE(stored("add").isValid());
}

TEST_F(GlobalShortcutsTest, eachPressCallsTheNamesHandlersOnce)
{
    QStringList calls;
    service->onKeyDown("add", [&] { calls << "add"; });
    service->onKeyDown("done", [&] { calls << "done"; });
    service->press(kCtrlT);
    service->press(kCtrlF);
    // Alt+N belongs to no name yet, so this press calls nothing.
    service->press(kAltN);
    EXPECT_EQ(calls, (QStringList{"add", "done"}));

    // The handler follows the name to its new keys.
    service->setShortcut("add", kAltN);
    // The old keys no longer call the handler.
    service->press(kCtrlT);
    service->press(kAltN);
    EXPECT_EQ(calls, (QStringList{"add", "done", "add"}));
}

// A name that opens a window for typing holds the keyboard from its press,
// before its handlers run; the hold follows the name to new keys.
TEST_F(GlobalShortcutsTest, aPressOfANameThatHoldsKeysHoldsTheKeyboardBeforeItsHandlersRun)
{
    QStringList calls;
    service->holdKeysAfter("add");
    service->onKeyDown("add", [&] { calls << (service->keyboardHold().isHolding() ? "add, held" : "add"); });
    service->onKeyDown("done", [&] { calls << (service->keyboardHold().isHolding() ? "done, held" : "done"); });
    service->press(kCtrlT);
    // Released by hand so that the "done" press checks a hold it does not take itself; the one
    // release counted below is this one.
    service->keyboardHold().release();
    service->press(kCtrlF);
    service->setShortcut("add", kAltN);
    service->press(kAltN);
    EXPECT_EQ(calls, (QStringList{"add, held", "done", "add, held"}));
    EXPECT_EQ(service->hold.releases, 1);
}

TEST_F(GlobalShortcutsTest, whilePausedNothingIsGrabbedOrFired)
{
    int presses = 0;
    service->onKeyDown("add", [&] { ++presses; });
    service->setPaused(true);
    EXPECT_TRUE(service->grabbed().empty());
    // A press while paused runs no handler, so only the press after resuming counts.
    service->press(kCtrlT);
    service->setPaused(false);
    service->press(kCtrlT);
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalShortcutsTest, aShortcutAnotherProgramHoldsIsLoggedOnceAndTheOtherStillWorks)
{
    service.reset();
    // Rebuilt so that heldElsewhere is set before declare() tries to grab.
    service = std::make_unique<FakeGlobalShortcuts>(*settings, log);
    service->heldElsewhere = {kCtrlT};
    service->declare("add", kCtrlT);
    service->declare("done", kCtrlF);
    int done = 0;
    service->onKeyDown("done", [&] { ++done; });

    EXPECT_EQ(service->grabbed(), std::vector<Shortcut>{kCtrlF});
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LogLevel::error);
    EXPECT_EQ(log.lines[0].message, "Could not take the shortcut Ctrl+T: another program holds it");
    service->press(kCtrlF);
    EXPECT_EQ(done, 1);

    // Another sync of the same refusal says nothing new.
    service->setShortcut("done", kAltN);
    EXPECT_EQ(log.lines.size(), 1u);
}

} // namespace
