#include "platform/Log/Logger.h"
#include "platform/Shortcuts/GlobalShortcuts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

const Shortcut kCtrlT{Qt::Key_T, Qt::ControlModifier};
const Shortcut kCtrlF{Qt::Key_F, Qt::ControlModifier};
const Shortcut kAltN{Qt::Key_N, Qt::AltModifier};

// The service over a settings file that survives "restarts" (new services).
class GlobalShortcutsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path = folder.path() + "/brindo.conf";
    FakeLogger log;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<FakeGlobalShortcuts> service;

    void SetUp() override { launch(); }

    // A new run: settings read afresh from the file, names declared again.
    void launch()
    {
        service.reset();
        settings = std::make_unique<QSettings>(path, QSettings::NativeFormat);
        service = std::make_unique<FakeGlobalShortcuts>(*settings, log);
        service->declare("add", kCtrlT);
        service->declare("done", kCtrlF);
    }

    QVariant stored(const QString& name) const
    {
        QSettings fresh(path, QSettings::NativeFormat);
        return fresh.value(GlobalShortcuts::keyPrefix() + name);
    }
};

TEST_F(GlobalShortcutsTest, withoutEntriesTheDefaultsAreGrabbedAndNothingIsStored)
{
    EXPECT_EQ(service->shortcut("add"), kCtrlT);
    EXPECT_EQ(service->displayText("done"), "Ctrl+F");
    EXPECT_EQ(service->grabbed(), (std::vector<Shortcut>{kCtrlT, kCtrlF}));
    EXPECT_FALSE(stored("add").isValid());
}

TEST_F(GlobalShortcutsTest, aRecordedShortcutIsStoredAsJsonAndReplacesTheDefaultAtOnceAndAfterARestart)
{
    service->setShortcut("add", kAltN);
    EXPECT_EQ(stored("add").toString(), "{\"carbonKeyCode\":45,\"carbonModifiers\":2048}");
    EXPECT_EQ(service->grabbed(), (std::vector<Shortcut>{kCtrlF, kAltN}));

    launch();
    EXPECT_EQ(service->shortcut("add"), kAltN);
    EXPECT_EQ(service->grabbed(), (std::vector<Shortcut>{kAltN, kCtrlF}));
}

TEST_F(GlobalShortcutsTest, aRemovedShortcutStaysRemovedAcrossARestart)
{
    service->setShortcut("done", std::nullopt);
    EXPECT_EQ(stored("done").toString(), "false");
    EXPECT_EQ(service->shortcut("done"), std::nullopt);
    EXPECT_EQ(service->displayText("done"), std::nullopt);
    EXPECT_EQ(service->grabbed(), std::vector<Shortcut>{kCtrlT});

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
    settings->setValue(GlobalShortcuts::keyPrefix() + "add", "{not json");
    EXPECT_EQ(service->shortcut("add"), kCtrlT);
}

TEST_F(GlobalShortcutsTest, removingStoredEntriesLeavesOtherNamesAlone)
{
    service->setShortcut("add", kAltN);
    settings->setValue(GlobalShortcuts::keyPrefix() + "addTask", "{\"carbonKeyCode\":17,\"carbonModifiers\":4096}");
    settings->setValue(GlobalShortcuts::keyPrefix() + "tourNext", false);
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
    service->press(kAltN);
    EXPECT_EQ(calls, (QStringList{"add", "done"}));

    // The handler follows the name to its new keys.
    service->setShortcut("add", kAltN);
    service->press(kCtrlT);
    service->press(kAltN);
    EXPECT_EQ(calls, (QStringList{"add", "done", "add"}));
}

TEST_F(GlobalShortcutsTest, whilePausedNothingIsGrabbedOrFired)
{
    int presses = 0;
    service->onKeyDown("add", [&] { ++presses; });
    service->setPaused(true);
    EXPECT_TRUE(service->grabbed().empty());
    service->press(kCtrlT);
    service->setPaused(false);
    service->press(kCtrlT);
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalShortcutsTest, aShortcutAnotherProgramHoldsIsLoggedOnceAndTheOtherStillWorks)
{
    service.reset();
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
