#include "app/App/AppDelegate.h"

#include "app/App/Log.h"
#include "app/App/SettingsView.h"
#include "app/App/SettingsWindow.h"
#include "app/Input/AddTaskPanel.h"
#include "app/Input/HotkeyController.h"
#include "app/Overlay/Controller/NotchController.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "app/Tour/TourCardModel.h"
#include "app/Tour/TourCardPanel.h"
#include "app/Overlay/Panels/MessagePillPanel.h"
#include "app/Overlay/Panels/UndoToastPanel.h"
#include "app/Tour/TourBubble.h"
#include "app/Tour/TourController.h"
#include "core/Model/TaskItem.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/Persistence/StorageError.h"
#include "core/TaskStore.h"
#include "platform/Alerts/FakeAlerts.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Appearance/FakeAppearance.h"
#include "platform/Desktop/WatcherServices.h"
#include "platform/Http/FakeHttpFetch.h"
#include "platform/Idle/FakeIdleTime.h"
#include "platform/Log/Logger.h"
#include "platform/LoginItem/LoginItemService.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Panels/FakeWindowSystem.h"
#include "platform/Pointer/FakePointer.h"
#include "platform/Power/PowerEvents.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Shortcuts/GlobalShortcuts.h"
#include "platform/Text/FakeTextMeasurer.h"
#include "platform/TimeZone/FakeTimeZoneChanges.h"
#include "platform/Urls/FakeUrlOpener.h"
#include "platform/Windows/FakeWindowList.h"
#include "platform/Windows/FakeWorkspaceNotifications.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>

namespace brindo {
namespace {

// The delegate over an in-memory database and fakes for every service, with
// virtual time starting at 10:00 UTC.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReduceMotion::setOverride(true);
        queue.setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 0), QTimeZone::utc()));
        log = std::make_shared<FakeLogger>();
        Log::setApp(log);
        watchers.windows = std::make_unique<FakeWindowList>();
        watchers.workspace = std::make_unique<FakeWorkspaceNotifications>();
        watchers.idle = std::make_unique<FakeIdleTime>();
        watchers.timeZone = std::make_unique<FakeTimeZoneChanges>();
    }

    void TearDown() override
    {
        delegate.reset();
        Log::setApp(nullptr);
        ReduceMotion::setOverride(std::nullopt);
    }

    // Settings the database holds before the launch.
    std::map<QString, QString> saved;
    bool databaseFails = false;
    bool waitsForFirstFrame = false;
    AppInfo appInfo;

    AppDelegate& launch()
    {
        AppDelegate::Services services {queue, queue, screens, pointer, measurer, power, alerts, loginItems,
            shortcuts, http, urls, appearance, watchers, appInfo, windowSystem,
            [this]() -> std::unique_ptr<TaskRepository> {
                if (databaseFails) {
                    throw StorageError(StorageError::Kind::notADatabase, QStringLiteral("the file is not a database"));
                }
                auto repository = SQLiteTaskRepository::inMemory();
                for (const auto& [key, value] : saved) {
                    repository->setSetting(key, value);
                }
                return repository;
            },
            [this] { return queue.now(); }, waitsForFirstFrame};
        delegate = std::make_unique<AppDelegate>(std::move(services));
        launched = delegate->applicationDidFinishLaunching();
        queue.runUntilIdle();
        return *delegate;
    }

    TaskStore& store() { return *delegate->store(); }
    NotchController& notch() { return *delegate->notch(); }
    qint64 idOf(const QString& title)
    {
        for (const TaskItem& task : store().state().tasks) {
            if (task.title == title) {
                return *task.id;
            }
        }
        ADD_FAILURE() << "no task " << title.toStdString();
        return -1;
    }
    bool toastShows() { return delegate->undoToast().isShowing(); }

    ManualMainQueue queue;
    AnimationDriver driver {queue, queue};
    FakeScreens screens {{FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25, QStringLiteral("desktop"))}};
    FakePointer pointer {Point {5, 5}};
    FakeTextMeasurer measurer;
    FakePowerEvents power;
    FakeAlerts alerts;
    FakeLoginItemService loginItems;
    QTemporaryDir settingsFolder;
    QSettings shortcutSettings {settingsFolder.filePath(QStringLiteral("shortcuts.ini")), QSettings::IniFormat};
    std::shared_ptr<FakeLogger> log;
    FakeLogger shortcutLog;
    FakeGlobalShortcuts shortcuts {shortcutSettings, shortcutLog};
    FakeHttpFetch http;
    FakeUrlOpener urls;
    FakeAppearance appearance;
    WatcherServices watchers;
    std::shared_ptr<FakeWindowSystem> windowSystem = std::make_shared<FakeWindowSystem>();
    std::unique_ptr<AppDelegate> delegate;
    bool launched = false;
};

TEST_F(AppDelegateTest, aFirstLaunchShowsTheCharacterAndStartsTheTourOneSecondLater)
{
    launch();
    ASSERT_TRUE(launched);
    ASSERT_NE(delegate->notch(), nullptr);
    EXPECT_TRUE(notch().panel().isOrderedIn());
    EXPECT_EQ(notch().colorway(), Colorway::black);
    EXPECT_TRUE(notch().chosen.isNotch());

    queue.advance(AppDelegate::kTourStartDelay - 0.1);
    EXPECT_FALSE(delegate->tour().isRunning());
    queue.advance(0.2);
    EXPECT_TRUE(delegate->tour().isRunning());
}

TEST_F(AppDelegateTest, anyStoredTourSeenKeepsTheTourAway)
{
    saved[QStringLiteral("tour.seen")] = QStringLiteral("sure");
    launch();
    queue.advance(5);
    EXPECT_FALSE(delegate->tour().isRunning());
}

TEST_F(AppDelegateTest, openAtLoginIsTurnedOnOnceOnlyForAnInstalledProgram)
{
    struct Case {
        std::optional<QString> identifier;
        std::optional<QString> applied;
        bool registers;
        std::optional<QString> appliedAfter;
    };
    const std::vector<Case> cases {
        {std::nullopt, std::nullopt, false, std::nullopt},
        {QStringLiteral("app.brindo.Brindo"), std::nullopt, true, QStringLiteral("yes")},
        {QStringLiteral("app.brindo.Brindo"), QStringLiteral("no"), false, QStringLiteral("no")},
    };
    for (const Case& c : cases) {
        delegate.reset();
        loginItems = FakeLoginItemService();
        saved.clear();
        if (c.applied) {
            saved[QStringLiteral("login.defaultApplied")] = *c.applied;
        }
        appInfo = AppInfo();
        appInfo.identifier = c.identifier;
        launch();
        EXPECT_EQ(loginItems.current == LoginItemService::Status::enabled, c.registers);
        EXPECT_EQ(store().setting(QStringLiteral("login.defaultApplied")), c.appliedAfter);
    }
}

TEST_F(AppDelegateTest, savedLooksAreRestoredAndUnreadableOnesFallBack)
{
    struct Case {
        QString colorway;
        QString spot;
        Colorway expectedColorway;
        GhostPlacement expectedPlacement;
        bool opensUp;
    };
    const std::vector<Case> cases {
        {QStringLiteral("mint"), QStringLiteral("bottomRight"), Colorway::mint,
            GhostPlacement::spot(GhostSpot::bottomRight), true},
        {QStringLiteral("white"), QStringLiteral("free:0.5000,1.5000"), Colorway::black,
            GhostPlacement::spot(GhostSpot::notch), false},
        {QStringLiteral("babyPink"), QStringLiteral("topLeft"), Colorway::babyPink,
            GhostPlacement::spot(GhostSpot::topLeft), false},
    };
    for (const Case& c : cases) {
        delegate.reset();
        saved = {{QStringLiteral("ghost.colorway"), c.colorway}, {QStringLiteral("ghost.spot"), c.spot}};
        launch();
        EXPECT_EQ(notch().colorway(), c.expectedColorway) << c.colorway.toStdString();
        EXPECT_EQ(notch().chosen, c.expectedPlacement) << c.spot.toStdString();
        // The panels beside the character were aimed by the first reported layout.
        EXPECT_EQ(delegate->messagePill().opensUp(), c.opensUp) << c.spot.toStdString();
        EXPECT_EQ(delegate->addPanel().opensUp(), c.opensUp) << c.spot.toStdString();
    }
}

TEST_F(AppDelegateTest, anUnopenableDatabaseEndsOnTheAlertWithoutAnOverlay)
{
    databaseFails = true;
    launch();
    EXPECT_FALSE(launched);
    EXPECT_EQ(delegate->notch(), nullptr);
    EXPECT_EQ(delegate->store(), nullptr);
    ASSERT_EQ(alerts.shown.size(), 1u);
    const Alert& alert = alerts.shown.front();
    EXPECT_EQ(alert.style, Alert::Style::critical);
    EXPECT_EQ(alert.message, QStringLiteral("brindo couldn't open your task list"));
    EXPECT_TRUE(alert.informativeText.endsWith(QStringLiteral("\n\n(the file is not a database)")));
    EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("Brindo")));
    EXPECT_EQ(alert.buttons, QStringList {QStringLiteral("quit")});
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines.front().level, LogLevel::fault);
    EXPECT_EQ(log->lines.front().message, QStringLiteral("Could not open the task database: the file is not a database"));

    // Quitting then has nothing to pause.
    delegate->applicationWillTerminate();
    EXPECT_EQ(log->lines.size(), 1u);
}

TEST_F(AppDelegateTest, aChangeOffersUndoOnlyWhenItChangedSomethingThatCanBeUndone)
{
    launch();
    const PanelActions& actions = notch().model().actions;

    // An empty title: nothing changes, nothing is logged.
    EXPECT_FALSE(actions.add(QStringLiteral("   ")));
    EXPECT_FALSE(toastShows());
    EXPECT_TRUE(log->lines.empty());

    // Adding offers undo and names no task.
    EXPECT_TRUE(actions.add(QStringLiteral("write report")));
    EXPECT_TRUE(toastShows());
    EXPECT_EQ(delegate->undoTarget(), std::nullopt);

    // Ticking a task names it.
    const qint64 id = idOf(QStringLiteral("write report"));
    actions.setDone(id, true);
    EXPECT_EQ(delegate->undoTarget(), id);

    // Moving a task to where it is changes nothing: the target stays.
    actions.add(QStringLiteral("stretch"));
    const qint64 stretch = idOf(QStringLiteral("stretch"));
    actions.setDone(stretch, true);
    actions.setDone(stretch, false);
    ASSERT_EQ(delegate->undoTarget(), stretch);
    actions.move(stretch, 0);
    EXPECT_EQ(delegate->undoTarget(), stretch);

    // A task deleted meanwhile: one log line under the action's label, no toast change.
    delegate->undoToast().hide();
    actions.deleteTask(stretch);
    delegate->undoToast().hide();
    queue.runUntilIdle();
    actions.rename(stretch, QStringLiteral("stretch more"));
    EXPECT_FALSE(toastShows());
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines.front().level, LogLevel::error);
    EXPECT_EQ(log->lines.front().message, QStringLiteral("Could not renamed: the task no longer exists"));
}

TEST_F(AppDelegateTest, theDoneShortcutFinishesTheCurrentTaskAndNothingWithoutOne)
{
    launch();
    delegate->markDoneShortcut();
    EXPECT_FALSE(toastShows());

    store().add(QStringLiteral("stretch 30m"), false);
    const qint64 id = idOf(QStringLiteral("stretch"));
    delegate->markDoneShortcut();
    EXPECT_EQ(store().state().doneCount(), 1);
    EXPECT_TRUE(toastShows());
    EXPECT_EQ(delegate->undoTarget(), id);
}

TEST_F(AppDelegateTest, theAddShortcutOpensTheInputAreaAndThePanel)
{
    launch();
    delegate->addTaskShortcut();
    EXPECT_TRUE(notch().isInputOpen);
    EXPECT_TRUE(delegate->addPanel().isOpen());
}

TEST_F(AppDelegateTest, aLaunchThatMayWaitBuildsTheAddPanelAndShortcutsOnceTheCharacterIsOnScreen)
{
    waitsForFirstFrame = true;
    launch();
    EXPECT_EQ(delegate->hotkeys(), nullptr);
    // Nothing to open yet, and nothing breaks.
    delegate->addTaskShortcut();
    EXPECT_FALSE(notch().isInputOpen);

    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notch().panel()));
    QCoreApplication::processEvents();
    ASSERT_NE(delegate->hotkeys(), nullptr);
    shortcuts.press(HotkeyController::defaultAddTask());
    EXPECT_TRUE(notch().isInputOpen);
    EXPECT_TRUE(delegate->addPanel().isOpen());

    // The fallback that comes later builds nothing twice.
    AddTaskPanel* const built = &delegate->addPanel();
    queue.advance(AppDelegate::kFirstFrameWait);
    EXPECT_EQ(&delegate->addPanel(), built);
}

TEST_F(AppDelegateTest, aCharacterKeptOffTheScreenHoldsTheShortcutsUpOneSecondAtMost)
{
    waitsForFirstFrame = true;
    launch();
    // Qt's events do not run here, so the window never reports its frame.
    queue.advance(AppDelegate::kFirstFrameWait - 0.1);
    EXPECT_EQ(delegate->hotkeys(), nullptr);
    queue.advance(0.1);
    ASSERT_NE(delegate->hotkeys(), nullptr);
    shortcuts.press(HotkeyController::defaultAddTask());
    EXPECT_TRUE(delegate->addPanel().isOpen());
}

// The top-level windows made since `before`, by class name.
std::string windowsMadeSince(const QWidgetList& before)
{
    QStringList made;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!before.contains(widget)) {
            made << QString::fromLatin1(widget->metaObject()->className());
        }
    }
    made.sort();
    return made.join(QStringLiteral(", ")).toStdString();
}

TEST_F(AppDelegateTest, aLaunchThatMayWaitStartsTheDesktopServicesOnlyOnceTheCharacterIsOnScreen)
{
    waitsForFirstFrame = true;
    // The window list, the workspace and the idle times are made when opened.
    watchers.windows.reset();
    watchers.workspace.reset();
    watchers.idle.reset();
    int opened = 0;
    FakeWindowList* windows = nullptr;
    watchers.opener = [&](WatcherServices& services) {
        ++opened;
        auto list = std::make_unique<FakeWindowList>();
        // Another program's window over the character's place at the top centre.
        WindowInfo editor;
        editor.pid = 7;
        editor.ownerName = QStringLiteral("Editor");
        editor.bounds = Rect(900, 1080 - 24, 100, 24);
        list->windows = {editor};
        windows = list.get();
        services.windows = std::move(list);
        services.workspace = std::make_unique<FakeWorkspaceNotifications>();
        services.idle = std::make_unique<FakeIdleTime>();
    };
    const QWidgetList before = QApplication::topLevelWidgets();
    launch();

    // Before the first frame: the character's window alone, and nothing asked of the desktop.
    EXPECT_EQ(windowsMadeSince(before), "brindo::NotchPanel");
    EXPECT_FALSE(delegate->undoToast().isBuilt());
    EXPECT_FALSE(delegate->messagePill().isBuilt());
    EXPECT_FALSE(delegate->tour().bubble().isBuilt());
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(power.watchingSleep);
    EXPECT_FALSE(appearance.following);
    EXPECT_EQ(delegate->hotkeys(), nullptr);

    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notch().panel()));
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 1);
    ASSERT_NE(windows, nullptr);
    EXPECT_GT(windows->reads, 0);
    EXPECT_TRUE(notch().isNotchTaken()) << "the window found by the watchers' first look";
    EXPECT_TRUE(power.watchingSleep);
    EXPECT_TRUE(appearance.following);
    EXPECT_NE(delegate->hotkeys(), nullptr);
    // The hidden panels wait on: they are built when they first show.
    EXPECT_FALSE(delegate->undoToast().isBuilt());
    EXPECT_FALSE(delegate->messagePill().isBuilt());
    EXPECT_FALSE(delegate->tour().bubble().isBuilt());

    // The fallback that comes later starts nothing twice.
    const int reads = windows->reads;
    queue.advance(AppDelegate::kFirstFrameWait);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(windows->reads, reads);
}

TEST_F(AppDelegateTest, aCharacterKeptOffTheScreenHoldsTheDesktopServicesUpOneSecondAtMost)
{
    waitsForFirstFrame = true;
    launch();
    queue.advance(AppDelegate::kFirstFrameWait - 0.1);
    EXPECT_FALSE(power.watchingSleep);
    EXPECT_FALSE(appearance.following);
    EXPECT_EQ(static_cast<FakeWindowList&>(*watchers.windows).reads, 0);
    queue.advance(0.1);
    EXPECT_TRUE(power.watchingSleep);
    EXPECT_TRUE(appearance.following);
    EXPECT_GT(static_cast<FakeWindowList&>(*watchers.windows).reads, 0);
}

TEST_F(AppDelegateTest, theHiddenPanelsAreBuiltWhenTheyFirstShowAndAChangeBeforeTheFirstFrameIsOfferedUndo)
{
    waitsForFirstFrame = true;
    launch();
    ASSERT_FALSE(delegate->undoToast().isBuilt());
    // Through the list, before the character's first frame has come.
    EXPECT_TRUE(notch().model().actions.add(QStringLiteral("stretch 1m")));
    EXPECT_TRUE(toastShows());
    ASSERT_TRUE(delegate->undoToast().isBuilt());
    EXPECT_TRUE(delegate->undoToast().panel().isOrderedIn());

    EXPECT_FALSE(delegate->messagePill().isBuilt());
    queue.advance(61);
    queue.runUntilIdle();
    queue.advance(1);
    ASSERT_TRUE(delegate->messagePill().isShowing());
    ASSERT_TRUE(delegate->messagePill().isBuilt());
    EXPECT_TRUE(delegate->messagePill().panel().isOrderedIn());
}

TEST_F(AppDelegateTest, theNudgesSwitchIsKeptByTheCheckInsAndSavedOnlyOffOrDeleted)
{
    saved[QStringLiteral("checkin.on")] = QStringLiteral("off");
    launch();
    SettingsWindow& settings = *delegate->settingsWindow();
    EXPECT_FALSE(settings.nudgesOn());
    settings.setNudgesOn(true);
    EXPECT_TRUE(settings.nudgesOn());
    EXPECT_EQ(store().setting(QStringLiteral("checkin.on")), std::nullopt);
    settings.setNudgesOn(false);
    EXPECT_FALSE(settings.nudgesOn());
    EXPECT_EQ(store().setting(QStringLiteral("checkin.on")), QStringLiteral("off"));
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(AppDelegateTest, pickingAColourSavesItUnderItsRawName)
{
    launch();
    notch().model().actions.setColorway(Colorway::babyBlue);
    EXPECT_EQ(notch().colorway(), Colorway::babyBlue);
    EXPECT_EQ(store().setting(QStringLiteral("ghost.colorway")), QStringLiteral("babyBlue"));
    EXPECT_EQ(AppDelegate::tourName(Colorway::babyBlue), QStringLiteral("baby blue"));
}

TEST_F(AppDelegateTest, theWarningBeforeAddingNamesAPassedReminder)
{
    launch();
    const PanelActions& actions = notch().model().actions;
    EXPECT_EQ(actions.warningBeforeAdding(QStringLiteral("call mum @9am")),
        QStringLiteral("9am already passed today · enter again to add anyway"));
    EXPECT_EQ(actions.warningBeforeAdding(QStringLiteral("call mum @10am")),
        QStringLiteral("10am already passed today · enter again to add anyway"));
    EXPECT_EQ(actions.warningBeforeAdding(QStringLiteral("call mum @2am")), std::nullopt);
    EXPECT_EQ(actions.warningBeforeAdding(QStringLiteral("call mum")), std::nullopt);
}

TEST_F(AppDelegateTest, aTimeUpNudgeShowsOnceInThePillAndPlusTenExtendsTheTimer)
{
    launch();
    store().add(QStringLiteral("stretch 30m"), false);
    queue.advance(30 * 60 + 1);
    queue.runUntilIdle();
    queue.advance(1);

    ASSERT_TRUE(delegate->messagePill().isShowing());
    ASSERT_TRUE(delegate->messagePill().message());
    EXPECT_EQ(delegate->messagePill().message()->text, QStringLiteral("your 30m is up. still on it?"));
    EXPECT_TRUE(store().pendingNudges().isEmpty()) << "marked shown before the pill came out";

    const qint64 id = idOf(QStringLiteral("stretch"));
    delegate->messagePill().onButton(PillMessage::Button::plusTen);
    EXPECT_EQ(store().state().tasks.front().durationMinutes, 40);
    EXPECT_EQ(delegate->undoTarget(), id);
}

TEST_F(AppDelegateTest, queuedNudgesAreKeptOnceAndReCheckedBeforeTheyShow)
{
    launch();
    store().add(QStringLiteral("stretch 1m"), false);
    store().add(QStringLiteral("call mum @10:01am"), false);
    // Held back while the add panel is open.
    delegate->addTaskShortcut();
    queue.advance(61);
    queue.runUntilIdle();
    ASSERT_EQ(delegate->messageQueue().size(), 2u);

    // Every store change plans again and hands the same nudges over: still one of each.
    store().setSetting(QStringLiteral("anything"), QStringLiteral("x"));
    store().editTitle(idOf(QStringLiteral("call mum")), QStringLiteral("call mum soon @10:01am"));
    queue.runUntilIdle();
    EXPECT_EQ(delegate->messageQueue().size(), 2u);

    // The timed task is finished while it waits: its nudge is dropped, the reminder shows.
    store().setDone(true, idOf(QStringLiteral("stretch")));
    delegate->addPanel().escapePressed();
    queue.advance(1);
    queue.runUntilIdle();
    ASSERT_TRUE(delegate->shownNudge());
    EXPECT_EQ(delegate->shownNudge()->kind, NudgeKind::scheduled);
    EXPECT_TRUE(delegate->messageQueue().empty());
}

TEST_F(AppDelegateTest, aReminderWaitsWhileTheAddPanelIsOpenAndShowsAfter)
{
    launch();
    store().add(QStringLiteral("pay rent @10:01am"), false);
    delegate->addTaskShortcut();
    queue.advance(61);
    queue.runUntilIdle();
    EXPECT_FALSE(delegate->messagePill().isShowing());

    delegate->addPanel().escapePressed();
    queue.advance(1);
    queue.runUntilIdle();
    ASSERT_TRUE(delegate->messagePill().isShowing());
    EXPECT_EQ(delegate->messagePill().message()->text, QStringLiteral("it's 10:01am: pay rent"));
    EXPECT_TRUE(delegate->messagePill().message()->buttons.empty());
}

TEST_F(AppDelegateTest, sleepBanksTheRunningTimerAndWakeResumesIt)
{
    launch();
    store().add(QStringLiteral("focus 30m"), false);
    queue.advance(120);
    power.send(PowerEvents::Event::willSleep);
    EXPECT_EQ(store().state().tasks.front().focusSeconds, 120);
    EXPECT_FALSE(store().state().tasks.front().runningSince);
    queue.advance(600);
    power.send(PowerEvents::Event::didWake);
    EXPECT_TRUE(store().state().tasks.front().runningSince);

    queue.advance(30);
    delegate->applicationWillTerminate();
    EXPECT_EQ(store().state().tasks.front().focusSeconds, 150);
}

TEST_F(AppDelegateTest, theTrayMenuOffersUpdatesOnlyWithAnUpdater)
{
    launch();
    QMenu menu;
    delegate->buildTrayMenu(menu);
    QStringList texts;
    for (QAction* action : menu.actions()) {
        texts << action->text();
    }
    EXPECT_EQ(texts, QStringList {QStringLiteral("Settings…")});
}

TEST_F(AppDelegateTest, aTourHearsTheTasksAddedAndFinishedThroughThePipeline)
{
    launch();
    TourController& tour = delegate->tour();
    const PanelActions& actions = notch().model().actions;
    tour.start();
    tour.card().model().onButton();
    ASSERT_EQ(tour.progress()->current, TourStep::add);

    // A change that adds nothing tells the tour nothing.
    actions.add(QStringLiteral("   "));
    EXPECT_FALSE(tour.isCompleting());
    actions.add(QStringLiteral("stretch 30m"));
    EXPECT_TRUE(tour.isCompleting());
    queue.advance(3);
    ASSERT_EQ(tour.progress()->current, TourStep::peek);

    // Finishing the current task through the done shortcut.
    tour.card().model().onButton();
    ASSERT_EQ(tour.progress()->current, TourStep::finish);
    delegate->markDoneShortcut();
    EXPECT_TRUE(tour.isCompleting());
    queue.advance(3);
    ASSERT_EQ(tour.progress()->current, TourStep::time);

    // The time step wants a reminder: a timer alone only gets a reply.
    actions.add(QStringLiteral("focus 25m"));
    EXPECT_FALSE(tour.isCompleting());
    actions.move(idOf(QStringLiteral("focus")), 0);
    EXPECT_FALSE(tour.isCompleting());
    actions.add(QStringLiteral("call mum @9pm"));
    EXPECT_TRUE(tour.isCompleting());
}

TEST_F(AppDelegateTest, controlCommaOpensTheSettingsWhileOneOfOurWindowsHasFocus)
{
    launch();
    QWidget window;
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_NE(QApplication::activeWindow(), nullptr);

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
    QApplication::sendEvent(&window, &press);
    ASSERT_NE(delegate->settingsWindow(), nullptr);
    ASSERT_NE(delegate->settingsWindow()->view(), nullptr);
    EXPECT_TRUE(delegate->settingsWindow()->view()->isVisible());
}

} // namespace
} // namespace brindo
