#include "app/App/AppDelegate.h"

#include "app/App/Log.h"
#include "app/App/NotchClashWatcher.h"
#include "app/App/Settings/SettingsRow.h"
#include "app/App/Settings/SettingsView.h"
#include "app/App/Settings/SettingsWindow.h"
#include "app/App/UpdateController.h"
#include "app/Input/AddTaskPanel.h"
#include "app/Input/HotkeyController.h"
#include "app/Overlay/Controller/NotchController.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "app/Overlay/Panels/NotchRootView.h"
#include "app/Tour/TourCardModel.h"
#include "app/Tour/TourCardPanel.h"
#include "app/Tour/TourCardView.h"
#include "app/Tour/CardControl.h"
#include "app/Overlay/Panels/MessagePillPanel.h"
#include "app/Overlay/Panels/UndoToastPanel.h"
#include "app/Overlay/Panels/UndoToastView.h"
#include "app/Tour/TourBubble.h"
#include "app/Tour/TourController.h"
#include "core/Model/TaskItem.h"
#include "core/Persistence/DataFolder.h"
#include "core/Persistence/InstanceLock.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/Persistence/StorageError.h"
#include "core/TaskStore.h"
#include "core/StoreFixtures.h"
#include "core/Persistence/DatabaseFixtures.h"
#include "platform/Alerts/FakeAlerts.h"
#include "platform/Alerts/MessageBoxAlerts.h"
#include "platform/Animation/AnimationDriver.h"
#include "platform/Appearance/FakeAppearance.h"
#include "platform/Desktop/WatcherServices.h"
#include "platform/Http/FakeHttpFetch.h"
#include "platform/Idle/FakeIdleTime.h"
#include "platform/Log/Logger.h"
#include "platform/LoginItem/LoginItemService.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Panels/FakeWindowSystem.h"
#include "platform/Panels/Panel.h"
#include "platform/Pointer/FakePointer.h"
#include "platform/Power/PowerEvents.h"
#include "platform/Scheduling/ManualMainQueue.h"
#include "platform/Screens/FakeScreens.h"
#include "platform/Shortcuts/GlobalShortcuts.h"
#include "platform/Shortcuts/ShortcutRecorder.h"
#include "platform/Shortcuts/ShortcutSettings.h"
#include "platform/Text/FakeTextMeasurer.h"
#include "platform/TimeZone/FakeTimeZoneChanges.h"
#include "platform/Urls/FakeUrlOpener.h"
#include "platform/Windows/FakeWindowList.h"
#include "platform/Windows/FakeWorkspaceNotifications.h"
#include "support/FileModesBind.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/Snapshot.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <vector>

namespace brindo {
namespace {

// A common screen's height, and room above an alert for its title bar.
constexpr int kFullHdHeight = 1080;
constexpr int kTitleBarAllowance = 40;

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
        auto windowList = std::make_unique<FakeWindowList>();
        windows = windowList.get();
        watchers.windows = std::move(windowList);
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
    // A day the database holds before the launch, written as given.
    std::optional<DayState> savedDay;
    bool databaseFails = false;
    // What opening the database throws, when it fails so.
    std::optional<StorageError> databaseError;
    // Whether the launch first finds the data folder, as the program does.
    bool findsDataFolder = false;
    // Whether the launch opens the database in the data folder, as the program does.
    bool opensTheDataFile = false;
    bool waitsForFirstFrame = false;
    AppInfo appInfo;

    AppDelegate& launch()
    {
        AppDelegate::Services services {queue, queue, screens, pointer, measurer, power, alerts, loginItems,
            shortcuts, http, urls, appearance, watchers, appInfo, windowSystem,
            [this]() -> std::unique_ptr<TaskRepository> {
                if (opensTheDataFile) {
                    return std::make_unique<SQLiteTaskRepository>(SQLiteTaskRepository::defaultFileURL());
                }
                if (findsDataFolder) {
                    SQLiteTaskRepository::defaultFileURL();
                }
                if (databaseFails) {
                    throw StorageError(StorageError::Kind::notADatabase, QStringLiteral("the file is not a database"));
                }
                if (databaseError) {
                    throw *databaseError;
                }
                auto repository = SQLiteTaskRepository::inMemory();
                for (const auto& [key, value] : saved) {
                    repository->setSetting(key, value);
                }
                if (savedDay) {
                    repository->saveDay(*savedDay);
                }
                return breakable(std::move(repository));
            },
            [this] { return queue.now(); }, waitsForFirstFrame};
        delegate = std::make_unique<AppDelegate>(std::move(services));
        launched = delegate->applicationDidFinishLaunching();
        queue.runUntilIdle();
        return *delegate;
    }

    // The database behind the store, which a test can make fail like a full disk.
    fixtures::FlakyRepository* repository = nullptr;
    std::unique_ptr<TaskRepository> breakable(std::unique_ptr<TaskRepository> inner)
    {
        auto flaky = std::make_unique<fixtures::FlakyRepository>(std::move(inner));
        repository = flaky.get();
        return flaky;
    }
    // Today as the database holds it.
    DayState savedToday() { return repository->inner().loadDay(store().state().day); }

    TaskStore& store() { return *delegate->store(); }

    // A fresh launch with the character at `spot` and the tour seen, on
    // `displays` when there are any.
    AppDelegate& relaunchAt(const char* spot, const std::vector<Screen>& displays = {})
    {
        delegate.reset();
        if (!displays.empty()) {
            screens.setScreens(displays);
        }
        saved = {{QStringLiteral("ghost.spot"), QString::fromUtf8(spot)},
            {QStringLiteral("tour.seen"), QStringLiteral("yes")}};
        return launch();
    }

    // A fresh launch with the character at `spot` and a current task, whose
    // add field closed on "buy milk", which could not be saved: the field
    // keeps it, and every save fails from then on.
    AddTaskPanel& keepATaskUnsavedBesideACurrentOne(const char* spot)
    {
        relaunchAt(spot);
        store().add(QStringLiteral("write report"), false);
        delegate->addTaskShortcut();
        queue.advance(1);
        AddTaskPanel& field = delegate->addPanel();
        QTest::keyClicks(field.field(), QStringLiteral("buy milk"));
        repository->failSaves = true;
        field.returnPressed(false);
        EXPECT_FALSE(field.isOpen());
        EXPECT_EQ(field.unsavedText(), QStringLiteral("buy milk"));
        queue.advance(1);
        return field;
    }

    // A fresh launch (the tour seen) whose add field was given `title`, every
    // save failing from then on: its Return closed the field, which keeps
    // the title. The main queue turns after it unless `thenTurn` is false.
    AddTaskPanel& keepATaskUnsaved(const QString& title, bool thenTurn = true)
    {
        relaunchAt("notch");
        delegate->addTaskShortcut();
        queue.advance(1);
        AddTaskPanel& field = delegate->addPanel();
        // As a paste or an input method gives it: any script.
        field.field()->insert(title);
        repository->failSaves = true;
        field.returnPressed(false);
        EXPECT_FALSE(field.isOpen());
        EXPECT_EQ(field.unsavedText(), title);
        if (thenTurn) {
            queue.advance(1);
        }
        return field;
    }
    // A fresh launch (the tour seen) whose add field could not save any of
    // `titles`, each typed for a field of its own (its Control-T pressed
    // before the last one's save failed): all are kept, the newest first.
    AddTaskPanel& keepTasksUnsaved(const QStringList& titles)
    {
        relaunchAt("notch");
        delegate->addTaskShortcut();
        queue.advance(1);
        AddTaskPanel& field = delegate->addPanel();
        repository->failSaves = true;
        for (qsizetype index = 0; index < titles.size(); ++index) {
            if (index > 0) {
                // Typed at once after the shortcut: a new task.
                shortcuts.hold.holding = true;
                shortcuts.hold.opening = {0, true, false};
                delegate->addTaskShortcut();
            }
            EXPECT_TRUE(field.isOpen());
            EXPECT_TRUE(field.field()->text().isEmpty());
            field.field()->insert(titles[index]);
            field.returnPressed(false);
            EXPECT_FALSE(field.isOpen());
        }
        shortcuts.hold.opening = {};
        queue.advance(1);
        QStringList newestFirst = titles;
        std::reverse(newestFirst.begin(), newestFirst.end());
        EXPECT_EQ(field.unsavedTexts(), newestFirst);
        return field;
    }
    // The index of the button that answers `alert` shown as the program
    // shows it, when the keys are pressed where the keyboard is in it (a
    // close of its window for Key_unknown); -1 when none answers.
    static int answerByKeys(const Alert& alert, const std::vector<Qt::Key>& keys)
    {
        const std::unique_ptr<QMessageBox> box(MessageBoxAlerts::build(alert));
        box->show();
        for (const Qt::Key key : keys) {
            if (key == Qt::Key_unknown) {
                box->close();
            } else {
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box.get(), key);
            }
        }
        return box->clickedButton() ? box->clickedButton()->property("alertIndex").toInt() : -1;
    }
    // How many times the store was asked to add a task that could not be saved.
    int failedAdds() const
    {
        return static_cast<int>(std::count_if(log->lines.begin(), log->lines.end(), [](const FakeLogger::Line& line) {
            return line.message.startsWith(QStringLiteral("Could not save the new task:"));
        }));
    }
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
    // The window is where its frame says on Qt's desktop, read with the
    // screens as they are now.
    void expectWhereItsFrameIs(const Panel& panel, const char* what)
    {
        SCOPED_TRACE(what);
        const QRectF qt = screens.toQt(panel.frame());
        EXPECT_NEAR(panel.geometry().left(), qt.left(), 1);
        EXPECT_NEAR(panel.geometry().top(), qt.top(), 1);
    }

    // Runs the main loop as the program does, with its entry's quit door (a
    // quit request ends the loop), does `ask` in it and ends it right after
    // when nothing asked to quit. The quit requests heard.
    int quitRequestsWhileRunning(const std::function<void()>& ask)
    {
        int requests = 0;
        const Subscription door = power.subscribe(PowerEvents::Event::quitRequested, [&requests] {
            ++requests;
            QCoreApplication::exit(0);
        });
        QTimer::singleShot(0, qApp, [&] {
            ask();
            if (requests == 0) {
                QCoreApplication::exit(0);
            }
        });
        QApplication::exec();
        return requests;
    }

    ManualMainQueue queue;
    AnimationDriver driver {queue, queue};
    FakeScreens screens {{FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25, QStringLiteral("desktop"))}};
    FakePointer pointer {Point {5, 5}};
    FakeTextMeasurer measurer;
    FakePowerEvents power;
    FakeAlerts alerts;
    FakeLoginItemService loginItems;
    QTemporaryDir settingsFolder;
    std::shared_ptr<FakeLogger> log;
    FakeLogger shortcutLog;
    ShortcutSettings shortcutSettings {settingsFolder.filePath(QStringLiteral("shortcuts.conf")), shortcutLog};
    FakeGlobalShortcuts shortcuts {shortcutSettings, shortcutLog};
    FakeHttpFetch http;
    FakeUrlOpener urls;
    FakeAppearance appearance;
    WatcherServices watchers;
    std::shared_ptr<FakeWindowSystem> windowSystem = std::make_shared<FakeWindowSystem>();
    std::unique_ptr<AppDelegate> delegate;
    bool launched = false;
    FakeWindowList* windows = nullptr;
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

// A data folder that cannot be made fails before any database opens: the
// launch ends on the same log line and alert, which still names the folder,
// and the program's entry ends a failed lock the same way.
TEST_F(AppDelegateTest, aDataFolderThatCannotBeMadeEndsOnTheSameAlert)
{
    QTemporaryDir dir;
    const QString dataHome = dir.filePath(QStringLiteral("share"));
    QFile blocker(dataHome);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const test::ScopedEnvironment home("XDG_DATA_HOME", QFile::encodeName(dataHome));
    findsDataFolder = true;

    EXPECT_NO_THROW(launch());
    EXPECT_FALSE(launched);
    EXPECT_EQ(delegate->notch(), nullptr);
    EXPECT_EQ(delegate->store(), nullptr);
    ASSERT_EQ(log->lines.size(), 1u);
    const FakeLogger::Line line = log->lines.front();
    EXPECT_EQ(line.level, LogLevel::fault);
    const QString prefix = QStringLiteral("Could not open the task database: ");
    ASSERT_TRUE(line.message.startsWith(prefix)) << line.message.toStdString();
    const QString description = line.message.mid(prefix.size());
    EXPECT_TRUE(description.contains(dataHome)) << description.toStdString();
    ASSERT_EQ(alerts.shown.size(), 1u);
    const Alert alert = alerts.shown.front();
    EXPECT_EQ(alert.style, Alert::Style::critical);
    EXPECT_EQ(alert.message, QStringLiteral("brindo couldn't open your task list"));
    EXPECT_EQ(alert.informativeText, AppDelegate::storageFailureText(description, dataHome + QStringLiteral("/Brindo"),
                                         StorageError::Kind::notAFolder));
    EXPECT_EQ(alert.buttons, QStringList {QStringLiteral("quit")});

    FakeAlerts entryAlerts;
    AppDelegate::failLaunchOnStorage(entryAlerts, StorageError(StorageError::Kind::notAFolder, description));
    ASSERT_EQ(entryAlerts.shown.size(), 1u);
    EXPECT_EQ(entryAlerts.shown.front(), alert);
    ASSERT_EQ(log->lines.size(), 2u);
    EXPECT_EQ(log->lines.back().level, LogLevel::fault);
    EXPECT_EQ(log->lines.back().message, line.message);
}

// The alert's advice fits what stood in the way, one advice for each kind of
// failure: a damaged file is restored or set aside by the user (brindo never
// deletes it), a folder that cannot be written is named with its
// permissions, a full disk needs space, a program holding the task list is
// to be closed, something at the lock's path is to be removed and a folder
// where the database should be is to be moved away. Only a failure nothing
// more is known of gets the general advice. The failure itself follows, and
// what it says is not said twice: the data folder, named first, is "that
// folder" there, and what lies in it goes by its name.
TEST_F(AppDelegateTest, theStorageAlertAdvisesWhatFitsTheFailure)
{
    QTemporaryDir dir;
    const QString dataHome = dir.filePath(QStringLiteral("share"));
    const QString data = dataHome + QStringLiteral("/Brindo");
    const test::ScopedEnvironment home("XDG_DATA_HOME", QFile::encodeName(dataHome));
    struct Case {
        const char* name;
        StorageError::Kind kind;
        // The failure's description; "%1" stands for the data folder.
        QString description;
        // The folders there before the launch.
        const char* folders;
        QString advice;
        // The description as the alert words it.
        QString shown;
    };
    const QString setAside = QStringLiteral(
        "brindo left the file as it is: put back brindo.sqlite from a backup, or move the brindo.sqlite files out of "
        "that folder to start with an empty list.");
    const QString permissions = QStringLiteral(
        "check the permissions of that folder and of the files in it, and that its disk isn't mounted read-only.");
    const Case cases[] {
        {"a damaged file", StorageError::Kind::notADatabase,
            "could not open %1/brindo.sqlite: the file is not a brindo database or it is damaged (SQLite: file is not "
            "a database)",
            "share/Brindo", setAside,
            "could not open brindo.sqlite: the file is not a brindo database or it is damaged (SQLite: file is not a "
            "database)"},
        {"a stored value that cannot be read", StorageError::Kind::invalidValue,
            "could not load the day 2024-03-10: a value does not fit the database", "share/Brindo", setAside,
            "could not load the day 2024-03-10: a value does not fit the database"},
        {"a file a newer brindo changed", StorageError::Kind::newerSchema,
            "could not open %1/brindo.sqlite: a newer version of brindo has changed it (change \"v9\"), so this "
            "version leaves it untouched",
            "share/Brindo", "open it with the newer brindo that changed it.",
            "could not open brindo.sqlite: a newer version of brindo has changed it (change \"v9\"), so this version "
            "leaves it untouched"},
        {"a data folder that cannot be written", StorageError::Kind::readOnly,
            "could not take the lock in %1: the folder cannot be written", "share/Brindo", permissions,
            "could not take the lock in that folder: the folder cannot be written"},
        {"a database file brindo may not read", StorageError::Kind::readOnly,
            "could not open %1/brindo.sqlite: the file cannot be read (SQLite: unable to open database file)",
            "share/Brindo", permissions,
            "could not open brindo.sqlite: the file cannot be read (SQLite: unable to open database file)"},
        {"a data folder that cannot be made there", StorageError::Kind::readOnly,
            "could not create the folder %1: Permission denied", "share",
            QStringLiteral("check the permissions of %1, and that its disk isn't mounted read-only.").arg(dataHome),
            "could not create that folder: Permission denied"},
        {"a full disk", StorageError::Kind::diskFull, "could not take the lock in %1: the disk is full",
            "share/Brindo", "free some space on that disk, then open brindo again.",
            "could not take the lock in that folder: the disk is full"},
        {"a file where a folder above the data folder should be", StorageError::Kind::notAFolder,
            QStringLiteral("could not create the folder %1: ") + dataHome + QStringLiteral(" is a file"), "",
            "check that folder and the folders above it: move away a file or a broken link that stands where brindo "
            "needs a folder, then open brindo again.",
            QStringLiteral("could not create that folder: %1 is a file").arg(dataHome)},
        {"a link at the lock's path", StorageError::Kind::inTheWay,
            "could not take the lock in %1: %1/brindo.lock is a symbolic link", "share/Brindo",
            "what's named below is in brindo's way there, and brindo left it as it is: remove it and start brindo "
            "again.",
            "could not take the lock in that folder: brindo.lock is a symbolic link"},
        {"a folder where the database should be", StorageError::Kind::folderInTheWay,
            "could not open %1/brindo.sqlite: it is a folder", "share/Brindo",
            "a folder stands where brindo's database file should be: move it away, then open brindo again.",
            "could not open brindo.sqlite: it is a folder"},
        {"a database held by another program", StorageError::Kind::busy,
            "could not open %1/brindo.sqlite: another program is using the task list (SQLite: database is locked)",
            "share/Brindo",
            "close the program that holds the task list (a backup tool or a database editor, say) or let it finish, "
            "then open brindo again.",
            "could not open brindo.sqlite: another program is using the task list (SQLite: database is locked)"},
        {"any other failure of SQLite", StorageError::Kind::database,
            "could not open %1/brindo.sqlite: the database failed (SQLite: out of memory)", "share/Brindo",
            "try quitting other apps and opening brindo again. if it keeps happening, check that your disk isn't "
            "full.",
            "could not open brindo.sqlite: the database failed (SQLite: out of memory)"},
        {"a folder beside it whose name begins the same", StorageError::Kind::fileSystem,
            "could not move %1-old/brindo.sqlite to %1/brindo.sqlite: File exists", "share/Brindo",
            "check that folder and the folders above it: move away a file or a broken link that stands where brindo "
            "needs a folder, then open brindo again.",
            QStringLiteral("could not move %1-old/brindo.sqlite to brindo.sqlite: File exists").arg(data)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(dir.path()).removeRecursively() || !QFileInfo::exists(dir.path()));
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        if (*c.folders != '\0') {
            ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromUtf8(c.folders)));
        }
        delegate.reset();
        alerts.shown.clear();
        log->lines.clear();
        const QString description = c.description.contains(QStringLiteral("%1")) ? c.description.arg(data)
                                                                                   : c.description;
        databaseError = StorageError(c.kind, description);
        launch();
        EXPECT_FALSE(launched);
        ASSERT_EQ(alerts.shown.size(), 1u);
        const Alert& alert = alerts.shown.front();
        EXPECT_EQ(alert.message, QStringLiteral("brindo couldn't open your task list"));
        EXPECT_EQ(alert.informativeText,
            QStringLiteral("your tasks live in %1. %2\n\n(%3)").arg(data, c.advice, c.shown));
        EXPECT_EQ(alert.buttons, QStringList {QStringLiteral("quit")});
        // The log keeps the description as it is.
        ASSERT_EQ(log->lines.size(), 1u);
        EXPECT_EQ(log->lines.front().message, QStringLiteral("Could not open the task database: ") + description);
        // Said once: the advice does not repeat what the failure says, and
        // the data folder is named only where the tasks are said to live.
        for (const QString& phrase :
            {QStringLiteral("another program is using the task list"), QStringLiteral("is a symbolic link"),
                QStringLiteral("disk is full"), QStringLiteral("damaged"), QStringLiteral("cannot be written"),
                QStringLiteral("cannot be read"), QStringLiteral("a newer"), QStringLiteral("not a brindo database"),
                QStringLiteral("is a folder"), data + QLatin1Char('/'), data + QLatin1Char('.'),
                data + QLatin1Char(':')}) {
            EXPECT_LE(alert.informativeText.count(phrase), 1) << phrase.toStdString();
        }
    }
}

// Paths under the home folder are written as the user would type them, in the
// description as where the tasks live; the data folder is still named once.
TEST_F(AppDelegateTest, theStorageAlertWritesPathsUnderTheHomeFolderWithATilde)
{
    QTemporaryDir dir;
    const test::ScopedEnvironment home("HOME", QFile::encodeName(dir.path()));
    const test::ScopedEnvironment dataHome("XDG_DATA_HOME", std::nullopt);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral(".local/share/Brindo")));
    const QString data = dir.filePath(QStringLiteral(".local/share/Brindo"));
    databaseError = StorageError(StorageError::Kind::fileSystem,
        QStringLiteral("could not move %1/.local/share/Pale Lantern/palelantern.sqlite to %2/brindo.sqlite: "
                       "Input/output error")
            .arg(dir.path(), data));
    launch();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().informativeText,
        QStringLiteral("your tasks live in ~/.local/share/Brindo. check that folder and the folders above it: move "
                       "away a file or a broken link that stands where brindo needs a folder, then open brindo "
                       "again.\n\n(could not move ~/.local/share/Pale Lantern/palelantern.sqlite to brindo.sqlite: "
                       "Input/output error)"));
}

// The program's entry ends a data folder or lock it may not use the same
// way, run as the entry runs it, as a user whom file modes bind: a link at the
// lock's path is named, with the advice to remove it; a file or a broken link
// where a folder should be is said to be one, with the advice to move it away;
// a data folder brindo may not enter is one it cannot read, and one it may
// enter but not write is one it cannot write; a lock file it may not read is
// one it cannot read, and one it may read but not write is one it cannot
// write; all with the advice to check the permissions. The data folder is
// named once.
TEST_F(AppDelegateTest, whatTheEntryMeetsAtTheDataFolderAndTheLockIsToldWithTheAdviceThatFitsIt)
{
    QTemporaryDir dir;
    const QString dataHome = dir.filePath(QStringLiteral("share"));
    const QString data = dataHome + QStringLiteral("/Brindo");
    const QString lockPath = QDir(data).filePath(InstanceLock::fileName);
    const QString elsewhere = dir.filePath(QStringLiteral("usb/Brindo"));
    const test::ScopedEnvironment home("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const auto writeFile = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("not a folder") == 12;
    };
    const auto folderWithModes = [&](QFile::Permissions permissions) {
        return [&, permissions] { return QDir().mkpath(data) && QFile::setPermissions(data, permissions); };
    };
    const QString permissions = QStringLiteral(
        "check the permissions of that folder and of the files in it, and that its disk isn't mounted read-only.");
    struct Case {
        const char* name;
        std::function<bool()> arrange;
        QString advice;
        // The description as the log keeps it and as the alert words it.
        QString logged;
        QString shown;
    };
    const Case cases[] {
        {"a link at the lock's path",
            [&] {
                return QDir().mkpath(data) && QFile::link(dir.filePath(QStringLiteral("notes.txt")), lockPath);
            },
            "what's named below is in brindo's way there, and brindo left it as it is: remove it and start brindo "
            "again.",
            QStringLiteral("could not take the lock in %1: %2 is a symbolic link").arg(data, lockPath),
            "could not take the lock in that folder: brindo.lock is a symbolic link"},
        {"a data folder brindo may not enter (mode 000)", folderWithModes({}), permissions,
            QStringLiteral("could not take the lock in %1: the folder cannot be read").arg(data),
            "could not take the lock in that folder: the folder cannot be read"},
        {"a data folder brindo may enter but not write (mode 0500)",
            folderWithModes(QFile::ReadOwner | QFile::ExeOwner), permissions,
            QStringLiteral("could not take the lock in %1: the folder cannot be written").arg(data),
            "could not take the lock in that folder: the folder cannot be written"},
        {"a lock file brindo may not read (mode 0200)",
            [&] {
                return QDir().mkpath(data) && writeFile(lockPath) && QFile::setPermissions(lockPath, QFile::WriteOwner);
            },
            permissions, QStringLiteral("could not take the lock in %1: the file %2 cannot be read").arg(data, lockPath),
            "could not take the lock in that folder: the file brindo.lock cannot be read"},
        {"a lock file brindo may not write (mode 0400)",
            [&] {
                return QDir().mkpath(data) && writeFile(lockPath) && QFile::setPermissions(lockPath, QFile::ReadOwner);
            },
            permissions,
            QStringLiteral("could not take the lock in %1: the file %2 cannot be written").arg(data, lockPath),
            "could not take the lock in that folder: the file brindo.lock cannot be written"},
        {"a file where the data folder should be",
            [&] { return QDir().mkpath(dataHome) && writeFile(data); },
            "a file stands where brindo's data folder should be: move it away, then open brindo again.",
            QStringLiteral("could not create the folder %1: it is a file").arg(data),
            "could not create that folder: it is a file"},
        {"a broken link where the data folder should be",
            [&] { return QDir().mkpath(dataHome) && QFile::link(elsewhere, data); },
            "a broken link stands where brindo's data folder should be: bring back the folder it points to, or "
            "move the link away, then open brindo again.",
            QStringLiteral("could not create the folder %1: it is a broken link to %2").arg(data, elsewhere),
            QStringLiteral("could not create that folder: it is a broken link to %1").arg(elsewhere)},
        {"a file where the folder above it should be",
            [&] { return writeFile(dataHome); },
            "check that folder and the folders above it: move away a file or a broken link that stands where brindo "
            "needs a folder, then open brindo again.",
            QStringLiteral("could not create the folder %1: it is a file").arg(dataHome),
            QStringLiteral("could not create the folder %1: it is a file").arg(dataHome)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (QFileInfo::exists(data)) {
            QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QFile::remove(dataHome);
        ASSERT_TRUE(QDir(dataHome).removeRecursively() || !QFileInfo::exists(dataHome));
        ASSERT_TRUE(c.arrange());
        alerts.shown.clear();
        log->lines.clear();
        {
            const test::FileModesBind modesBind;
            ASSERT_TRUE(modesBind.binds());
            try {
                InstanceLock lock(DataFolder::folder(DataFolder::applicationSupport()));
                EXPECT_FALSE(lock.tryLock()) << "the lock was taken";
            } catch (const StorageError& error) {
                AppDelegate::failLaunchOnStorage(alerts, error);
            }
        }
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown.front().informativeText,
            QStringLiteral("your tasks live in %1. %2\n\n(%3)").arg(data, c.advice, c.shown));
        ASSERT_EQ(log->lines.size(), 1u);
        EXPECT_EQ(log->lines.front().message, QStringLiteral("Could not open the task database: ") + c.logged);
    }
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What the program meets on the disk, opened as it opens it: each failure is
// told with the advice that fits it, the data folder named once, and the
// alert, its button and all, fits a screen 1080 px high, however much SQLite
// found wrong with the file.
TEST_F(AppDelegateTest, failuresMetOnTheDiskAreToldWithTheAdviceThatFitsThem)
{
    QTemporaryDir dir;
    const QString dataHome = dir.filePath(QStringLiteral("share"));
    const QString data = dataHome + QStringLiteral("/Brindo");
    const QString database = data + QStringLiteral("/brindo.sqlite");
    const test::ScopedEnvironment home("XDG_DATA_HOME", QFile::encodeName(dataHome));
    opensTheDataFile = true;

    // A file damaged throughout, and what SQLite's check says of it.
    fixtures::DatabaseFile damaged;
    damaged.open()->saveDay(fixtures::bigDay(QStringLiteral("2026-12-14"), 1600));
    fixtures::damageThroughout(damaged);
    const QStringList check = fixtures::quickCheck(damaged);
    ASSERT_GE(check.size(), 100);

    const auto writeFile = [](const QString& path, const QByteArray& contents) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    };
    const QString permissions = QStringLiteral(
        "check the permissions of that folder and of the files in it, and that its disk isn't mounted read-only.");
    struct Case {
        const char* name;
        std::function<bool()> arrange;
        QString advice;
        QString shown;
    };
    const Case cases[] {
        {"a folder where the database should be",
            [&] { return QDir().mkpath(database + QStringLiteral("/old notes")); },
            "a folder stands where brindo's database file should be: move it away, then open brindo again.",
            "could not open brindo.sqlite: it is a folder"},
        {"a database brindo may not read (mode 000)",
            [&] {
                return QDir().mkpath(data) && writeFile(database, damaged.bytes())
                    && QFile::setPermissions(database, {});
            },
            permissions,
            "could not open brindo.sqlite: the file cannot be read (SQLite: unable to open database file)"},
        {"a file where the data folder should be",
            [&] { return QDir().mkpath(dataHome) && writeFile(data, "not a folder"); },
            "a file stands where brindo's data folder should be: move it away, then open brindo again.",
            "could not create that folder: it is a file"},
        {"a broken link where the data folder should be",
            [&] { return QDir().mkpath(dataHome) && QFile::link(dir.filePath(QStringLiteral("usb/Brindo")), data); },
            "a broken link stands where brindo's data folder should be: bring back the folder it points to, or move "
            "the link away, then open brindo again.",
            QStringLiteral("could not create that folder: it is a broken link to %1")
                .arg(dir.filePath(QStringLiteral("usb/Brindo")))},
        {"a database damaged throughout",
            [&] { return QDir().mkpath(data) && writeFile(database, damaged.bytes()); },
            "brindo left the file as it is: put back brindo.sqlite from a backup, or move the brindo.sqlite files out "
            "of that folder to start with an empty list.",
            QStringLiteral("could not open brindo.sqlite: the file is not a brindo database or it is damaged (SQLite: "
                           "%1\nand %2 more lines)")
                .arg(check.mid(0, 4).join(QLatin1Char('\n')))
                .arg(check.size() - 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(dataHome).removeRecursively() || !QFileInfo::exists(dataHome));
        ASSERT_TRUE(c.arrange());
        delegate.reset();
        alerts.shown.clear();
        {
            const test::FileModesBind modesBind;
            ASSERT_TRUE(modesBind.binds());
            launch();
        }
        QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_FALSE(launched);
        ASSERT_EQ(alerts.shown.size(), 1u);
        const Alert alert = alerts.shown.front();
        EXPECT_EQ(alert.informativeText,
            QStringLiteral("your tasks live in %1. %2\n\n(%3)").arg(data, c.advice, c.shown));

        const std::unique_ptr<QMessageBox> box(MessageBoxAlerts::build(alert));
        box->show();
        const QPushButton* quit = box->findChild<QPushButton*>();
        ASSERT_NE(quit, nullptr);
        EXPECT_EQ(quit->text(), QStringLiteral("quit"));
        EXPECT_LE(box->height() + kTitleBarAllowance, kFullHdHeight) << box->height();
        EXPECT_TRUE(box->rect().contains(QRect(quit->mapTo(box.get(), QPoint()), quit->size())));
    }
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
    EXPECT_EQ(log->lines.front().message, QStringLiteral("Could not rename the task: the task no longer exists"));
}

// A Return that adds nothing (the save failed, or the reminder's time has
// already passed) closes the field all the same: nothing shows as added and
// nothing saved changes, and the character says why at once, in the undo
// toast's place. The next Control-T shows the text in the field with the
// reason in its warning line; one Return then adds it.
TEST_F(AppDelegateTest, aReturnThatAddsNothingClosesTheFieldSaysWhyAndTheNextControlTShowsIt)
{
    struct Case {
        const char* name;
        QString typed;
        bool diskFull;
        QString told;
        QString warning;
        QString added;
        QStringList logged;
        QString snapshot;
    };
    const Case cases[] = {
        {"not saved", QStringLiteral("buy milk 30m"), true,
            QStringLiteral("i couldn't save \u201C\u2068buy milk 30m\u2069\u201D: the disk is full"),
            QStringLiteral("i couldn't save this task: the disk is full"), QStringLiteral("buy milk"),
            {QStringLiteral("Could not save the new task: could not save the day: the disk is full")},
            QStringLiteral("add_panel_unsaved_in_place")},
        {"a time already passed", QStringLiteral("call mum @9am"), false,
            QStringLiteral("i didn't add \u201C\u2068call mum @9am\u2069\u201D: 9am already passed today"),
            QStringLiteral("9am already passed today \u00B7 enter again to add anyway"), QStringLiteral("call mum"), {},
            {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relaunchAt("notch");
        store().add(QStringLiteral("write report"), false);
        const DayState before = store().state();
        log->lines.clear();
        delegate->addTaskShortcut();
        queue.advance(1);
        AddTaskPanel& panel = delegate->addPanel();
        QTest::keyClicks(panel.field(), c.typed);
        repository->failSaves = c.diskFull;

        panel.returnPressed(true);
        EXPECT_FALSE(panel.isOpen());
        EXPECT_FALSE(notch().isInputOpen);
        EXPECT_EQ(panel.unsavedText(), c.typed);
        ASSERT_TRUE(toastShows());
        EXPECT_EQ(delegate->undoToast().failure(), c.told);
        EXPECT_EQ(store().state(), before);
        EXPECT_EQ(notch().model().state.peek(), before);
        EXPECT_EQ(savedToday(), before);
        QStringList logged;
        for (const FakeLogger::Line& line : log->lines) {
            logged << line.message;
        }
        EXPECT_EQ(logged, c.logged);
        queue.advance(1);

        delegate->addTaskShortcut();
        queue.advance(1);
        ASSERT_TRUE(panel.isOpen());
        EXPECT_EQ(panel.field()->text(), c.typed);
        EXPECT_EQ(panel.warningText(), c.warning);
        EXPECT_TRUE(panel.warningLabel()->isVisibleTo(&panel));
        if (!c.snapshot.isEmpty()) {
            // As wide as the character's input area, the line has room for the reason.
            EXPECT_EQ(panel.warningLabel()->text(), panel.warningText());
            test::saveSnapshot(test::render(panel, 2), c.snapshot);
        }

        // With room again, or warned already, one Return adds it, current with Shift.
        repository->failSaves = false;
        panel.returnPressed(true);
        EXPECT_FALSE(panel.isOpen());
        ASSERT_TRUE(store().state().currentTask());
        EXPECT_EQ(store().state().currentTask()->title, c.added);
        EXPECT_EQ(savedToday(), store().state());
        EXPECT_EQ(panel.unsavedText(), std::nullopt);
        EXPECT_TRUE(toastShows());
        EXPECT_EQ(delegate->undoToast().failure(), std::nullopt);
    }
}

// The save failed, and the user types on elsewhere: the character says which
// task was not saved and why, in the undo toast's place, without taking the
// keyboard. The title is quoted on one line, cut to a toast's width, and kept
// apart from the sentence whatever its script. The next Control-T shows the
// text with the reason; its Return then saves it, once.
TEST_F(AppDelegateTest, aTaskNotSavedIsToldByTheCharacterAndComesBackWithWhy)
{
    struct Case {
        const char* name;
        QString title;
        QString quoted;
        QString snapshot;
    };
    const QString ellipsis(QChar(0x2026));
    const Case cases[] = {
        {"short", QStringLiteral("buy milk"), QStringLiteral("buy milk"), {}},
        {"long, cut after whole words", QStringLiteral("call the plumber about the leak under the sink before friday"),
            QStringLiteral("call the plumber about") + ellipsis, QStringLiteral("undo_toast_unsaved_task")},
        {"one long word, cut after whole characters", QString(60, QChar(0x8CB7)), QString(24, QChar(0x8CB7)) + ellipsis,
            {}},
        {"right to left", QStringLiteral("\u0627\u062A\u0635\u0644 \u0628\u0623\u0645\u064A 30m"),
            QStringLiteral("\u0627\u062A\u0635\u0644 \u0628\u0623\u0645\u064A 30m"),
            QStringLiteral("undo_toast_unsaved_task_rtl")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windowSystem->focused.clear();
        AddTaskPanel& field = keepATaskUnsaved(c.title);
        UndoToastPanel& toast = delegate->undoToast();
        EXPECT_FALSE(notch().isInputOpen);
        ASSERT_TRUE(toastShows());
        EXPECT_EQ(toast.failure(),
            QStringLiteral("i couldn't save \u201C\u2068%1\u2069\u201D: the disk is full").arg(c.quoted));
        // Beside the character, and the keyboard stays where it went.
        EXPECT_EQ(toast.panel().frame().maxY(), notch().compactFrame().minY() - UndoToastPanel::kGap);
        EXPECT_FALSE(toast.panel().canBecomeKey());
        EXPECT_EQ(std::count(windowSystem->focused.begin(), windowSystem->focused.end(), &toast.panel()), 0);
        EXPECT_TRUE(store().state().tasks.isEmpty());
        if (!c.snapshot.isEmpty()) {
            test::saveSnapshot(test::render(toast.panel(), 2), c.snapshot);
        }

        // The next Control-T: the text and why it was not saved.
        delegate->addTaskShortcut();
        queue.advance(1);
        ASSERT_TRUE(field.isOpen());
        EXPECT_EQ(field.field()->text(), c.title);
        EXPECT_EQ(field.warningText(), QStringLiteral("i couldn't save this task: the disk is full"));
        EXPECT_TRUE(field.warningLabel()->isVisibleTo(&field));

        repository->failSaves = false;
        field.returnPressed(false);
        EXPECT_FALSE(field.isOpen());
        ASSERT_EQ(savedToday().tasks.size(), 1);
        EXPECT_EQ(field.unsavedText(), std::nullopt);
        EXPECT_EQ(toast.failure(), std::nullopt);
    }
}

// A second add typed while the first one's save waited, its shortcut pressed
// before that save failed, is saved a moment after the failure was told: the
// word stays for its time, in place of the second add's offer to undo, and
// the first text waits for the next Control-T, whose save offers undo again.
TEST_F(AppDelegateTest, aSecondAddSavedJustAfterTheFirstFailedLeavesTheWordThatTheFirstWasNotSaved)
{
    AddTaskPanel& field = keepATaskUnsaved(QStringLiteral("first one"), false);
    UndoToastPanel& toast = delegate->undoToast();
    const std::optional<QString> told = toast.failure();
    ASSERT_TRUE(told);

    // No turn of the queue between: the shortcut came before the failure,
    // and its keys were typed before anyone could see the text kept.
    shortcuts.hold.holding = true;
    shortcuts.hold.opening = {0, true, false};
    delegate->addTaskShortcut();
    ASSERT_TRUE(field.isOpen());
    EXPECT_TRUE(field.field()->text().isEmpty());
    field.field()->insert(QStringLiteral("second one"));
    repository->failSaves = false;
    field.returnPressed(false);
    ASSERT_EQ(savedToday().tasks.size(), 1);
    EXPECT_EQ(savedToday().tasks.front().title, "second one");
    EXPECT_EQ(toast.failure(), told);
    EXPECT_TRUE(toastShows());
    EXPECT_EQ(field.unsavedText(), "first one");

    queue.advance(1);
    delegate->addTaskShortcut();
    queue.advance(1);
    ASSERT_TRUE(field.isOpen());
    EXPECT_EQ(field.field()->text(), "first one");
    field.returnPressed(false);
    EXPECT_EQ(savedToday().tasks.size(), 2);
    EXPECT_EQ(toast.failure(), std::nullopt);
    EXPECT_TRUE(toastShows());
}

// A failure told just before the next save starts, with no turn of the main
// loop between (that add's keys waited for the first one's Return): the save
// may wait seconds on another program, and the toolkit paints nothing while
// it does, so the word is on the screen first. The toast shows whole, drawn
// through the window system, and the character it is told beside with it;
// with a compositor and without.
TEST_F(AppDelegateTest, aFailureToldIsOnTheScreenBeforeTheNextSaveStarts)
{
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "composited" : "cut to shape");
        windowSystem->compositing = compositing;
        AddTaskPanel& field = keepATaskUnsaved(QStringLiteral("first one"), false);
        UndoToastPanel& toast = delegate->undoToast();
        ASSERT_TRUE(toast.failure());

        shortcuts.hold.holding = true;
        shortcuts.hold.opening = {0, true, false};
        delegate->addTaskShortcut();
        shortcuts.hold.opening = {};
        field.field()->insert(QStringLiteral("second one"));
        windowSystem->presented.clear();
        int saves = 0;
        repository->onSave = [&] {
            ++saves;
            const auto drawnOf = [&](const Panel& panel) -> const FakeWindowSystem::Presented* {
                for (const FakeWindowSystem::Presented& p : windowSystem->presented) {
                    if (p.window == &panel) {
                        return &p;
                    }
                }
                return nullptr;
            };
            EXPECT_TRUE(toast.panel().isVisible());
            EXPECT_EQ(toast.panel().alpha(), 1) << "its fade cut short";
            const FakeWindowSystem::Presented* word = drawnOf(toast.panel());
            ASSERT_NE(word, nullptr) << "the toast is drawn before the save";
            EXPECT_EQ(word->geometry, toast.panel().geometry());
            ASSERT_EQ(word->picture.size(), toast.panel().size());
            // The words: white on the black capsule.
            const QImage picture = word->picture.convertToFormat(QImage::Format_ARGB32);
            int ink = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    ink += qAlpha(picture.pixel(x, y)) == 255 && qGray(picture.pixel(x, y)) > 128 ? 1 : 0;
                }
            }
            EXPECT_EQ(picture.pixelColor(picture.height() / 2, 2), notch().palette().fill) << "the capsule";
            EXPECT_GE(ink, 100) << "its words";
            EXPECT_EQ(word->shape.isEmpty(), compositing) << "cut to the capsule without a compositor";
            EXPECT_NE(drawnOf(notch().panel()), nullptr) << "the character is drawn with it";
        };
        const int failedBefore = failedAdds();
        field.returnPressed(false);
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(failedAdds(), failedBefore + 1);
    }
}

// A failure was told, and the next add's title came whole, Return and all,
// before its field could show (typed while the last save waited): the field
// takes it unseen, and its save may wait seconds on another program while
// nothing moves or is painted. What the character shows then stands for all
// that time: its layout at rest with the field closed (not halfway through
// opening the field's area, nor an empty box the size of a field that never
// shows), whole, and with its words; drawn before the save starts. With motion and without, with a
// compositor and without; its Return handled in the shortcut's turn of the
// main loop, or with the field's area halfway open.
TEST_F(AppDelegateTest, anAddTakenUnseenIsSavedWithTheCharacterWholeAndSayingItsWords)
{
    struct Case {
        const char* name;
        bool motion;
        // Main-loop time between the shortcut and the Return.
        double between;
    };
    const Case cases[] = {
        {"reduced motion", false, 0},
        {"in the shortcut's turn", true, 0},
        {"the area halfway open", true, NotchController::kLayoutGlideDuration / 2},
    };
    for (const Case& c : cases) {
        for (const bool compositing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (compositing ? ", composited" : ", cut to shape"));
            ReduceMotion::setOverride(!c.motion);
            windowSystem->compositing = compositing;
            AddTaskPanel& field = keepATaskUnsaved(QStringLiteral("first one"), false);
            ASSERT_TRUE(delegate->undoToast().failure());

            shortcuts.hold.holding = true;
            shortcuts.hold.opening.typedAhead = true;
            shortcuts.hold.opening.closed = true;
            delegate->addTaskShortcut();
            shortcuts.hold.opening = {};
            queue.advance(c.between);
            field.field()->insert(QStringLiteral("second one"));
            windowSystem->presented.clear();
            windowSystem->flushes = 0;
            int saves = 0;
            repository->onSave = [&] {
                ++saves;
                EXPECT_FALSE(field.showsAnything()) << "the field takes its title unseen";
                EXPECT_TRUE(field.isConcealed()) << "and is off the screen";
                EXPECT_GT(windowSystem->flushes, 0) << "as the window system has it";
                const Rect window = notch().compactFrame();
                EXPECT_EQ(notch().panel().frame(), window) << "the layout at rest, closed";
                EXPECT_FALSE(notch().inputFrame()) << "no area for the field";
                const FakeWindowSystem::Presented* drawn = nullptr;
                for (const FakeWindowSystem::Presented& p : windowSystem->presented) {
                    if (p.window == &notch().panel()) {
                        drawn = &p;
                    }
                }
                ASSERT_NE(drawn, nullptr) << "the character is drawn before the save";
                EXPECT_EQ(drawn->geometry, notch().panel().geometry());
                const QImage picture = drawn->picture.convertToFormat(QImage::Format_ARGB32);
                ASSERT_EQ(picture.size(), notch().panel().size());
                // In the picture's own pixels (y down from the window's top).
                const auto inPicture = [&window](const Rect& r) {
                    return QRectF(r.minX() - window.minX(), window.maxY() - r.maxY(), r.w(), r.h()).toRect();
                };
                const QColor fill = notch().palette().fill;
                const auto filled = [&](QPoint at) {
                    const QColor pixel = picture.pixelColor(at);
                    return pixel.alpha() == 255 && qAbs(pixel.red() - fill.red()) <= 8
                        && qAbs(pixel.green() - fill.green()) <= 8 && qAbs(pixel.blue() - fill.blue()) <= 8;
                };
                const QRect row = inPicture(notch().compactFrame());
                EXPECT_TRUE(filled(QPoint(row.left() + 3, row.center().y()))) << "the row, whole";
                // The words: pixels of the text wing (all but the face's
                // wing at the row's end) unlike the fill.
                const QRect words(row.left(), row.top(), row.width() - 40, row.height());
                int ink = 0;
                for (int y = words.top(); y <= words.bottom(); ++y) {
                    for (int x = words.left(); x <= words.right(); ++x) {
                        ink += qAlpha(picture.pixel(x, y)) == 255 && qAbs(qGray(picture.pixel(x, y)) - qGray(fill.rgb())) > 48;
                    }
                }
                EXPECT_GE(ink, 20) << "its words";
            };
            field.returnPressed(false);
            EXPECT_EQ(saves, 1);
            repository->onSave = [] {};
        }
    }
}

// A quit with a task kept unsaved. Asked for in brindo (the tray menu,
// Control-Q), the quit tries the task once more and, when it still cannot be
// saved, asks: kept open, brindo keeps the task for the next Control-T;
// quitting anyway, the log names the lost task, and the main loop's end
// does not try it again. Where nobody can be asked (SIGTERM, a logout) the
// end of the run tries it once, and the log names it when that fails.
TEST_F(AppDelegateTest, aQuitTriesATaskKeptUnsavedOnceAndNeverLosesItWithoutAWord)
{
    struct Case {
        const char* name;
        bool askedInBrindo;
        bool roomAgain;
        // The alert's answer, when it asks.
        int answer;
        bool asks;
        bool quits;
        bool stored;
        bool logsTheLoss;
    };
    const Case cases[] = {
        {"quit, saved now", true, true, 1, false, true, true, false},
        {"quit, still not saved, kept open", true, false, 1, true, false, false, false},
        {"quit, still not saved, alert closed", true, false, -1, true, false, false, false},
        {"quit, still not saved, quit anyway", true, false, AppDelegate::kQuitAnyway, true, true, false, true},
        {"SIGTERM, saved now", false, true, 1, false, true, true, false},
        {"SIGTERM, still not saved", false, false, 1, false, true, false, true},
    };
    const QString lost = QStringLiteral(
        "Could not save the new task \"call the plumber 30m\" before quitting, and it is lost: the disk is full");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts = FakeAlerts();
        alerts.answers = {c.answer};
        AddTaskPanel& field = keepATaskUnsaved(QStringLiteral("call the plumber 30m"));
        repository->failSaves = !c.roomAgain;
        log->lines.clear();

        // The program's quit door ends the main loop, whose end tells the delegate.
        int quits = 0;
        const Subscription door = power.subscribe(PowerEvents::Event::quitRequested, [&] {
            ++quits;
            delegate->applicationWillTerminate();
        });
        if (c.askedInBrindo) {
            delegate->quit();
        } else {
            power.send(PowerEvents::Event::quitRequested);
        }
        EXPECT_EQ(quits, c.quits ? 1 : 0);
        EXPECT_EQ(savedToday().tasks.size(), c.stored ? 1 : 0);
        // One more try, never two.
        EXPECT_EQ(failedAdds(), c.roomAgain ? 0 : 1);
        ASSERT_EQ(alerts.shown.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            const Alert& alert = alerts.shown.front();
            EXPECT_EQ(alert.style, Alert::Style::warning);
            EXPECT_EQ(alert.message, QStringLiteral("brindo couldn't save a task you typed"));
            EXPECT_EQ(alert.informativeText,
                QStringLiteral("\u200E\u201C\u2068call the plumber 30m\u2069\u201D isn't in your list: the disk is "
                               "full. quit now and the task is lost; keep brindo open and it waits in the add field "
                               "for another try."));
            EXPECT_EQ(alert.buttons, (QStringList {QStringLiteral("quit anyway"), QStringLiteral("keep brindo open")}));
            EXPECT_EQ(alerts.modalCount, 1);
            // As the program shows it: a key pressed by habit keeps brindo open.
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
                EXPECT_EQ(answerByKeys(alert, {key}), AppDelegate::kKeepBrindoOpen) << QTest::toString(key);
            }
        }
        const bool logged = std::find(log->lines.begin(), log->lines.end(), FakeLogger::Line {LogLevel::error, lost})
            != log->lines.end();
        EXPECT_EQ(logged, c.logsTheLoss);
        EXPECT_EQ(field.unsavedText().has_value(), !c.quits);
        if (!c.quits) {
            delegate->addTaskShortcut();
            queue.advance(1);
            EXPECT_EQ(field.field()->text(), QStringLiteral("call the plumber 30m"));
        }
    }
}

// A kept task tried again at a quit fails for another reason than the first
// time (the disk was full, now another program holds the list): kept open,
// brindo shows it at the next Control-T with the reason of that last try.
TEST_F(AppDelegateTest, aKeptTaskTriedAgainAtAQuitComesBackWithWhyThatTryFailed)
{
    alerts.answers = {AppDelegate::kKeepBrindoOpen};
    AddTaskPanel& field = keepATaskUnsaved(QStringLiteral("call the plumber"));
    ASSERT_TRUE(field.unsavedReason().has_value());
    EXPECT_TRUE(field.unsavedReason()->contains(QStringLiteral("the disk is full")));
    repository->onSave = [] {
        throw StorageError(StorageError::Kind::busy, QStringLiteral("could not save the day: it is busy"));
    };

    delegate->quit();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(alerts.shown.front().informativeText.contains(StorageError(StorageError::Kind::busy, {}).reason()));
    repository->onSave = [] {};
    delegate->addTaskShortcut();
    queue.advance(1);
    EXPECT_EQ(field.field()->text(), QStringLiteral("call the plumber"));
    EXPECT_TRUE(field.warningText().contains(StorageError(StorageError::Kind::busy, {}).reason()))
        << field.warningText().toStdString();
    EXPECT_FALSE(field.warningText().contains(QStringLiteral("the disk is full")));
}

// A quit that would lose several kept tasks names every one of them, the
// newest first, one a line and cut to fit, the first few and how many more;
// the alert fits a small screen whatever the titles, and only a deliberate
// choice quits: Return, Enter, Space, Escape and closing it keep brindo open
// with every task kept. Quitting anyway, the log names each.
TEST_F(AppDelegateTest, aQuitThatWouldLoseSeveralTasksNamesEachAndOnlyADeliberateChoiceQuits)
{
    // Each line that opens with a title is marked as left to right.
    const auto quoted = [](const QString& title) {
        return QStringLiteral("\u200E\u201C\u2068%1\u2069\u201D").arg(title);
    };
    const QString ellipsis(QChar(0x2026));
    const QString longTitle = QStringLiteral(
        "call the plumber about the leak under the sink before friday and ask about the boiler");
    const QString rightToLeft = QStringLiteral("\u0627\u062A\u0635\u0644 \u0628\u0623\u0645\u064A 30m");
    const QString oneLongWord(200, QChar(0x8CB7));
    const QString keep = QStringLiteral("keep brindo open and they wait in the add field for another try.");
    struct Case {
        const char* name;
        QStringList typed;
        QString message;
        QString informativeText;
    };
    const Case cases[] = {
        {"one", {QStringLiteral("call the plumber 30m")}, QStringLiteral("brindo couldn't save a task you typed"),
            quoted(QStringLiteral("call the plumber 30m"))
                + QStringLiteral(" isn't in your list: the disk is full. quit now and the task is lost; keep brindo "
                                 "open and it waits in the add field for another try.")},
        {"one, right to left", {rightToLeft}, QStringLiteral("brindo couldn't save a task you typed"),
            quoted(rightToLeft)
                + QStringLiteral(" isn't in your list: the disk is full. quit now and the task is lost; keep brindo "
                                 "open and it waits in the add field for another try.")},
        {"two", {QStringLiteral("first kept"), QStringLiteral("second kept")},
            QStringLiteral("brindo couldn't save 2 tasks you typed"),
            QStringLiteral("they aren't in your list: the disk is full.\n\n%1\n%2\n\nquit now and both are lost; ")
                    .arg(quoted(QStringLiteral("second kept")), quoted(QStringLiteral("first kept")))
                + keep},
        {"four, long and right to left",
            {QStringLiteral("water the plants"), oneLongWord, rightToLeft, longTitle},
            QStringLiteral("brindo couldn't save 4 tasks you typed"),
            QStringLiteral("they aren't in your list: the disk is full.\n\n%1\n%2\n%3\n%4\n\nquit now and all 4 are "
                           "lost; ")
                    .arg(quoted(QStringLiteral("call the plumber about the leak under the sink") + ellipsis),
                        quoted(rightToLeft), quoted(QString(50, QChar(0x8CB7)) + ellipsis),
                        quoted(QStringLiteral("water the plants")))
                + keep},
        {"many", {"one", "two", "three", "four", "five", "six", oneLongWord, rightToLeft, longTitle},
            QStringLiteral("brindo couldn't save 9 tasks you typed"),
            QStringLiteral("they aren't in your list: the disk is full.\n\n%1\n%2\n%3\nand 6 more\n\nquit now and all "
                           "9 are lost; ")
                    .arg(quoted(QStringLiteral("call the plumber about the leak under the sink") + ellipsis),
                        quoted(rightToLeft), quoted(QString(50, QChar(0x8CB7)) + ellipsis))
                + keep},
    };
    // The smallest screen brindo is made for.
    const QSize smallScreen(800, 600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts = FakeAlerts();
        alerts.answers = {AppDelegate::kKeepBrindoOpen, AppDelegate::kQuitAnyway};
        AddTaskPanel& field = keepTasksUnsaved(c.typed);
        const QStringList kept = field.unsavedTexts();
        int quits = 0;
        const Subscription door = power.subscribe(PowerEvents::Event::quitRequested, [&quits] { ++quits; });

        delegate->quit();
        ASSERT_EQ(alerts.shown.size(), 1u);
        const Alert alert = alerts.shown.front();
        EXPECT_EQ(alert.style, Alert::Style::warning);
        EXPECT_EQ(alert.message, c.message);
        EXPECT_EQ(alert.informativeText, c.informativeText);
        EXPECT_EQ(alert.buttons, (QStringList {QStringLiteral("quit anyway"), QStringLiteral("keep brindo open")}));
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(field.unsavedTexts(), kept);

        // As the program shows it: on a small screen, and what each key answers.
        {
            const std::unique_ptr<QMessageBox> box(MessageBoxAlerts::build(alert));
            box->show();
            EXPECT_LE(box->width(), smallScreen.width()) << box->width();
            EXPECT_LE(box->height() + kTitleBarAllowance, smallScreen.height()) << box->height();
        }
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape, Qt::Key_unknown}) {
            EXPECT_EQ(answerByKeys(alert, {key}), AppDelegate::kKeepBrindoOpen) << QTest::toString(key);
        }
        EXPECT_EQ(answerByKeys(alert, {Qt::Key_Tab, Qt::Key_Return}), AppDelegate::kQuitAnyway);

        // Asked again, quitting anyway.
        log->lines.clear();
        delegate->quit();
        EXPECT_EQ(quits, 1);
        EXPECT_TRUE(field.unsavedTexts().isEmpty());
        QStringList lost;
        for (const FakeLogger::Line& line : log->lines) {
            static const QRegularExpression named(
                QStringLiteral("^Could not save the new task \"(.*)\" before quitting, and it is lost: the disk is "
                               "full$"),
                QRegularExpression::DotMatchesEverythingOption);
            if (const QRegularExpressionMatch match = named.match(line.message); match.hasMatch()) {
                EXPECT_EQ(line.level, LogLevel::error);
                lost.append(match.captured(1));
            }
        }
        EXPECT_EQ(lost, kept);
    }
}

TEST_F(AppDelegateTest, aTaskTheListCannotSaveKeepsItsTextAndTheWarningLineSaysWhy)
{
    launch();
    const PanelActions& actions = notch().model().actions;
    repository->failSaves = true;
    EXPECT_FALSE(actions.add(QStringLiteral("buy milk")));
    EXPECT_EQ(notch().model().addWarning.peek(), QStringLiteral("i couldn't save this task: the disk is full"));
    EXPECT_TRUE(store().state().tasks.isEmpty());
    EXPECT_TRUE(savedToday().tasks.isEmpty());
    EXPECT_FALSE(toastShows());
}

TEST_F(AppDelegateTest, aChangeThatCannotBeSavedSaysSoWhereItsUndoWouldComeAndChangesNothing)
{
    launch();
    const PanelActions& actions = notch().model().actions;
    for (const char* title : {"write report 30m", "stretch", "call mum"}) {
        store().add(QString::fromUtf8(title), false);
    }
    const qint64 report = idOf(QStringLiteral("write report"));
    const qint64 stretch = idOf(QStringLiteral("stretch"));
    const qint64 mum = idOf(QStringLiteral("call mum"));
    // An earlier change, still on offer.
    actions.rename(report, QStringLiteral("write the report 30m"));
    ASSERT_TRUE(toastShows());
    ASSERT_EQ(delegate->undoTarget(), report);
    const DayState before = store().state();

    struct Case {
        const char* name;
        std::function<void()> act;
        QString says;
        // The log line's sentence, before the error's own words.
        QString logs;
    };
    const std::vector<Case> cases {
        {"done shortcut", [&] { delegate->markDoneShortcut(); }, QStringLiteral("i couldn't mark it done"),
            QStringLiteral("Could not mark the task done")},
        {"tick", [&] { actions.setDone(stretch, true); }, QStringLiteral("i couldn't mark it done"),
            QStringLiteral("Could not mark the task done")},
        {"rename", [&] { actions.rename(stretch, QStringLiteral("stretch more")); }, QStringLiteral("i couldn't rename it"),
            QStringLiteral("Could not rename the task")},
        {"delete", [&] { actions.deleteTask(mum); }, QStringLiteral("i couldn't delete it"),
            QStringLiteral("Could not delete the task")},
        {"reorder", [&] { actions.move(mum, 0); }, QStringLiteral("i couldn't move it"),
            QStringLiteral("Could not move the task")},
    };
    repository->failSaves = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->undoToast().hide();
        queue.advance(1);
        log->lines.clear();
        c.act();
        ASSERT_TRUE(toastShows());
        EXPECT_EQ(delegate->undoToast().failure(), c.says + QStringLiteral(": the disk is full"));
        ASSERT_EQ(log->lines.size(), 1u);
        EXPECT_EQ(log->lines.front().message, c.logs + QStringLiteral(": could not save the day: the disk is full"));
        EXPECT_EQ(store().state(), before);
        EXPECT_EQ(notch().model().state.peek(), before);
        EXPECT_EQ(savedToday(), before);
        // The earlier change is still the one an undo would take back.
        EXPECT_TRUE(store().canUndo());
        EXPECT_EQ(delegate->undoTarget(), report);
    }

    // With room again, the next change saves only itself: none of the failed ones.
    repository->failSaves = false;
    delegate->markDoneShortcut();
    EXPECT_EQ(delegate->undoToast().failure(), std::nullopt);
    EXPECT_TRUE(toastShows());
    const DayState after = savedToday();
    EXPECT_EQ(after, store().state());
    QStringList titles;
    for (const TaskItem& task : after.tasks) {
        titles << task.title + (task.isDone() ? QStringLiteral(" (done)") : QString());
    }
    EXPECT_EQ(titles, (QStringList {QStringLiteral("stretch"), QStringLiteral("call mum"),
                          QStringLiteral("write the report (done)")}));
}

TEST_F(AppDelegateTest, anUndoOrAColourThatCannotBeSavedSaysSo)
{
    launch();
    const PanelActions& actions = notch().model().actions;
    actions.add(QStringLiteral("stretch"));
    ASSERT_TRUE(toastShows());
    const DayState before = store().state();
    repository->failSaves = true;
    delegate->undoToast().contentView().fields().onUndo();
    EXPECT_EQ(delegate->undoToast().failure(), QStringLiteral("i couldn't undo that: the disk is full"));
    EXPECT_EQ(store().state(), before);
    EXPECT_EQ(savedToday(), before);
    // Shown for the toast's own time, not the confirmation's.
    queue.advance(UndoToastPanel::kConfirmationSeconds + 0.1);
    EXPECT_TRUE(toastShows());

    repository->failSettings = true;
    actions.setColorway(Colorway::mint);
    EXPECT_EQ(delegate->undoToast().failure(), QStringLiteral("i couldn't keep that colour: the disk is full"));
}

// Two messages never lie over each other: with the add field open again and
// its warning line saying why the task was not saved, another change's
// failure shows past the field, whichever came first and wherever the
// character sits, and follows the field as it shrinks and closes.
TEST_F(AppDelegateTest, aFailureWhileTheAddFieldIsOpenShowsPastTheFieldNotOverIt)
{
    struct Case {
        const char* spot;
        bool opensUp;
    };
    const std::vector<Case> cases = {
        {"notch", false},
        {"topLeft", false},
        {"rightMiddle", false},
        {"bottomLeft", true},
        {"bottomMiddle", true},
        {"bottomRight", true},
        {"free:0.3000,0.2000", true},
    };
    const QString unsaved = QStringLiteral("i couldn't save this task: the disk is full");
    const QString notDone = QStringLiteral("i couldn't mark it done: the disk is full");
    for (const Case& k : cases) {
        for (const bool fieldFirst : {true, false}) {
            SCOPED_TRACE(std::string(k.spot) + (fieldFirst ? ", the field opens first" : ", the done fails first"));
            AddTaskPanel& field = keepATaskUnsavedBesideACurrentOne(k.spot);
            UndoToastPanel& toast = delegate->undoToast();
            if (fieldFirst) {
                delegate->addTaskShortcut();
                delegate->markDoneShortcut();
            } else {
                delegate->markDoneShortcut();
                delegate->addTaskShortcut();
            }
            queue.advance(0.5);
            ASSERT_TRUE(field.isOpen());
            ASSERT_EQ(field.warningText(), unsaved);
            ASSERT_TRUE(toastShows());
            ASSERT_EQ(toast.failure(), notDone);
            EXPECT_EQ(field.opensUp(), k.opensUp);

            const Rect screen = screens.screens().front().frame;
            const auto expectApart = [&](const char* when) {
                SCOPED_TRACE(when);
                const Rect toastFrame = toast.panel().frame();
                EXPECT_FALSE(toastFrame.intersects(field.frame()));
                EXPECT_FALSE(toastFrame.intersects(notch().compactFrame()));
                EXPECT_TRUE(screen.contains(toastFrame));
                // Past the field, on its open side, as far from it as from the character.
                if (k.opensUp) {
                    EXPECT_EQ(toastFrame.minY(), field.frame().maxY() + UndoToastPanel::kGap);
                } else {
                    EXPECT_EQ(toastFrame.maxY(), field.frame().minY() - UndoToastPanel::kGap);
                }
            };
            expectApart("both messages show");

            // Typing takes the warning line away: the toast follows the field back.
            QTest::keyClick(field.field(), Qt::Key_Backspace);
            queue.advance(0.5);
            ASSERT_FALSE(field.warnedText());
            ASSERT_TRUE(toastShows());
            expectApart("the warning line has gone");

            // The field closes: the toast hangs from the character again.
            field.escapePressed();
            queue.advance(0.5);
            ASSERT_TRUE(toastShows());
            const Rect compact = notch().compactFrame();
            const Rect toastFrame = toast.panel().frame();
            if (k.opensUp) {
                EXPECT_EQ(toastFrame.minY(), compact.maxY() + UndoToastPanel::kGap);
            } else {
                EXPECT_EQ(toastFrame.maxY(), compact.minY() - UndoToastPanel::kGap);
            }
            repository->failSaves = false;
        }
    }
}

// With motion, the toast moves past the field as it opens with its warning
// line, and along the same slide as that line goes: at no frame does one
// cover the other.
TEST_F(AppDelegateTest, theToastSlidesWithTheAddFieldsWarningLine)
{
    for (const char* spot : {"notch", "bottomMiddle"}) {
        SCOPED_TRACE(spot);
        delegate.reset();
        ReduceMotion::setOverride(false);
        AddTaskPanel& field = keepATaskUnsavedBesideACurrentOne(spot);
        const Panel& toast = delegate->undoToast().panel();
        delegate->markDoneShortcut();
        queue.advance(0.5);
        ASSERT_TRUE(toastShows());

        const auto follow = [&](const char* what) {
            SCOPED_TRACE(what);
            int overlapping = 0;
            for (double t = 0; t <= 2 * AddTaskPanel::kSlideSeconds; t += 1.0 / 120) {
                overlapping += toast.frame().intersects(field.frame()) ? 1 : 0;
                queue.advance(1.0 / 120);
            }
            EXPECT_EQ(overlapping, 0);
        };
        delegate->addTaskShortcut();
        ASSERT_TRUE(field.warnedText());
        follow("the field opens with its warning line");
        QTest::keyClick(field.field(), Qt::Key_Backspace);
        ASSERT_FALSE(field.warnedText());
        follow("the warning line goes");
        repository->failSaves = false;
    }
}

// What shows is what is stored: a colour or a place that could not be saved
// is not kept on screen, so the next launch shows what this one showed.
TEST_F(AppDelegateTest, aColourOrAPlaceThatCannotBeSavedIsPutBack)
{
    saved = {{QStringLiteral("ghost.colorway"), QStringLiteral("lavender")},
        {QStringLiteral("ghost.spot"), QStringLiteral("topLeft")}, {QStringLiteral("tour.seen"), QStringLiteral("yes")}};
    launch();
    const Rect home = notch().compactFrame();
    const GhostPlacement topLeft = GhostPlacement::spot(GhostSpot::topLeft);
    ASSERT_EQ(notch().chosen, topLeft);
    repository->failSettings = true;

    notch().model().actions.setColorway(Colorway::mint);
    queue.runUntilIdle();
    EXPECT_EQ(delegate->undoToast().failure(), QStringLiteral("i couldn't keep that colour: the disk is full"));
    EXPECT_EQ(notch().colorway(), Colorway::lavender);
    EXPECT_EQ(notch().model().colorway.peek(), Colorway::lavender) << "the swatches ring the stored colour";
    EXPECT_EQ(notch().model().palette.peek(), palette(Colorway::lavender, false));
    EXPECT_EQ(delegate->undoToast().palette(), palette(Colorway::lavender, false));

    // Dragged to the bottom-right spot and dropped there.
    pointer.setLocation(home.center());
    notch().model().onDragBegan();
    const Point bottomRight {1850, 20};
    pointer.setLocation(bottomRight);
    QMouseEvent drag(QEvent::MouseMove, QPointF(), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    pointer.send(drag);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    pointer.send(up);
    notch().model().onDragEnded();
    EXPECT_EQ(delegate->undoToast().failure(), QStringLiteral("i couldn't remember this spot: the disk is full"));
    EXPECT_EQ(notch().chosen, topLeft);
    queue.advance(2);
    EXPECT_FALSE(notch().isMoving());
    EXPECT_EQ(notch().compactFrame(), home) << "the character went back to its stored place";
    EXPECT_EQ(notch().panel().frame(), home);

    repository->failSettings = false;
    EXPECT_EQ(store().setting(QStringLiteral("ghost.colorway")), QStringLiteral("lavender"));
    EXPECT_EQ(store().setting(QStringLiteral("ghost.spot")), QStringLiteral("topLeft"));

    // With room again, a pick shows and stays.
    notch().model().actions.setColorway(Colorway::mint);
    EXPECT_EQ(notch().colorway(), Colorway::mint);
    EXPECT_EQ(store().setting(QStringLiteral("ghost.colorway")), QStringLiteral("mint"));
}

// The displays brindo is tried with when they change: the 1920 x 1080
// desktop shrinks, or it goes away and the display beside it is left.
struct ScreenChange {
    const char* name;
    std::vector<Screen> before;
    std::vector<Screen> after;
};

std::vector<ScreenChange> screenChanges(double smallWidth, double smallHeight)
{
    const Screen wide = FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25, QStringLiteral("wide"));
    // Right of it, its top edge level with the wide one's: 56 up from the wide one's bottom.
    const Screen side = FakeScreens::plainScreen(Rect(1920, 56, 1280, 1024), 25, QStringLiteral("side"));
    return {
        {"the screen shrinks", {wide},
            {FakeScreens::plainScreen(Rect(0, 0, smallWidth, smallHeight), 25, QStringLiteral("small"))}},
        {"its screen goes away", {wide, side},
            {FakeScreens::plainScreen(Rect(1920, 0, 1280, 1024), 25, QStringLiteral("side"))}},
    };
}

// The character follows a change of the displays, and so does the open add
// field: against the character's input area on the screen it is on now,
// where the keys still go.
TEST_F(AppDelegateTest, theOpenAddFieldFollowsTheCharacterWhenTheScreensChange)
{
    for (const char* spot : {"notch", "bottomRight", "bottomLeft"}) {
        for (const ScreenChange& change : screenChanges(1280, 720)) {
            SCOPED_TRACE(std::string(spot) + ", " + change.name);
            relaunchAt(spot, change.before);
            delegate->addTaskShortcut();
            queue.advance(1);
            AddTaskPanel& field = delegate->addPanel();
            ASSERT_TRUE(field.isOpen());
            QTest::keyClicks(field.field(), QStringLiteral("buy"));

            screens.setScreens(change.after);
            queue.advance(1);
            const Rect screen = change.after.front().frame;
            ASSERT_TRUE(field.isOpen());
            ASSERT_TRUE(notch().inputFrame());
            EXPECT_TRUE(screen.contains(notch().compactFrame()));
            EXPECT_EQ(field.frame(), *notch().inputFrame());
            EXPECT_TRUE(screen.contains(field.frame()));
            expectWhereItsFrameIs(notch().panel(), "the character");
            expectWhereItsFrameIs(field, "the add field");

            QTest::keyClicks(field.field(), QStringLiteral(" milk"));
            field.returnPressed(false);
            ASSERT_EQ(store().state().tasks.size(), 1u);
            EXPECT_EQ(store().state().tasks.front().title, QStringLiteral("buy milk"));
        }
    }
}

// The message pill and the undo toast hanging from it follow the character
// to the screen it is on after the displays change.
TEST_F(AppDelegateTest, theMessagePillAndTheUndoToastFollowTheCharacterWhenTheScreensChange)
{
    for (const char* spot : {"notch", "bottomRight", "bottomLeft"}) {
        for (const ScreenChange& change : screenChanges(1280, 720)) {
            SCOPED_TRACE(std::string(spot) + ", " + change.name);
            relaunchAt(spot, change.before);
            // A reminder for the next minute.
            const QTime due = queue.now().time().addSecs(60);
            store().add(QStringLiteral("pay rent @%1:%2%3")
                            .arg(due.hour() % 12 == 0 ? 12 : due.hour() % 12)
                            .arg(due.minute(), 2, 10, QLatin1Char('0'))
                            .arg(due.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm")),
                false);
            queue.advance(61);
            queue.runUntilIdle();
            MessagePillPanel& pill = delegate->messagePill();
            ASSERT_TRUE(pill.isShowing());
            notch().model().actions.add(QStringLiteral("stretch"));
            ASSERT_TRUE(toastShows());

            screens.setScreens(change.after);
            queue.advance(0.5);
            ASSERT_TRUE(pill.isShowing());
            ASSERT_TRUE(toastShows());
            const Rect screen = change.after.front().frame;
            const Rect compact = notch().compactFrame();
            const Rect pillFrame = pill.panel().frame();
            const Rect toastFrame = delegate->undoToast().panel().frame();
            EXPECT_TRUE(screen.contains(compact));
            EXPECT_EQ(pillFrame.minX(), compact.minX());
            EXPECT_EQ(pillFrame.width, compact.width);
            if (pill.opensUp()) {
                EXPECT_EQ(pillFrame.minY(), compact.maxY());
                EXPECT_EQ(toastFrame.minY(), pillFrame.maxY() + UndoToastPanel::kGap);
            } else {
                EXPECT_EQ(pillFrame.maxY(), compact.minY());
                EXPECT_EQ(toastFrame.maxY(), pillFrame.minY() - UndoToastPanel::kGap);
            }
            EXPECT_TRUE(screen.contains(pillFrame));
            EXPECT_TRUE(screen.contains(toastFrame));
            expectWhereItsFrameIs(pill.panel(), "the pill");
            expectWhereItsFrameIs(delegate->undoToast().panel(), "the toast");
        }
    }
}

// The tour card goes with the character to the screen it is on after the
// displays change, whole and with its buttons on the screen, so the tour
// can go on.
TEST_F(AppDelegateTest, theTourCardFollowsTheCharacterWhenTheScreensChange)
{
    for (const ScreenChange& change : screenChanges(1024, 768)) {
        SCOPED_TRACE(change.name);
        delegate.reset();
        screens.setScreens(change.before);
        launch();
        queue.advance(AppDelegate::kTourStartDelay + 1);
        TourController& tour = delegate->tour();
        ASSERT_TRUE(tour.isRunning());
        ASSERT_TRUE(tour.card().isShown());

        screens.setScreens(change.after);
        queue.advance(1);
        const Screen& screen = change.after.front();
        const Rect card = tour.card().panel().frame();
        EXPECT_TRUE(screen.visibleFrame.contains(card));
        EXPECT_EQ(card.midX(), screen.visibleFrame.midX());
        expectWhereItsFrameIs(tour.card().panel(), "the card");
        CardControl* button = tour.card().view().mainButton();
        ASSERT_NE(button, nullptr);
        const QRect inCard(button->mapTo(&tour.card().panel(), QPoint()), button->size());
        const Rect onScreen = toScreenSpace(PanelRect(inCard.x(), inCard.y(), inCard.width(), inCard.height()), card);
        EXPECT_TRUE(screen.visibleFrame.contains(onScreen));

        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
        EXPECT_EQ(tour.progress()->current, TourStep::add) << "the welcome step is passed";
    }
}

// The settings window is the desktop's to place: it stays where the user put
// it while it lies wholly on a screen; a screen that shrinks from under it
// takes it along inside; and it comes to the main screen when the screen it
// was on goes away.
TEST_F(AppDelegateTest, theSettingsWindowIsKeptOnAScreen)
{
    const Screen wide = FakeScreens::plainScreen(Rect(0, 0, 1920, 1080), 25, QStringLiteral("wide"));
    const Screen side = FakeScreens::plainScreen(Rect(1920, 56, 1280, 1024), 25, QStringLiteral("side"));
    const Screen small = FakeScreens::plainScreen(Rect(0, 0, 1280, 720), 25, QStringLiteral("small"));
    const auto visible = [this](const Screen& screen) { return screens.toQt(screen.visibleFrame).toAlignedRect(); };
    screens.setScreens({wide, side});
    launch();
    delegate->openSettings();
    QWidget& window = *delegate->settingsWindow()->view();
    const QPoint onWide(200, 150);
    window.move(onWide);
    screens.setScreens({wide});
    EXPECT_EQ(window.pos(), onWide) << "still on a screen: left where it was";

    window.move(1100, 400);
    screens.setScreens({small});
    EXPECT_TRUE(visible(small).contains(window.frameGeometry()));
    EXPECT_EQ(window.frameGeometry().right(), visible(small).right()) << "moved in no further than it must";

    screens.setScreens({wide, side});
    window.move(2300, 300);
    screens.setScreens({wide});
    EXPECT_EQ(window.frameGeometry().center(), visible(wide).center());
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

// The keys the add shortcut's press held are claimed by the field, which
// the hold gives the focus once it shows; pressed while the character is being
// dragged, it opens nothing and lets them go at once rather than at the
// hold's time-out. The hold is told of the drag, so that it holds nothing
// while the drag lasts.
TEST_F(AppDelegateTest, theKeysTheAddShortcutHeldGoToTheFieldOrAreLetGo)
{
    saved = {{QStringLiteral("tour.seen"), QStringLiteral("yes")}};
    launch();
    pointer.setLocation(notch().compactFrame().center());
    EXPECT_FALSE(shortcuts.hold.dragging);
    notch().model().onDragBegan();
    EXPECT_TRUE(shortcuts.hold.dragging);
    pointer.setLocation(Point {900, 500});
    QMouseEvent drag(QEvent::MouseMove, QPointF(), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    pointer.send(drag);
    ASSERT_TRUE(notch().dragOffset());
    shortcuts.press(HotkeyController::defaultAddTask());
    EXPECT_FALSE(delegate->addPanel().isOpen());
    EXPECT_EQ(shortcuts.hold.releases, 1);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    pointer.send(up);
    notch().model().onDragEnded();
    EXPECT_FALSE(shortcuts.hold.dragging);
    queue.advance(2);

    shortcuts.press(HotkeyController::defaultAddTask());
    ASSERT_TRUE(delegate->addPanel().isOpen());
    EXPECT_EQ(shortcuts.hold.handedTo, std::vector<QWidget*>{&delegate->addPanel()});
    EXPECT_TRUE(shortcuts.hold.heldFor.empty());
    EXPECT_EQ(shortcuts.hold.releases, 1);
    queue.advance(1);
    EXPECT_EQ(std::count(windowSystem->focused.begin(), windowSystem->focused.end(), &delegate->addPanel()), 0);
}

// Frame by frame after the add shortcut: the field is seen nowhere until the
// bar has widened around the whole of it. With a compositor it then fades
// in; without one it cannot fade, and its cut shows it once the bar is open.
TEST_F(AppDelegateTest, theAddFieldShowsOnlyOnceTheBarHasOpenedAroundIt)
{
    ReduceMotion::setOverride(false);
    for (const bool compositing : {true, false}) {
        SCOPED_TRACE(compositing ? "with a compositor" : "without a compositor");
        delegate.reset();
        windowSystem->compositing = compositing;
        saved = {{QStringLiteral("tour.seen"), QStringLiteral("yes")}};
        launch();
        store().add(QStringLiteral("write report"), false);
        queue.advance(1);

        AddTaskPanel& field = delegate->addPanel();
        shortcuts.press(HotkeyController::defaultAddTask());
        ASSERT_TRUE(field.isOpen());
        const Rect fieldFrame = field.openFrame();
        int firstSeen = -1;
        int firstOpen = -1;
        for (int frame = 0; frame < 60; ++frame) {
            queue.advance(AnimationDriver::kFrameInterval);
            QCoreApplication::processEvents();
            const Rect bar = toScreenSpace(notch().rootView().presentedBackground().rect, notch().panel().frame());
            const bool open = bar.minX() <= fieldFrame.minX() && bar.maxX() >= fieldFrame.maxX()
                && bar.minY() <= fieldFrame.minY() && bar.maxY() >= fieldFrame.maxY();
            bool seen = field.isVisible() && field.alpha() > 0;
            if (seen && field.cutsToShape()) {
                field.repaint();
                seen = !field.shape().intersected(field.rect()).isEmpty();
            }
            if (open && firstOpen < 0) {
                firstOpen = frame;
            }
            if (seen && firstSeen < 0) {
                firstSeen = frame;
            }
            EXPECT_FALSE(seen && !open) << "frame " << frame << ": the field beyond a bar of " << bar.w() << "x"
                                        << bar.h();
        }
        EXPECT_GE(firstOpen, 0);
        EXPECT_GE(firstSeen, firstOpen);
        EXPECT_DOUBLE_EQ(field.alpha(), 1.0);
        field.escapePressed();
        queue.advance(1);
    }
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

// Pasted into the add panel's field and added with Return, a title reaches
// the day whole (past the field's default limit of 32,767 characters, with
// the length at its end) and on one line; a rename keeps it the same way.
TEST_F(AppDelegateTest, aPasteIsAddedAndRenamedWholeAndOnOneLine)
{
    using namespace std::literals;
    const QString words = QStringLiteral("notes ").repeated(7'000);
    ASSERT_GT(words.size(), 32'767);
    struct Case {
        QString pasted;
        QString title;
        std::optional<qint64> length;
    };
    const Case cases[] = {
        {words + QStringLiteral("25m"), words.trimmed(), 25},
        {QStringView(u"pay\u0000 rent\u202e\r\n25m"sv).toString(), QStringLiteral("pay  rent"), 25},
        {QString::fromUtf16(u"\u2067\u05e9\u05dc\u05d5\u05dd\u2069\u2028\U0001f44b\U0001f3fd @3pm"),
            QString::fromUtf16(u"\u2067\u05e9\u05dc\u05d5\u05dd\u2069 \U0001f44b\U0001f3fd"), std::nullopt},
    };
    launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.left(40).toStdString());
        delegate->addTaskShortcut();
        QLineEdit* field = delegate->addPanel().field();
        QApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->text().size(), c.pasted.size());
        QTest::keyClick(field, Qt::Key_Return);
        queue.runUntilIdle();
        // A time already past: the Return kept the text, which the next
        // opening's Return adds.
        if (delegate->addPanel().unsavedText()) {
            delegate->addTaskShortcut();
            QTest::keyClick(field, Qt::Key_Return);
            queue.runUntilIdle();
        }

        const TaskItem added = store().state().tasks.last();
        EXPECT_EQ(added.title.size(), c.title.size());
        EXPECT_TRUE(added.title == c.title);
        EXPECT_EQ(added.durationMinutes, c.length);

        notch().model().actions.rename(*added.id, c.pasted);
        queue.runUntilIdle();
        const TaskItem renamed = store().state().tasks.last();
        EXPECT_EQ(renamed.id, added.id);
        EXPECT_TRUE(renamed.title == c.title);
        EXPECT_EQ(renamed.durationMinutes, c.length);
    }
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

// A title stored before the typing rule shows in the pill as one line.
TEST_F(AppDelegateTest, aReminderForATitleStoredWithControlCharactersShowsItOnOneLine)
{
    TaskItem task {.day = QStringLiteral("2026-12-14"),
        .title = QStringLiteral("pay\nrent\u202e\t") + QChar(0),
        .createdAt = QDateTime(QDate(2026, 12, 14), QTime(9, 0), QTimeZone::utc()),
        .scheduledMinute = 10 * 60 + 1};
    savedDay = DayState {.day = task.day, .tasks = {task}};
    launch();
    queue.advance(61);
    queue.runUntilIdle();
    ASSERT_TRUE(delegate->messagePill().isShowing());
    EXPECT_EQ(delegate->messagePill().message()->text, QStringLiteral("it's 10:01am: pay rent"));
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

// The tray menu: the settings, the update check only with an updater, and
// quitting last, apart.
TEST_F(AppDelegateTest, theTrayMenuOffersUpdatesOnlyWithAnUpdaterAndQuittingLast)
{
    const AppInfo withUpdater {QStringLiteral("app.brindo.Brindo"), QStringLiteral("0.2.0"),
        QStringLiteral("https://brindo.example/appcast.xml"), QStringLiteral("pk")};
    const QString separator = QStringLiteral("---");
    for (const auto& [info, items] : {
             std::pair {AppInfo {}, QStringList {"Settings…", separator, "Quit brindo"}},
             std::pair {withUpdater, QStringList {"Settings…", "Check for Updates…", separator, "Quit brindo"}},
         }) {
        SCOPED_TRACE(items.join(", ").toStdString());
        delegate.reset();
        appInfo = info;
        launch();
        QMenu menu;
        // Built anew each time it opens: twice gives the same.
        for (int build = 0; build < 2; ++build) {
            delegate->buildTrayMenu(menu);
            QStringList texts;
            for (QAction* action : menu.actions()) {
                texts << (action->isSeparator() ? separator : action->text());
            }
            EXPECT_EQ(texts, items);
        }
    }
}

// "Quit brindo" leaves as SIGTERM does: through the quit request, which ends
// the main loop; once it has ended, the running timer's seconds up to the
// quit are in the database.
TEST_F(AppDelegateTest, quitBrindoEndsTheRunThroughTheQuitDoorWithTheRunningTimerBanked)
{
    saved = {{QStringLiteral("tour.seen"), QStringLiteral("yes")}};
    launch();
    store().add(QStringLiteral("write report 30m"), false);
    queue.advance(95);
    QMenu menu;
    delegate->buildTrayMenu(menu);
    QAction* const quit = menu.actions().constLast();
    ASSERT_EQ(quit->text(), QStringLiteral("Quit brindo"));

    EXPECT_EQ(quitRequestsWhileRunning([quit] { quit->trigger(); }), 1);
    const TaskItem saved = savedToday().tasks.front();
    EXPECT_EQ(saved.focusSeconds, 95);
    EXPECT_FALSE(saved.runningSince);
}

// Control-Q quits through the same door while one of brindo's windows has
// the keyboard, or the add field has its keys (also a title ended before it
// showed, which it has without being the active window), and only then: it is no global shortcut. A shortcut recorder
// that listens records it instead.
TEST_F(AppDelegateTest, controlQQuitsWhileOneOfOurWindowsHasFocus)
{
    saved = {{QStringLiteral("tour.seen"), QStringLiteral("yes")}};
    launch();
    const auto focus = [](QWidget* widget) {
        widget->window()->activateWindow();
        QApplication::setActiveWindow(widget->window());
        widget->setFocus();
        return widget;
    };
    const auto settingsRecorder = [this] {
        delegate->openSettings();
        return qobject_cast<ShortcutRecorder*>(delegate->settingsWindow()->view()->rows()[2]->control());
    };
    struct Case {
        const char* where;
        std::function<QWidget*()> focused;
        int quits;
    };
    const Case cases[] = {
        {"the add field, though no window is active",
            [&] {
                delegate->addTaskShortcut();
                queue.advance(1);
                QApplication::setActiveWindow(nullptr);
                return delegate->addPanel().field();
            },
            1},
        {"the settings window",
            [&] {
                delegate->openSettings();
                QWidget* window = delegate->settingsWindow()->view();
                focus(window);
                return QApplication::focusWidget() ? QApplication::focusWidget() : window;
            },
            1},
        {"no window of brindo's",
            [&] {
                QApplication::setActiveWindow(nullptr);
                return static_cast<QWidget*>(&notch().panel());
            },
            0},
        {"a listening shortcut recorder", [&] { return focus(settingsRecorder()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QWidget* const target = c.focused();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(quitRequestsWhileRunning([target] { QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier); }),
            c.quits);
        // The quit closed the field before anything else.
        EXPECT_FALSE(delegate->addPanel().isOpen());
    }
    // The recorder took the keys as the add shortcut.
    EXPECT_EQ(shortcuts.shortcut(HotkeyController::addTask), (Shortcut {Qt::Key_Q, Qt::ControlModifier}));
}

// A quit ends a title being typed before it asks anything: the field closes
// and lets the keyboard go, adding nothing, and a kept text it showed stays
// kept for the next Control-T when brindo is kept open.
TEST_F(AppDelegateTest, aQuitClosesAnOpenAddFieldFirstKeepingWhatItShowed)
{
    AddTaskPanel& field = keepATaskUnsaved(QStringLiteral("call the plumber"));
    alerts.answers = {AppDelegate::kKeepBrindoOpen};
    delegate->addTaskShortcut();
    queue.advance(1);
    ASSERT_TRUE(field.isOpen());
    ASSERT_EQ(field.field()->text(), QStringLiteral("call the plumber"));
    shortcuts.hold.withdrawnBy.clear();
    int quits = 0;
    const Subscription door = power.subscribe(PowerEvents::Event::quitRequested, [&quits] { ++quits; });

    delegate->quit();
    EXPECT_EQ(quits, 0);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_FALSE(field.isOpen());
    EXPECT_EQ(shortcuts.hold.withdrawnBy, std::vector<QWidget*>{&field});
    EXPECT_EQ(field.unsavedTexts(), QStringList{QStringLiteral("call the plumber")});
    EXPECT_TRUE(store().state().tasks.isEmpty());
    queue.advance(1);
    delegate->addTaskShortcut();
    queue.advance(1);
    EXPECT_EQ(field.field()->text(), QStringLiteral("call the plumber"));
}

TEST_F(AppDelegateTest, theUpdateCheckKeepsItsDayInTheDatabase)
{
    appInfo = {QStringLiteral("app.brindo.Brindo"), QStringLiteral("0.2.0"),
        QStringLiteral("https://brindo.example/appcast.xml"), QStringLiteral("pk")};
    saved[UpdateController::kLastCheckKey] = UpdateController::formatLastCheck(queue.now().addDays(-2));
    launch();
    EXPECT_TRUE(delegate->hasUpdater());
    EXPECT_EQ(http.pendingCount(), 0);
    queue.advance(UpdateController::kSettleDelay);
    ASSERT_EQ(http.pendingCount(), 1);
    http.answer(HttpResult::response(404));
    EXPECT_EQ(store().setting(UpdateController::kLastCheckKey), UpdateController::formatLastCheck(queue.now()));
    EXPECT_TRUE(alerts.shown.empty());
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

// Another program's window over the top centre, where the notch spot is.
WindowInfo windowOverTheTopCentre()
{
    WindowInfo window;
    window.id = 7;
    window.pid = 1234;
    window.ownerName = QStringLiteral("Editor");
    window.bounds = Rect(700, 600, 520, 480);
    return window;
}

// What the character did, one display frame at a time, until it came to rest.
struct MoveTrace {
    // Times a move began: layout passes were held off from one frame to the next.
    int movesBegun = 0;
    // How long the last move held layout passes off.
    double heldFor = 0;
    // Frames in which the drawn shape lay outside its window (the unfold's
    // slight overshoot may take a few points past it).
    int framesOutside = 0;
    // Frames in which the shape, once it had begun to grow, was cut back by
    // more than a hair (the unfold settles by less): it grew a second time.
    int framesShrinking = 0;
};

MoveTrace follow(NotchController& notch, ManualMainQueue& queue, double seconds)
{
    constexpr double kFrame = 1.0 / 120;
    MoveTrace trace;
    bool wasMoving = false;
    bool grown = false;
    double lastWidth = notch.rootView().presentedBackground().rect.w();
    for (double t = 0; t <= seconds; t += kFrame) {
        const bool moving = notch.isMoving();
        if (moving && !wasMoving) {
            ++trace.movesBegun;
            trace.heldFor = 0;
        }
        if (moving) {
            trace.heldFor += kFrame;
        }
        const PanelRect shape = notch.rootView().presentedBackground().rect;
        const Rect window = notch.panel().frame();
        const PanelRect inside = shape.intersected(PanelRect(0, 0, window.w(), window.h()));
        const double area = shape.w() * shape.h();
        if (area > 0 && (inside.isNull() || inside.w() * inside.h() < 0.9 * area)) {
            ++trace.framesOutside;
        }
        if (grown && shape.w() < lastWidth - 2) {
            ++trace.framesShrinking;
        }
        grown = grown || shape.w() > lastWidth + 0.01;
        lastWidth = shape.w();
        wasMoving = moving;
        queue.advance(kFrame);
    }
    return trace;
}

// The clash watcher's report reaches the character through the delegate: one
// change, one move, in both directions, and at launch when a window is there already.
TEST_F(AppDelegateTest, aWindowOverTheTopCentreMovesTheCharacterOnceEachWay)
{
    struct Case {
        const char* name;
        bool coveredAtLaunch;
        bool covers;
        double heldAtLeast;
        bool inNotch;
    };
    const double outOfTheNotch = NotchController::kEmergeContract + NotchController::kUnfoldDuration;
    const std::vector<Case> cases = {
        {"a window comes: out of the notch", false, true, outOfTheNotch, false},
        {"the window leaves: back into the notch", true, false, NotchController::kSiphonShrink, true},
        {"a window there at launch: out of the notch", true, true, outOfTheNotch, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        saved[QStringLiteral("tour.seen")] = QStringLiteral("yes");
        ReduceMotion::setOverride(false);
        windows->windows.clear();
        if (k.coveredAtLaunch) {
            windows->windows = {windowOverTheTopCentre()};
        }
        launch();
        // Without a change after launch, the move at launch is the one followed.
        if (k.coveredAtLaunch != k.covers) {
            follow(notch(), queue, 2);
            ASSERT_FALSE(notch().isMoving());
            windows->windows = k.covers ? std::vector {windowOverTheTopCentre()} : std::vector<WindowInfo>();
            static_cast<FakeWorkspaceNotifications&>(*watchers.workspace).openOrClose();
            if (!k.covers) {
                // The area must stay free for a moment before the character goes back.
                queue.advance(NotchClashWatcher::kClearDelay);
            }
            EXPECT_TRUE(notch().isMoving()) << "the move holds layout passes off from its start";
        }
        EXPECT_EQ(notch().isNotchTaken(), k.covers);

        const MoveTrace trace = follow(notch(), queue, 2);
        EXPECT_EQ(trace.movesBegun, 1);
        EXPECT_GE(trace.heldFor, k.heldAtLeast - 0.01) << "layout passes stay held off until the move ends";
        EXPECT_EQ(trace.framesOutside, 0);
        EXPECT_EQ(trace.framesShrinking, 0) << "the shape grows into its place once";

        EXPECT_FALSE(notch().isMoving());
        EXPECT_EQ(notch().shownInNotch, k.inNotch);
        EXPECT_EQ(notch().panel().frame(), notch().compactFrame());
        EXPECT_EQ(notch().rootView().presentedBackground().rect,
            toPanelSpace(notch().compactFrame(), notch().compactFrame()));
        EXPECT_EQ(notch().compactFrame().midX() == 960, k.inNotch);
        delegate.reset();
    }
}

// Also from the add field, also with keys it has without being the active window.
TEST_F(AppDelegateTest, controlCommaOpensTheSettingsWhileOneOfOurWindowsHasFocus)
{
    for (const bool fromTheField : {false, true}) {
        SCOPED_TRACE(fromTheField ? "the add field" : "an active window of ours");
        relaunchAt("notch");
        QWidget window;
        QWidget* target = &window;
        if (fromTheField) {
            delegate->addTaskShortcut();
            queue.advance(1);
            QApplication::setActiveWindow(nullptr);
            target = delegate->addPanel().field();
        } else {
            window.show();
            window.activateWindow();
            QApplication::setActiveWindow(&window);
            ASSERT_NE(QApplication::activeWindow(), nullptr);
        }

        QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
        QApplication::sendEvent(target, &press);
        ASSERT_NE(delegate->settingsWindow(), nullptr);
        ASSERT_NE(delegate->settingsWindow()->view(), nullptr);
        EXPECT_TRUE(delegate->settingsWindow()->view()->isVisible());
        EXPECT_TRUE(delegate->addPanel().field()->text().isEmpty()) << "the comma is not typed";
    }
}

// Control-comma in the open add field, which has the focus: the field
// closes first, adding nothing and letting the keyboard go, and only then
// does the settings window show, to have what is typed next.
TEST_F(AppDelegateTest, controlCommaInTheOpenAddFieldClosesItBeforeTheSettingsShow)
{
    // What stood when the settings window showed.
    class ShowWatcher final : public QObject {
    public:
        std::function<void()> onSettingsShown;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && qobject_cast<SettingsView*>(watched) != nullptr) {
                onSettingsShown();
            }
            return false;
        }
    };
    struct Seen {
        bool fieldOpen;
        std::vector<QWidget*> withdrawnBy;
    };
    saved = {{QStringLiteral("tour.seen"), QStringLiteral("yes")}};
    launch();
    shortcuts.press(HotkeyController::defaultAddTask());
    queue.advance(1);
    AddTaskPanel& field = delegate->addPanel();
    ASSERT_TRUE(field.isOpen());
    field.activateWindow();
    QApplication::setActiveWindow(&field);
    QTest::keyClicks(field.field(), QStringLiteral("buy milk"));
    std::optional<Seen> atShow;
    ShowWatcher watcher;
    watcher.onSettingsShown = [&] {
        if (!atShow) {
            atShow = Seen {field.isOpen(), shortcuts.hold.withdrawnBy};
        }
    };
    qApp->installEventFilter(&watcher);

    QTest::keyClick(field.field(), Qt::Key_Comma, Qt::ControlModifier);
    qApp->removeEventFilter(&watcher);
    ASSERT_TRUE(atShow.has_value());
    EXPECT_FALSE(atShow->fieldOpen);
    EXPECT_EQ(atShow->withdrawnBy, std::vector<QWidget*> {&field});
    EXPECT_TRUE(delegate->settingsWindow()->view()->isVisible());
    EXPECT_FALSE(notch().isInputOpen);
    EXPECT_EQ(field.field()->text(), QStringLiteral("buy milk")) << "the comma is not typed";
    queue.advance(1);
    EXPECT_TRUE(store().state().tasks.isEmpty());
    EXPECT_EQ(field.unsavedText(), std::nullopt);
}

// The recorder's note about keys the other shortcut holds names that
// shortcut as its row in the settings window does.
TEST_F(AppDelegateTest, theSettingsRecorderNamesTheShortcutThatHoldsTheKeysAsItsRowDoes)
{
    launch();
    delegate->openSettings();
    SettingsView* view = delegate->settingsWindow()->view();
    ASSERT_NE(view, nullptr);
    const std::vector<SettingsRow*> rows = view->rows();
    ASSERT_EQ(rows.size(), 4u);
    SettingsRow* const add = rows[2];
    SettingsRow* const done = rows[3];
    for (const auto& [row, other, keys] : {std::tuple{add, done, HotkeyController::defaultMarkDone()},
             std::tuple{done, add, HotkeyController::defaultAddTask()}}) {
        SCOPED_TRACE(row->title().toStdString());
        auto* recorder = qobject_cast<ShortcutRecorder*>(row->control());
        ASSERT_NE(recorder, nullptr);
        recorder->setFocus();
        QTest::keyClick(recorder, keys.key, keys.modifiers);
        EXPECT_EQ(recorder->note(), "already used for " + other->title());
        recorder->clearFocus();
    }
    EXPECT_EQ(shortcuts.shortcut(HotkeyController::addTask), HotkeyController::defaultAddTask());
    EXPECT_EQ(shortcuts.shortcut(HotkeyController::markDone), HotkeyController::defaultMarkDone());
}

// Both shortcuts on Control-T in the file: adding keeps the keys and
// finishing has none. Moving "add" to other keys in the settings window gives
// finishing its keys back: they finish the current task, the window shows
// them, also when opened again, the log says so, and the next start from
// the file agrees.
TEST_F(AppDelegateTest, keysGivenBackToTheOtherShortcutShowInTheSettingsWindowAsTheyWork)
{
    const Shortcut ctrlT = HotkeyController::defaultAddTask();
    const Shortcut ctrlY {Qt::Key_Y, Qt::ControlModifier};
    for (const QString& name : {HotkeyController::addTask, HotkeyController::markDone}) {
        shortcutSettings.setValue(GlobalShortcuts::keyPrefix() + name, *ctrlT.json());
    }
    saved = {{QStringLiteral("tour.seen"), QStringLiteral("yes")}};
    launch();
    store().add(QStringLiteral("write report"), false);
    delegate->openSettings();
    SettingsView* const view = delegate->settingsWindow()->view();
    ASSERT_NE(view, nullptr);
    auto* const add = qobject_cast<ShortcutRecorder*>(view->rows()[2]->control());
    auto* const done = qobject_cast<ShortcutRecorder*>(view->rows()[3]->control());
    ASSERT_NE(add, nullptr);
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->keySequence().isEmpty());
    EXPECT_EQ(shortcuts.grabbed(), std::vector<Shortcut> {ctrlT});
    shortcutLog.lines.clear();

    add->setFocus();
    QTest::keyClick(add, ctrlY.key, ctrlY.modifiers);
    ASSERT_EQ(shortcuts.shortcut(HotkeyController::addTask), ctrlY);
    EXPECT_EQ(add->keySequence(), QKeySequence(ctrlY.combination()));

    const auto showsWhatWorks = [&] {
        EXPECT_EQ(shortcuts.shortcut(HotkeyController::markDone), ctrlT);
        EXPECT_EQ(done->keySequence(), QKeySequence(ctrlT.combination()));
        EXPECT_EQ(add->keySequence(), QKeySequence(ctrlY.combination()));
    };
    showsWhatWorks();
    EXPECT_EQ(shortcutLog.lines, (std::vector<FakeLogger::Line> {{LogLevel::info,
                                     QStringLiteral("Now using the shortcut Ctrl+T for \"done\": no other shortcut "
                                                    "uses it any more")}}));
    shortcuts.press(ctrlT);
    EXPECT_EQ(store().state().tasks.front().status, TaskItem::Status::done);

    view->close();
    delegate->openSettings();
    ASSERT_EQ(delegate->settingsWindow()->view(), view);
    showsWhatWorks();
    EXPECT_EQ(shortcutLog.lines.size(), 1u);

    FakeLogger nextLog;
    ShortcutSettings nextSettings(shortcutSettings.path(), nextLog);
    FakeGlobalShortcuts next(nextSettings, nextLog);
    HotkeyController::declareNames(next);
    EXPECT_EQ(next.shortcut(HotkeyController::addTask), ctrlY);
    EXPECT_EQ(next.shortcut(HotkeyController::markDone), ctrlT);
    EXPECT_TRUE(nextLog.lines.empty());
}

} // namespace
} // namespace brindo
