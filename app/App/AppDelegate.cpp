#include "app/App/AppDelegate.h"

#include "app/App/Log.h"
#include "app/App/LoginItem.h"
#include "app/Input/AddTaskPanel.h"
#include "app/Overlay/Controller/NotchController.h"
#include "app/Overlay/Model/Colorway.h"
#include "app/Overlay/Model/TitleTruncator.h"
#include "app/Overlay/Model/PanelActions.h"
#include "app/Overlay/Panels/MessagePillPanel.h"
#include "app/Overlay/Panels/PillMessage.h"
#include "app/Overlay/Panels/UndoToastPanel.h"
#include "app/Overlay/Panels/NotchRootView.h"
#include "app/Drawing/ViewContext.h"
#include "app/App/CheckInController.h"
#include "app/App/DayWatcher.h"
#include "app/App/FullScreenWatcher.h"
#include "app/App/NotchClashWatcher.h"
#include "app/App/NudgeScheduler.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "app/Tour/TourBubble.h"
#include "platform/Desktop/WatcherServices.h"
#include "platform/TimeZone/TimeZoneChanges.h"
#include "app/App/Settings/SettingsView.h"
#include "app/App/Settings/SettingsWindow.h"
#include "app/App/UpdateController.h"
#include "app/Input/HotkeyController.h"
#include "app/Tour/TourController.h"
#include "platform/Appearance/Appearance.h"
#include "platform/Shortcuts/GlobalShortcuts.h"
#include "platform/Shortcuts/ShortcutRecorder.h"
#include "core/GhostPlacement.h"
#include "core/Model/TaskRuleError.h"
#include "core/Model/TitleParser.h"
#include "core/Persistence/DataFolder.h"
#include "core/Persistence/StorageError.h"
#include "core/TaskStore.h"
#include "platform/Alerts/Alerts.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Power/PowerEvents.h"
#include "platform/Scheduling/MainQueue.h"
#include "platform/Screens/Screens.h"
#include "platform/Text/TaskFont.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>

#include <exception>

namespace brindo {

namespace {

// The words of an error for a log line or an alert.
QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// A path as the user would type it: under the home folder, with a tilde.
QString shownPath(const QString& path)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    if (path.startsWith(home + QLatin1Char('/'))) {
        return QStringLiteral("~") + path.mid(home.size());
    }
    return path;
}

// A failure's description as the storage alert shows it, under the line
// that names the data folder: the folder is "that folder" and what lies in
// it goes by its name alone, so the alert names the folder once; any other
// path under the home folder is written with a tilde. The log keeps the
// description as it is.
QString shownDescription(QString description, const QString& dataFolder)
{
    // A path begins a word and ends one; a longer name that begins the same
    // ("Brindo-old") is another folder.
    const QString starts = QStringLiteral("(?<=^|[\\s(\"])");
    const QString ends = QStringLiteral("(?=$|[\\s:,;)\"])");
    const QString folder = QRegularExpression::escape(dataFolder);
    description.replace(QRegularExpression(starts + folder + QStringLiteral("/")), QString());
    description.replace(
        QRegularExpression(QStringLiteral("\\bthe folder ") + folder + ends), QStringLiteral("that folder"));
    description.replace(QRegularExpression(starts + folder + ends), QStringLiteral("that folder"));
    const QString home = QDir::cleanPath(QDir::homePath());
    if (home != QStringLiteral("/")) {
        description.replace(QRegularExpression(starts + QRegularExpression::escape(home) + QStringLiteral("/")),
            QStringLiteral("~/"));
    }
    return description;
}

// What the user is told when the store action under `label` could not be
// saved: what did not happen, then why.
QString failureText(const QString& label, const QString& reason)
{
    static const QHash<QString, QString> notDone {
        {QStringLiteral("added"), QStringLiteral("i couldn't save this task")},
        {QStringLiteral("done"), QStringLiteral("i couldn't mark it done")},
        {QStringLiteral("reopened"), QStringLiteral("i couldn't reopen it")},
        {QStringLiteral("renamed"), QStringLiteral("i couldn't rename it")},
        {QStringLiteral("deleted"), QStringLiteral("i couldn't delete it")},
        {QStringLiteral("moved"), QStringLiteral("i couldn't move it")},
        {QStringLiteral("added to today"), QStringLiteral("i couldn't bring it into today")},
        {QStringLiteral("added all to today"), QStringLiteral("i couldn't bring them into today")},
        {QStringLiteral("extend timer"), QStringLiteral("i couldn't add the 10 minutes")},
        {QStringLiteral("undo"), QStringLiteral("i couldn't undo that")},
        {QStringLiteral("save colorway"), QStringLiteral("i couldn't keep that colour")},
        {QStringLiteral("save placement"), QStringLiteral("i couldn't remember this spot")},
        {QStringLiteral("save hidden leftovers"), QStringLiteral("i couldn't keep the leftovers folded")},
    };
    return notDone.value(label, QStringLiteral("i couldn't save that")) + QStringLiteral(": ") + reason;
}

// The most a new task's title takes where it is quoted away from its field:
// a toast by the character, an alert.
constexpr double kQuotedTitleWidth = 180;
constexpr double kAlertQuotedTitleWidth = 360;
// An alert names at most this many tasks, one a line, and counts the rest
// past the first of them, so that it fits a small screen however many wait.
constexpr int kAlertNamedTitles = 4;

// A title as it is quoted to the user: on one line, cut after whole words or
// characters to `width` in the task font, and kept apart from the sentence
// around it, so a title in a right-to-left script does not turn it around.
QString quotedTitle(const QString& title, double width, const TextMeasurer& measurer)
{
    const QString shown = TitleTruncator::fit(TitleParser::shownTitle(title), width, TaskFont::font(), measurer);
    return QStringLiteral("\u201C\u2068%1\u2069\u201D").arg(shown);
}

// A line of an alert that opens with a quoted title, marked as left to right:
// Qt's labels take a line's direction from its first strong letter, even one
// inside the title's isolate, and would set the whole line right to left
// after a title in Arabic or Hebrew.
QString leftToRightLine(const QString& line)
{
    return QChar(0x200E) + line;
}

// What the user is told of a new task that could not be saved once its field
// has closed: which task, then why.
QString notSavedText(const QString& title, const QString& reason, const TextMeasurer& measurer)
{
    return QStringLiteral("i couldn't save %1: %2").arg(quotedTitle(title, kQuotedTitleWidth, measurer), reason);
}

// What the user is told of a new task the add field warned about and closed
// on without them there to read why: which task, then the warning's first
// part (the rest speaks of the field).
QString notAddedText(const QString& title, const QString& warning, const TextMeasurer& measurer)
{
    const QString why = warning.section(QStringLiteral(" \u00B7 "), 0, 0);
    return QStringLiteral("i didn't add %1: %2").arg(quotedTitle(title, kQuotedTitleWidth, measurer), why);
}

// What the store action under `label` set out to do, worded to follow
// "Could not" in the log.
QString logAction(const QString& label)
{
    static const QHash<QString, QString> action {
        {QStringLiteral("added"), QStringLiteral("save the new task")},
        {QStringLiteral("done"), QStringLiteral("mark the task done")},
        {QStringLiteral("reopened"), QStringLiteral("reopen the task")},
        {QStringLiteral("renamed"), QStringLiteral("rename the task")},
        {QStringLiteral("deleted"), QStringLiteral("delete the task")},
        {QStringLiteral("moved"), QStringLiteral("move the task")},
        {QStringLiteral("added to today"), QStringLiteral("bring the leftover into today")},
        {QStringLiteral("added all to today"), QStringLiteral("bring the leftovers into today")},
        {QStringLiteral("extend timer"), QStringLiteral("add 10 minutes to the timer")},
        {QStringLiteral("undo"), QStringLiteral("undo the last change")},
        {QStringLiteral("save colorway"), QStringLiteral("save the colour scheme")},
        {QStringLiteral("save placement"), QStringLiteral("save the character's place")},
        {QStringLiteral("save hidden leftovers"), QStringLiteral("save the folded leftovers")},
        {QStringLiteral("refresh day"), QStringLiteral("refresh the day")},
        {QStringLiteral("pause timers"), QStringLiteral("pause the timers")},
        {QStringLiteral("resume timers"), QStringLiteral("resume the timers")},
        {QStringLiteral("save nudges"), QStringLiteral("save the check-in setting")},
        {QStringLiteral("remember the tour"), QStringLiteral("remember that the tour was seen")},
        {QStringLiteral("mark message shown"), QStringLiteral("mark the message shown")},
    };
    return action.value(label, label);
}

} // namespace

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
{
    const ViewContext context {services_.clock, services_.queue, services_.measurer};
    // These panels exist from the start, hidden, and the launch wires them;
    // each builds its window when it first shows. The add panel comes later,
    // with the shortcuts that open it.
    undoToast_ = std::make_unique<UndoToastPanel>(services_.screens, context, services_.windowSystem);
    messagePill_ = std::make_unique<MessagePillPanel>(services_.screens, context, services_.windowSystem);
    tour_ = std::make_unique<TourController>(TourController::Services {services_.screens, services_.pointer,
        services_.clock, services_.queue, services_.measurer, services_.windowSystem, services_.now});
}

AppDelegate::~AppDelegate()
{
    if (SettingsWindow::shared() == settings_.get()) {
        SettingsWindow::setShared(nullptr);
    }
    if (UpdateController::shared() == updates_.get()) {
        UpdateController::setShared(nullptr);
    }
}

bool AppDelegate::applicationDidFinishLaunching()
{
    // 2: the day clock, following the zone as it changes.
    clock_ = DayClock(CivilTime::system(), 4);

    // 3-4: the storage; its first error ends the launch.
    try {
        auto repository = services_.openRepository();
        store_ = std::make_shared<TaskStore>(std::move(repository), *clock_, services_.now);
    } catch (const std::exception& error) {
        failLaunchOnStorage(services_.alerts, error);
        return false;
    }

    // 5: open at login once, on the first launch of an installed program.
    if (services_.appInfo.identifier && !store_->setting(QStringLiteral("login.defaultApplied"))) {
        LoginItem::setEnabled(true, services_.loginItems);
        try {
            store_->setSetting(QStringLiteral("login.defaultApplied"), QStringLiteral("yes"));
        } catch (const std::exception&) {
            // Applied again at the next launch.
        }
    }

    // 6: the updater, present only with a secure feed and its key; the last
    // check's time lives in the settings like every other record.
    updates_ = std::make_unique<UpdateController>(services_.appInfo,
        UpdateController::Services {services_.http, services_.alerts, services_.urls, services_.queue,
            services_.clock, services_.power, [](const QString& line) { Log::app().error(line); },
            [store = store_](const QString& key) { return store->setting(key); },
            [store = store_](const QString& key, const QString& value) { store->setSetting(key, value); }});
    UpdateController::setShared(updates_.get());

    // 7: the character.
    notch_ = std::make_unique<NotchController>(*store_,
        NotchController::Services {services_.screens, services_.pointer, services_.clock, services_.queue,
            services_.measurer, services_.windowSystem});

    installPanelActions();     // 8
    installOverlayCallbacks(); // 9
    installPillCallbacks();    // 10

    // 11: nudges already due reach the queue while the scheduler is made.
    QPointer<AppDelegate> self(this);
    nudges_ = std::make_unique<NudgeScheduler>(*store_, services_.clock, services_.queue, services_.power,
        [self](const Nudge& nudge) {
            if (self) {
                self->enqueue(nudge);
            }
        });

    // A new zone moves every reminder's instant.
    connect(services_.watchers.timeZone.get(), &TimeZoneChanges::changed, this, [self] {
        if (self && self->nudges_) {
            self->nudges_->refresh();
        }
    });

    restoreSettings();           // 12-14
    installPlacementCallbacks(); // 15
    // 16: the window watchers come with the rest of what the first frame does not need.
    installTourHooks();          // 17
    makeSettingsWindow();        // 18, 20
    // 19: the check-ins, which read the idle times, come with the watchers.

    // The character follows a change of the displays first (its controller
    // heard of it before us); the tour card and the settings window then
    // follow it.
    connect(&services_.screens, &Screens::parametersChanged, this, [self] {
        if (self) {
            self->tour_->screensChanged();
            if (self->settings_) {
                self->settings_->keepOnScreen(self->services_.screens);
            }
        }
    });

    // 21: the tour starts a second after the first launch, until it has ended once.
    if (!store_->setting(QStringLiteral("tour.seen"))) {
        services_.queue.after(kTourStartDelay, [self] {
            if (self) {
                self->tour_->start();
            }
        });
    }

    installToastCallbacks();    // 22
    // 16, 19, 23-24 and the desktop's sleep, wake and appearance: started
    // once the character's first frame is on the screen when the launch may
    // wait.
    if (services_.waitsForFirstFrame) {
        const auto finish = [self] {
            if (self) {
                self->finishLaunching();
            }
        };
        notch_->panel().whenOnScreen(finish);
        services_.queue.after(kFirstFrameWait, finish);
    } else {
        finishLaunching();
    }

    // 25: the day rolls over at 04:00, and may have after sleep or a zone change.
    std::weak_ptr<TaskStore> weakStore = store_;
    dayWatcher_ = std::make_unique<DayWatcher>(*clock_, services_.clock, services_.queue,
        *services_.watchers.timeZone, [self, weakStore] {
            const auto store = weakStore.lock();
            if (!self || !store) {
                return;
            }
            self->runStoreAction(QStringLiteral("refresh day"), [store] { store->refreshDay(); });
            if (!store->canUndo()) {
                self->undoToast_->hide();
            }
        });

    observePower(); // 26
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        // Every way out ends the main loop, which says so on its way: a
        // quit, SIGTERM and a logout bank the running timer alike.
        connect(app, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
    }
    return true;
}

void AppDelegate::finishLaunching()
{
    if (addPanel_) {
        return;
    }
    // 16: the window watchers over the desktop services, opened now; a
    // clash or a full-screen program found now moves the character from
    // where its first frame showed it. 19: the check-ins, which read the
    // idle times; their first tick comes one interval from now.
    services_.watchers.open();
    startWatchers();
    makeCheckIns();
    // Sleep and wake from the system (the observers of step 26 are in place
    // already), and the desktop's colour scheme and reduce motion, which
    // keep their defaults until the desktop answers.
    services_.power.watchSleep();
    services_.appearance.follow();

    QPointer<AppDelegate> self(this);
    // 23: the add panel, following the character as it stands.
    addPanel_ = std::make_unique<AddTaskPanel>(
        services_.screens, services_.queue, services_.windowSystem, &services_.shortcuts.keyboardHold());
    addPanel_->setOpensUp(panelsOpenUp());
    addPanel_->setPalette(notch_->palette());
    installAddPanelCallbacks();

    // 24: the global shortcuts.
    hotkeys_ = std::make_unique<HotkeyController>(services_.shortcuts,
        [self] {
            if (self) {
                self->addTaskShortcut();
            }
        },
        [self] {
            if (self) {
                self->markDoneShortcut();
            }
        });
    // The list's add row shows the add shortcut as it is now.
    notch_->rootView().setAddShortcutText([self] {
        return self && self->hotkeys_ ? self->hotkeys_->displayText(HotkeyController::addTask) : std::nullopt;
    });
    tour_->shortcutTexts.add = [self] {
        return self && self->hotkeys_ ? self->hotkeys_->displayText(HotkeyController::addTask) : std::nullopt;
    };
    tour_->shortcutTexts.done = [self] {
        return self && self->hotkeys_ ? self->hotkeys_->displayText(HotkeyController::markDone) : std::nullopt;
    };
}

void AppDelegate::restoreSettings()
{
    const auto savedColorway = store_->setting(QStringLiteral("ghost.colorway"));
    const auto colorway = savedColorway ? colorwayFromString(*savedColorway) : std::nullopt;
    notch_->setColorway(colorway.value_or(Colorway::black));

    notch_->setLeftoversHiddenOn(store_->setting(QStringLiteral("leftovers.hiddenOn")));

    const auto savedPlacement = store_->setting(QStringLiteral("ghost.spot"));
    const auto placement = savedPlacement ? GhostPlacement::fromSaved(*savedPlacement) : std::nullopt;
    notch_->chosen = placement.value_or(GhostPlacement::spot(GhostSpot::notch));
    notch_->shownInNotch = notch_->placement().effective().isNotch();
    notch_->relayout(false);
}

void AppDelegate::failLaunchOnStorage(Alerts& alerts, const std::exception& error)
{
    const QString description = describe(error);
    Log::app().fault(QStringLiteral("Could not open the task database: %1").arg(description));
    const auto* storage = dynamic_cast<const StorageError*>(&error);
    explainStorageFailure(alerts, description, storage ? storage->kind() : StorageError::Kind::database);
}

void AppDelegate::explainStorageFailure(Alerts& alerts, const QString& description, StorageError::Kind kind)
{
    Alert alert;
    alert.style = Alert::Style::critical;
    alert.message = QStringLiteral("brindo couldn't open your task list");
    // Only named, never made: making it may be what failed.
    const QString folder = QDir::cleanPath(DataFolder::folder(DataFolder::applicationSupportPath()));
    // A folder the user may not write to is named as it is now: when the
    // data folder could not even be made, the one to look at is the nearest
    // folder above it that is there.
    QString existing = folder;
    while (!QFileInfo(existing).isDir() && QFileInfo(existing).path() != existing) {
        existing = QFileInfo(existing).path();
    }
    // What stands in the data folder's place is named in the advice; one
    // above it is named in the failure alone.
    std::optional<FileManager::NotAFolder> standing;
    if (kind == StorageError::Kind::notAFolder) {
        standing = FileManager::notAFolderAt(folder);
        if (standing && standing->path != folder) {
            standing.reset();
        }
    }
    alert.informativeText = storageFailureText(description, folder, kind, existing, standing);
    alert.buttons = {QStringLiteral("quit")};
    alerts.run(alert);
}

QString AppDelegate::storageFailureText(const QString& description, const QString& dataFolder,
    StorageError::Kind kind, const QString& writableFolder,
    const std::optional<FileManager::NotAFolder>& inPlaceOfDataFolder)
{
    // The advice says what to do; what went wrong is the description's to
    // say, after it, and is not said twice.
    QString advice;
    switch (kind) {
    case StorageError::Kind::notADatabase:
    case StorageError::Kind::invalidValue:
        // The file is the user's to restore or set aside: brindo never
        // deletes it. Its journal goes with it ("the files"), or SQLite would
        // play it back into the next, empty list.
        advice = QStringLiteral("brindo left the file as it is: put back %1 from a backup, or move the %1 files out "
                                "of that folder to start with an empty list.")
                     .arg(DataFolder::databaseFileName);
        break;
    case StorageError::Kind::newerSchema:
        advice = QStringLiteral("open it with the newer brindo that changed it.");
        break;
    case StorageError::Kind::readOnly:
        // The data folder, or the folder above it when it could not be made.
        advice = writableFolder.isEmpty() || writableFolder == dataFolder
            ? QStringLiteral("check the permissions of that folder and of the files in it, and that its disk isn't "
                             "mounted read-only.")
            : QStringLiteral("check the permissions of %1, and that its disk isn't mounted read-only.")
                  .arg(shownPath(writableFolder));
        break;
    case StorageError::Kind::diskFull:
        advice = QStringLiteral("free some space on that disk, then open brindo again.");
        break;
    case StorageError::Kind::notAFolder:
        // Moved, not removed: the file may be the user's; and a broken link
        // may point to the tasks on a disk that is not there now.
        if (inPlaceOfDataFolder) {
            advice = inPlaceOfDataFolder->what == FileManager::NotAFolder::What::brokenLink
                ? QStringLiteral("a broken link stands where brindo's data folder should be: bring back the folder "
                                 "it points to, or move the link away, then open brindo again.")
                : QStringLiteral("%1 stands where brindo's data folder should be: move it away, then open brindo "
                                 "again.")
                      .arg(inPlaceOfDataFolder->name);
            break;
        }
        [[fallthrough]];
    case StorageError::Kind::fileSystem:
        // What is not a folder may stand above the data folder: the failure
        // below names it where it was found.
        advice = QStringLiteral("check that folder and the folders above it: move away a file or a broken link that "
                                "stands where brindo needs a folder, then open brindo again.");
        break;
    case StorageError::Kind::inTheWay:
        // Only the user may remove it: brindo never writes through a link
        // nor takes a folder or pipe for its own.
        advice = QStringLiteral("what's named below is in brindo's way there, and brindo left it as it is: "
                                "remove it and start brindo again.");
        break;
    case StorageError::Kind::folderInTheWay:
        // Moved, not removed: the folder may hold something of the user's.
        advice = QStringLiteral("a folder stands where brindo's database file should be: move it away, then open "
                                "brindo again.");
        break;
    case StorageError::Kind::busy:
        advice = QStringLiteral("close the program that holds the task list (a backup tool or a database editor, "
                                "say) or let it finish, then open brindo again.");
        break;
    case StorageError::Kind::database:
        // Nothing more is known: the general advice.
        advice = QStringLiteral("try quitting other apps and opening brindo again. "
                                "if it keeps happening, check that your disk isn't full.");
        break;
    }
    return QStringLiteral("your tasks live in %1. %2\n\n(%3)")
        .arg(shownPath(dataFolder), advice, shownDescription(description, dataFolder));
}

void AppDelegate::observePower()
{
    // Sleep and quit bank the running timer's seconds; waking starts it again.
    QPointer<AppDelegate> self(this);
    std::weak_ptr<TaskStore> weakStore = store_;
    const auto setPaused = [self, weakStore](bool paused) {
        const auto store = weakStore.lock();
        if (!self || !store) {
            return;
        }
        self->runStoreAction(paused ? QStringLiteral("pause timers") : QStringLiteral("resume timers"),
            [store, paused] { store->setTimersPaused(paused); });
    };
    powerSubscriptions_.push_back(
        services_.power.subscribe(PowerEvents::Event::willSleep, [setPaused] { setPaused(true); }));
    powerSubscriptions_.push_back(
        services_.power.subscribe(PowerEvents::Event::didWake, [setPaused] { setPaused(false); }));
    // The day and the notch are looked at again after a sleep.
    powerSubscriptions_.push_back(services_.power.subscribe(PowerEvents::Event::didWake, [self] {
        if (!self) {
            return;
        }
        if (self->dayWatcher_) {
            self->dayWatcher_->systemDidWake();
        }
        if (self->clashWatcher_) {
            self->clashWatcher_->systemDidWake();
        }
    }));
}

void AppDelegate::applicationWillTerminate()
{
    if (!store_) {
        return;
    }
    // Nobody can be asked now (SIGTERM, a logout): a task typed but not saved
    // is tried once more, the other program has likely let go by now, and the
    // log keeps it when it still cannot be saved. A quit asked for here has
    // tried already.
    if (const std::optional<QString> failure = saveUnsavedTasks()) {
        loseUnsavedTasks(*failure);
    }
    const auto store = store_;
    runStoreAction(QStringLiteral("pause timers"), [store] { store->setTimersPaused(true); });
}

std::optional<QString> AppDelegate::saveUnsavedTasks()
{
    // The first that fails stops the rest: what kept it out (a lock held,
    // a full disk) keeps them out too, and each try may wait 5 s.
    while (store_ && addPanel_ && addPanel_->unsavedText()) {
        const auto store = store_;
        const QString text = *addPanel_->unsavedText();
        const QString label = QStringLiteral("added");
        if (std::optional<QString> failure = runStoreAction(label, [store, text] { store->add(text, false); })) {
            // Kept for the next opening, which says why this try failed.
            addPanel_->setUnsavedReason(failureText(label, *failure));
            return failure;
        }
        addPanel_->forgetUnsaved();
    }
    return std::nullopt;
}

void AppDelegate::loseUnsavedTasks(const QString& reason)
{
    while (addPanel_ && addPanel_->unsavedText()) {
        logLostTask(*addPanel_->unsavedText(), reason);
        addPanel_->forgetUnsaved();
    }
}

void AppDelegate::logLostTask(const QString& text, const QString& reason)
{
    // In full: the log is where the words can still be found.
    Log::app().error(QStringLiteral("Could not save the new task \"%1\" before quitting, and it is lost: %2")
            .arg(text, reason));
}

void AppDelegate::buildTrayMenu(QMenu& menu)
{
    menu.clear();
    QPointer<AppDelegate> self(this);
    menu.addAction(QStringLiteral("Settings…"), &menu, [self] {
        if (self) {
            self->openSettings();
        }
    });
    if (hasUpdater()) {
        menu.addAction(QStringLiteral("Check for Updates…"), &menu, [self] {
            if (self) {
                self->checkForUpdates();
            }
        });
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Quit brindo"), &menu, [self] {
        if (self) {
            self->quit();
        }
    });
}

void AppDelegate::quit()
{
    // A title being typed ends here: the keyboard is the user's for what
    // the quit may ask.
    if (addPanel_) {
        addPanel_->close();
    }
    // Asked for here, the quit can ask back: a task typed but not saved is
    // tried once more, and when it still cannot be saved the user chooses.
    if (const std::optional<QString> failure = saveUnsavedTasks()) {
        if (services_.alerts.run(unsavedTaskAlert(addPanel_->unsavedTexts(), *failure)) != kQuitAnyway) {
            // Kept for the next opening of the field.
            return;
        }
        loseUnsavedTasks(*failure);
    }
    services_.power.requestQuit();
}

Alert AppDelegate::unsavedTaskAlert(const QStringList& texts, const QString& reason) const
{
    const auto quoted = [this](const QString& text) {
        return leftToRightLine(quotedTitle(text, kAlertQuotedTitleWidth, services_.measurer));
    };
    Alert alert;
    alert.style = Alert::Style::warning;
    if (texts.size() == 1) {
        alert.message = QStringLiteral("brindo couldn't save a task you typed");
        alert.informativeText = QStringLiteral("%1 isn't in your list: %2. quit now and the task is lost; keep brindo "
                                               "open and it waits in the add field for another try.")
                                    .arg(quoted(texts.front()), reason);
    } else {
        // Every task a quit would lose is named, one a line: the first few,
        // and how many more.
        const qsizetype named = texts.size() <= kAlertNamedTitles ? texts.size() : kAlertNamedTitles - 1;
        QStringList lines;
        for (qsizetype index = 0; index < named; ++index) {
            lines.append(quoted(texts[index]));
        }
        if (named < texts.size()) {
            lines.append(QStringLiteral("and %1 more").arg(texts.size() - named));
        }
        alert.message = QStringLiteral("brindo couldn't save %1 tasks you typed").arg(texts.size());
        alert.informativeText = QStringLiteral("they aren't in your list: %1.\n\n%2\n\nquit now and %3; keep brindo "
                                               "open and they wait in the add field for another try.")
                                    .arg(reason, lines.join(QLatin1Char('\n')),
                                        texts.size() == 2 ? QStringLiteral("both are lost")
                                                          : QStringLiteral("all %1 are lost").arg(texts.size()));
    }
    // What loses nothing answers a key pressed by habit: Return, Escape and
    // closing the alert keep brindo open; quitting takes a deliberate choice.
    alert.buttons = {QStringLiteral("quit anyway"), QStringLiteral("keep brindo open")};
    alert.defaultButton = kKeepBrindoOpen;
    alert.cancelButton = kKeepBrindoOpen;
    return alert;
}

void AppDelegate::makeSettingsWindow()
{
    QPointer<AppDelegate> self(this);
    std::weak_ptr<TaskStore> weakStore = store_;
    SettingsWindow::Services settings {
        ViewContext {services_.clock, services_.queue, services_.measurer},
        services_.appInfo,
        services_.urls,
        updates_->hasUpdater() ? updates_.get() : nullptr,
    };
    LoginItemService& loginItems = services_.loginItems;
    settings.loginStatus = [&loginItems] {
        return loginItems.status() == LoginItemService::Status::enabled ? SettingsView::LoginStatus::enabled
                                                                        : SettingsView::LoginStatus::other;
    };
    settings.setOpensAtLogin = [&loginItems](bool on) { LoginItem::setEnabled(on, loginItems); };
    settings.makeRecorder = [self](const QString& name) -> QWidget* {
        return self && self->hotkeys_ ? self->hotkeys_->makeRecorder(name) : nullptr;
    };
    Appearance& appearance = services_.appearance;
    settings.colorScheme = [&appearance] {
        return appearance.isDark() ? SettingsView::ColorScheme::dark : SettingsView::ColorScheme::light;
    };
    settings_ = std::make_unique<SettingsWindow>(std::move(settings));
    SettingsWindow::setShared(settings_.get());
    appearance.onChange = [self] {
        if (self && self->settings_) {
            self->settings_->appearanceChanged();
        }
    };

    // 18: "show me around again".
    settings_->onTakeTour = [self] {
        if (self) {
            self->tour_->start();
        }
    };
    // 20: check-in nudges, kept by the check-in controller, which writes
    // them; the store answers for it until it is made.
    settings_->nudgesOn = [self, weakStore] {
        if (self && self->checkIns_) {
            return self->checkIns_->nudgesOn();
        }
        const auto store = weakStore.lock();
        return !store || store->setting(CheckInController::kOnKey) != CheckInController::kOff;
    };
    settings_->setNudgesOn = [self, weakStore](bool on) {
        const auto store = weakStore.lock();
        if (!self || !store) {
            return;
        }
        CheckInController* checkIns = self->checkIns_.get();
        self->runStoreAction(QStringLiteral("save nudges"), [checkIns, store, on] {
            if (checkIns) {
                checkIns->setNudgesOn(on);
            } else {
                store->setSetting(CheckInController::kOnKey, on ? std::nullopt : std::optional(CheckInController::kOff));
            }
        });
    };
}

void AppDelegate::startWatchers()
{
    QPointer<AppDelegate> self(this);
    WatcherServices& watchers = services_.watchers;
    clashWatcher_ = std::make_unique<NotchClashWatcher>(*watchers.windows, *watchers.workspace, services_.screens,
        services_.queue, [self](bool taken) {
            // A change carries the character to its new place: the controller
            // starts that one move itself.
            if (self && self->notch_) {
                self->notch_->setNotchTaken(taken);
            }
        });
    fullScreenWatcher_ = std::make_unique<FullScreenWatcher>(*watchers.windows, *watchers.workspace,
        services_.screens, services_.queue, [self](bool inFront) {
            if (self && self->notch_) {
                self->notch_->setFullScreenAppInFront(inFront);
            }
        });
}

void AppDelegate::makeCheckIns()
{
    QPointer<AppDelegate> self(this);
    const ViewContext context {services_.clock, services_.queue, services_.measurer};
    checkInBubble_ = std::make_unique<TourBubble>(services_.screens, services_.pointer, context, services_.windowSystem);
    TourBubble* bubble = checkInBubble_.get();
    CheckInController::Speech speech;
    speech.say = [bubble](const TourLine& line, bool happy) { bubble->say(line, happy); };
    speech.queue = [bubble](const TourLine& line, bool happy) { bubble->queue(line, happy); };
    checkIns_ = std::make_unique<CheckInController>(*store_, services_.clock, services_.queue,
        *services_.watchers.idle, speech, [](const QString& line) { Log::app().info(line); });
    // Quiet while the list is open, the add panel is open, a drag runs or a tour runs.
    checkIns_->canShow = [self] {
        if (!self || !self->notch_) {
            return false;
        }
        const NotchController& notch = *self->notch_;
        return !notch.windowIsExpanded() && !notch.isInputOpen && !notch.dragOffset() && !self->tour_->isRunning();
    };
    checkIns_->onShown = [self] {
        if (self && self->notch_) {
            self->notch_->playCheckInHop();
        }
    };
}

void AppDelegate::installTourHooks()
{
    QPointer<AppDelegate> self(this);
    std::weak_ptr<TaskStore> weakStore = store_;
    tour_->isInNotch = [self] {
        return !self || !self->notch_ || self->notch_->placement().effective().isNotch();
    };
    tour_->hasCurrentTask = [weakStore] {
        const auto store = weakStore.lock();
        return store && store->state().currentTask().has_value();
    };
    tour_->colorway = [self] { return self && self->notch_ ? self->notch_->colorway() : Colorway::black; };
    tour_->placement = [self] {
        return self && self->notch_ ? self->notch_->placement().effective() : GhostPlacement::spot(GhostSpot::notch);
    };
    tour_->ghostFrame = [self] { return self && self->notch_ ? self->notch_->panel().frame() : Rect {}; };
    tour_->onFinish = [self, weakStore] {
        const auto store = weakStore.lock();
        if (self && store) {
            self->runStoreAction(QStringLiteral("remember the tour"),
                [store] { store->setSetting(QStringLiteral("tour.seen"), QStringLiteral("yes")); });
        }
    };
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the program passes here, also while the add panel is
    // being destroyed: the field is asked for only for a key press.
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    // A shortcut recorder that listens takes every key as the one to record.
    // The add field has a title ended before it showed without being the
    // active window.
    const bool ours = QApplication::activeWindow() != nullptr
        || (addPanel_ && watched == static_cast<QObject*>(addPanel_->field()));
    if (ours && !qobject_cast<ShortcutRecorder*>(QApplication::focusWidget())) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_Comma) {
            openSettings();
            return true;
        }
        if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_Q) {
            quit();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::openSettings()
{
    if (!settings_) {
        return;
    }
    // What is typed next is for the settings window: an open add field
    // closes first, giving the focus up, and keeps no keys.
    if (addPanel_) {
        addPanel_->close();
    }
    settings_->show();
}

bool AppDelegate::hasUpdater() const
{
    return updates_ && updates_->hasUpdater();
}

void AppDelegate::checkForUpdates()
{
    if (hasUpdater()) {
        updates_->checkNow();
    }
}

// MARK: The change pipeline

std::optional<QString> AppDelegate::runStoreAction(const QString& label, const std::function<void()>& action)
{
    // The action may wait seconds on another program, and nothing moves or
    // is painted meanwhile: what shows when it starts stands for all that
    // time. The character's layout comes to rest where it is going, the
    // toast where it goes with it, a failure just told shows whole beside it
    // (drawn with it), and every window whose picture is behind what it holds
    // is drawn.
    if (notch_) {
        notch_->settle(addPanel_ && addPanel_->isOpen() && addPanel_->showsAnything());
        reaimToast();
    }
    if (undoToast_->showFailureNow() && notch_) {
        notch_->panel().drawNow();
    }
    Panel::drawPendingNow();
    try {
        action();
    } catch (const TaskRuleError& error) {
        // An empty title is the user's to fix, not a failure. A task the list
        // no longer holds was asked for by a view a moment behind, which the
        // next layout puts right.
        if (error.kind() != TaskRuleError::Kind::emptyTitle) {
            Log::app().error(QStringLiteral("Could not %1: %2").arg(logAction(label), describe(error)));
        }
    } catch (const StorageError& error) {
        Log::app().error(QStringLiteral("Could not %1: %2").arg(logAction(label), describe(error)));
        return error.reason();
    } catch (const std::exception& error) {
        Log::app().error(QStringLiteral("Could not %1: %2").arg(logAction(label), describe(error)));
        return QStringLiteral("something went wrong");
    }
    return std::nullopt;
}

std::optional<QString> AppDelegate::change(const QString& label, std::optional<qint64> target,
    const std::function<void()>& action, FailureShown shown)
{
    if (!store_ || !notch_) {
        return std::nullopt;
    }
    const DayState before = store_->state();
    // The store publishes only what it saved: after a failure the list
    // shows the day as stored, and nothing of the change is kept to be
    // written by a later one.
    const std::optional<QString> failure = runStoreAction(label, action);
    notch_->relayout(false);
    reportToTour(before, store_->state());
    if (failure) {
        if (shown == FailureShown::inToast) {
            tellFailure(label, *failure);
        }
    } else if (store_->state() != before && store_->canUndo()) {
        undoTarget_ = target;
        undoToast_->show(toastAnchor(), notch_->notchCenterX());
    }
    return failure;
}

bool AppDelegate::runStoreActionOrTell(const QString& label, const std::function<void()>& action)
{
    if (const std::optional<QString> failure = runStoreAction(label, action)) {
        tellFailure(label, *failure);
        return false;
    }
    return true;
}

void AppDelegate::tellFailure(const QString& label, const QString& reason)
{
    if (notch_) {
        undoToast_->showFailure(failureText(label, reason), toastAnchor(), notch_->notchCenterX());
    }
}

Rect AppDelegate::toastAnchor() const
{
    if (const auto& shown = messagePill_->shownFrame()) {
        return *shown;
    }
    if (!notch_) {
        return Rect {};
    }
    const Rect character = notch_->windowIsExpanded() ? notch_->expandedFrame() : notch_->compactFrame();
    // The open add field hangs from the character, and its warning line may
    // be saying why a task was not saved: the toast goes past the field, so
    // neither message covers the other.
    if (addPanel_ && addPanel_->isOpen() && !addPanel_->isConcealed()) {
        return character.united(addPanel_->openFrame());
    }
    return character;
}

void AppDelegate::undoLastChange()
{
    if (!store_) {
        return;
    }
    const auto store = store_;
    runStoreActionOrTell(QStringLiteral("undo"), [store] { store->undo(); });
    if (undoTarget_ && notch_) {
        const qint64 target = *undoTarget_;
        const auto& tasks = store_->state().tasks;
        const bool back = std::any_of(tasks.begin(), tasks.end(), [target](const TaskItem& task) {
            return task.id == target;
        });
        if (back) {
            notch_->flash({target});
        }
    }
    undoTarget_.reset();
}

void AppDelegate::reportToTour(const DayState& before, const DayState& after)
{
    if (!tour_ || !tour_->isRunning()) {
        return;
    }
    QSet<qint64> known;
    for (const TaskItem& task : before.tasks) {
        if (task.id) {
            known.insert(*task.id);
        }
    }
    bool added = false;
    bool hasTimer = false;
    bool hasReminder = false;
    for (const TaskItem& task : after.tasks) {
        if (task.id && !known.contains(*task.id)) {
            added = true;
            hasTimer = hasTimer || task.durationMinutes.has_value();
            hasReminder = hasReminder || task.scheduledMinute.has_value();
        }
    }
    if (added) {
        handleTour(TourEvent::taskAdded(hasTimer, hasReminder));
    }
    if (after.doneCount() > before.doneCount()) {
        handleTour(TourEvent::taskFinished());
    }
}

void AppDelegate::handleTour(const TourEvent& event)
{
    if (tour_) {
        tour_->handle(event);
    }
}

// MARK: Panel actions

void AppDelegate::installPanelActions()
{
    QPointer<AppDelegate> self(this);
    std::weak_ptr<TaskStore> weakStore = store_;
    // Each action reaches the delegate weakly and the store strongly while it runs.
    const auto withStore = [self, weakStore](auto body) {
        return [self, weakStore, body](auto&&... args) {
            const auto store = weakStore.lock();
            if (self && store) {
                body(*self, store, args...);
            }
        };
    };

    PanelActions actions;
    actions.setDone = withStore([](AppDelegate& app, std::shared_ptr<TaskStore> store, qint64 id, bool done) {
        app.change(done ? QStringLiteral("done") : QStringLiteral("reopened"), id,
            [store, id, done] { store->setDone(done, id); });
    });
    actions.rename = withStore([](AppDelegate& app, std::shared_ptr<TaskStore> store, qint64 id, const QString& text) {
        app.change(QStringLiteral("renamed"), id, [store, id, text] { store->editTitle(id, text); });
    });
    actions.deleteTask = withStore([](AppDelegate& app, std::shared_ptr<TaskStore> store, qint64 id) {
        app.change(QStringLiteral("deleted"), id, [store, id] { store->deleteTask(id); });
    });
    actions.bringIn = withStore([](AppDelegate& app, std::shared_ptr<TaskStore> store, qint64 id) {
        app.change(QStringLiteral("added to today"), id, [store, id] { store->bringIn(id); });
    });
    actions.bringInAll = withStore([](AppDelegate& app, std::shared_ptr<TaskStore> store) {
        app.change(QStringLiteral("added all to today"), std::nullopt, [store] { store->bringInAll(); });
    });
    actions.hideLeftovers = withStore([](AppDelegate& app, std::shared_ptr<TaskStore> store, const QString& day) {
        app.runStoreActionOrTell(QStringLiteral("save hidden leftovers"),
            [store, day] { store->setSetting(QStringLiteral("leftovers.hiddenOn"), day); });
    });
    actions.move = withStore([](AppDelegate& app, std::shared_ptr<TaskStore> store, qint64 id, int index) {
        app.change(QStringLiteral("moved"), id, [store, id, index] { store->move(id, index); });
    });
    actions.add = [self, weakStore](const QString& text) {
        const auto store = weakStore.lock();
        if (!self || !store) {
            return false;
        }
        // The add row keeps its text unless the task really went in, and
        // says in its warning line why it could not be saved.
        const DayState before = store->state();
        const QString label = QStringLiteral("added");
        if (const auto failure = self->change(
                label, std::nullopt, [store, text] { store->add(text, false); }, FailureShown::byCaller)) {
            if (self->notch_) {
                // The controller's own entry of the table: the row's warning line.
                const auto setAddWarning = self->notch_->model().actions.setAddWarning;
                setAddWarning(failureText(label, *failure));
            }
        }
        return store->state() != before;
    };
    actions.warningBeforeAdding = [self](const QString& text) -> std::optional<QString> {
        return self ? self->warningBeforeAdding(text) : std::nullopt;
    };
    actions.openSettings = [self] {
        if (self) {
            self->openSettings();
        }
    };
    actions.setColorway = [self](Colorway colorway) {
        if (self) {
            self->pickColorway(colorway);
        }
    };
    notch_->setActions(actions);
}

std::optional<QString> AppDelegate::warningBeforeAdding(const QString& text) const
{
    if (!store_ || store_->scheduleHasPassed(text) != true) {
        return std::nullopt;
    }
    const auto minute = TitleParser::parse(text).scheduledMinute;
    if (!minute) {
        return std::nullopt;
    }
    return TitleParser::formatMinuteOfDay(static_cast<int>(*minute))
        + QStringLiteral(" already passed today · enter again to add anyway");
}

QString AppDelegate::tourName(Colorway colorway)
{
    switch (colorway) {
    case Colorway::black: return QStringLiteral("black");
    case Colorway::light: return QStringLiteral("light");
    case Colorway::lavender: return QStringLiteral("lavender");
    case Colorway::mint: return QStringLiteral("mint");
    case Colorway::babyBlue: return QStringLiteral("baby blue");
    case Colorway::babyPink: return QStringLiteral("baby pink");
    }
    return QStringLiteral("black");
}

void AppDelegate::pickColorway(Colorway colorway)
{
    if (!store_) {
        return;
    }
    // The colour shows once it is stored: one that could not be kept would
    // be gone at the next launch.
    const auto store = store_;
    if (!runStoreActionOrTell(QStringLiteral("save colorway"),
            [store, colorway] { store->setSetting(QStringLiteral("ghost.colorway"), toString(colorway)); })) {
        return;
    }
    if (notch_) {
        notch_->setColorway(colorway);
    }
    handleTour(TourEvent::colorPicked(tourName(colorway)));
}

// MARK: Following the character

bool AppDelegate::panelsOpenUp() const
{
    // While the character is dragged every panel opens downwards.
    return notch_ && notch_->placement().opensUp();
}

void AppDelegate::installOverlayCallbacks()
{
    QPointer<AppDelegate> self(this);
    notch_->onVisibleFrameChange = [self](const Rect&) {
        if (self && self->notch_) {
            self->visibleFrameChanged();
        }
    };
    notch_->onWillExpand = [self] {
        if (self) {
            self->messagePill_->hide();
            self->handleTour(TourEvent::panelOpened());
        }
    };
    notch_->onWillCollapse = [self](const Rect& compact, double duration) {
        // While a pill shows, the toast hangs from the pill and stays put.
        if (self && self->notch_ && !self->messagePill_->shownFrame()) {
            self->undoToast_->reposition(compact, self->notch_->notchCenterX(), true, duration);
        }
    };
}

void AppDelegate::visibleFrameChanged()
{
    const bool up = panelsOpenUp();
    const Palette palette = notch_->palette();
    messagePill_->setOpensUp(up);
    undoToast_->setOpensUp(up);
    undoToast_->setColumn(notch_->column());
    messagePill_->setPalette(palette);
    undoToast_->setPalette(palette);
    if (addPanel_) {
        addPanel_->setOpensUp(up);
        addPanel_->setPalette(palette);
        addPanel_->follow(notch_->compactFrame());
    }
    messagePill_->follow(notch_->compactFrame());
    undoToast_->reposition(toastAnchor(), notch_->notchCenterX(), false, 0);
    showNextMessage();
}

void AppDelegate::reaimToast()
{
    if (notch_) {
        undoToast_->reposition(toastAnchor(), notch_->notchCenterX(), false, 0);
    }
}

void AppDelegate::installPlacementCallbacks()
{
    QPointer<AppDelegate> self(this);
    std::weak_ptr<TaskStore> weakStore = store_;
    // A place that could not be stored is not taken: the character goes back.
    notch_->onPlacementChosen = [self, weakStore](const GhostPlacement& placement) {
        const auto store = weakStore.lock();
        return !self || !store
            || self->runStoreActionOrTell(QStringLiteral("save placement"),
                [store, placement] { store->setSetting(QStringLiteral("ghost.spot"), placement.saved()); });
    };
    notch_->onDragBegan = [self] {
        if (!self || !self->notch_) {
            return;
        }
        NotchController& notch = *self->notch_;
        // The add shortcut opens nothing while the character is dragged:
        // what is typed after it goes on to the application in front.
        self->services_.shortcuts.keyboardHold().setDragging(true);
        self->messagePill_->hide();
        const bool wasAttached = notch.isMessageAttached();
        notch.setMessageAttached(false);
        if (wasAttached) {
            notch.relayout(!notch.dragOffset() && !notch.isStartingDrag());
        }
        self->undoToast_->hide();
        self->handleTour(TourEvent::dragStarted());
    };
    notch_->onDropped = [self](const GhostPlacement& placement) {
        if (self) {
            self->services_.shortcuts.keyboardHold().setDragging(false);
            self->handleTour(TourEvent::ghostDropped(placement.isNotch()));
        }
    };
}

void AppDelegate::installToastCallbacks()
{
    QPointer<AppDelegate> self(this);
    std::weak_ptr<TaskStore> weakStore = store_;
    undoToast_->onUndo = [self] {
        if (self) {
            self->undoLastChange();
        }
    };
    undoToast_->onExpire = [weakStore] {
        if (const auto store = weakStore.lock()) {
            store->discardUndo();
        }
    };
    undoToast_->onHoverChange = [self](bool inside) {
        if (self && self->notch_) {
            self->notch_->mouseInToast = inside;
            self->notch_->hoverChanged();
        }
    };
}

void AppDelegate::installAddPanelCallbacks()
{
    QPointer<AppDelegate> self(this);
    std::weak_ptr<TaskStore> weakStore = store_;
    addPanel_->willDismiss = [self] {
        if (self && self->notch_) {
            self->notch_->isInputOpen = false;
            self->notch_->inputFieldHeight = kInputFieldHeight;
            self->notch_->relayout(true);
            // The toast lay past the field: it follows the character's area up.
            self->undoToast_->reposition(self->toastAnchor(), self->notch_->notchCenterX(), true,
                NotchController::kLayoutGlideDuration);
        }
    };
    addPanel_->onDismiss = [self] {
        if (self) {
            self->showNextMessage();
        }
    };
    addPanel_->warningBeforeAdding = [self](const QString& text) -> std::optional<AddTaskPanel::Refusal> {
        if (!self) {
            return std::nullopt;
        }
        const std::optional<QString> warning = self->warningBeforeAdding(text);
        if (!warning) {
            return std::nullopt;
        }
        return AddTaskPanel::Refusal {*warning, notAddedText(text, *warning, self->services_.measurer)};
    };
    // The toast lies past the field: it moves with the field's warning line,
    // along the same slide.
    addPanel_->onOpenFrameChange = [self] {
        if (self && self->notch_) {
            self->undoToast_->reposition(
                self->toastAnchor(), self->notch_->notchCenterX(), true, AddTaskPanel::kSlideSeconds);
        }
    };
    // A task that could not be saved is kept by the panel, which says why in
    // its warning line or, once closed, has the character say it.
    addPanel_->onSubmit = [self, weakStore](
                              const QString& text, bool makeCurrent) -> std::optional<AddTaskPanel::Refusal> {
        const auto store = weakStore.lock();
        if (!self || !store) {
            return std::nullopt;
        }
        const QString label = QStringLiteral("added");
        // The word that an earlier task was not saved, still showing.
        const std::optional<QString> told = self->undoToast_->failure();
        const auto failure = self->change(
            label, std::nullopt, [store, text, makeCurrent] { store->add(text, makeCurrent); },
            FailureShown::byCaller);
        if (!failure) {
            // Another add typed while that task's save waited, saved now, does
            // not take the word away a moment after it came: it stays, for its
            // time, in place of this add's offer to undo.
            const std::optional<QString> kept = self->addPanel_->unsavedText();
            if (self->notch_ && told && told == self->toldUnsaved_ && kept && *kept != text) {
                self->undoToast_->showFailure(*told, self->toastAnchor(), self->notch_->notchCenterX());
            }
            return std::nullopt;
        }
        return AddTaskPanel::Refusal {
            failureText(label, *failure), notSavedText(text, *failure, self->services_.measurer)};
    };
    // The panel closed on a text it did not add, the user typing elsewhere:
    // told by the character, where a change's result shows.
    addPanel_->onNotAdded = [self](const QString& elsewhere) {
        if (self && self->notch_) {
            self->toldUnsaved_ = elsewhere;
            self->undoToast_->showFailure(elsewhere, self->toastAnchor(), self->notch_->notchCenterX());
        }
    };
}

void AppDelegate::addTaskShortcut()
{
    if (!notch_ || !addPanel_ || notch_->dragOffset()) {
        // No field opens: the keys the shortcut held go back where they were typed.
        services_.shortcuts.keyboardHold().release();
        return;
    }
    handleTour(TourEvent::addFieldOpened());
    messagePill_->hide();
    notch_->collapse(false);
    notch_->isInputOpen = true;
    notch_->inputFieldHeight = kInputFieldHeight;
    // The field shows once the bar has widened into the input area; the
    // bar's completion comes before relayout returns when it is open
    // already or jumps there.
    std::function<void()> barOpened;
    const auto openedAlready = std::make_shared<bool>(false);
    if (!addPanel_->isOpen()) {
        QPointer<AppDelegate> self(this);
        barOpened = [self, openedAlready, opening = ++addPanelOpenings_] {
            *openedAlready = true;
            if (self && self->addPanel_ && self->addPanelOpenings_ == opening) {
                self->addPanel_->areaOpened();
            }
        };
    }
    notch_->relayout(true, barOpened);
    addPanel_->show(notch_->compactFrame(), kAddPanelDelay, *openedAlready);
    reaimToast();
}

void AppDelegate::markDoneShortcut()
{
    if (!store_) {
        return;
    }
    const auto current = store_->state().currentTask();
    const std::optional<qint64> target = current ? current->id : std::nullopt;
    const auto store = store_;
    change(QStringLiteral("done"), target, [store] { store->completeCurrent(); });
}

// MARK: Nudges

void AppDelegate::installPillCallbacks()
{
    QPointer<AppDelegate> self(this);
    messagePill_->onButton = [self](PillMessage::Button button) {
        if (self) {
            self->pillButton(static_cast<int>(button));
        }
    };
    messagePill_->onHidden = [self] {
        if (self) {
            self->pillHidden();
        }
    };
}

namespace {

bool sameNudge(const Nudge& a, const Nudge& b)
{
    return a.taskID == b.taskID && a.kind == b.kind;
}

PillMessage messageFor(const Nudge& nudge)
{
    if (nudge.kind == NudgeKind::timeUp) {
        return PillMessage::timeUp(nudge.durationMinutes ? std::optional<int>(static_cast<int>(*nudge.durationMinutes))
                                                         : std::nullopt);
    }
    const QString when = nudge.scheduledMinute
        ? TitleParser::formatMinuteOfDay(static_cast<int>(*nudge.scheduledMinute))
        : QStringLiteral("time");
    return PillMessage {QStringLiteral("it's %1: %2").arg(when, TitleParser::shownTitle(nudge.title)), {}};
}

} // namespace

void AppDelegate::enqueue(const Nudge& nudge)
{
    const bool queued = std::any_of(messageQueue_.begin(), messageQueue_.end(),
        [&nudge](const Nudge& waiting) { return sameNudge(waiting, nudge); });
    if (queued || (shownNudge_ && sameNudge(*shownNudge_, nudge))) {
        return;
    }
    messageQueue_.push_back(nudge);
    showNextMessage();
}

void AppDelegate::showNextMessage()
{
    if (!store_ || !notch_) {
        return;
    }
    if (shownNudge_ || messagePill_->isShowing() || notch_->windowIsExpanded() || notch_->isInputOpen) {
        return;
    }
    while (!messageQueue_.empty()) {
        const Nudge candidate = messageQueue_.front();
        messageQueue_.pop_front();

        // The task may have been finished, deleted or re-timed while it waited.
        const QDateTime now = services_.now();
        const auto pending = store_->pendingNudges();
        const bool stillDue = std::any_of(pending.begin(), pending.end(), [&](const Nudge& nudge) {
            return sameNudge(nudge, candidate) && nudge.dueAt <= now;
        });
        if (!stillDue) {
            continue;
        }

        shownNudge_ = candidate;
        const auto store = store_;
        runStoreAction(QStringLiteral("mark message shown"),
            [store, candidate] { store->markNudged(candidate.taskID, candidate.kind); });
        const Rect before = notch_->compactFrame();
        const PillMessage message = messageFor(candidate);
        notch_->messageWidth = MessagePillPanel::idealWidth(message, services_.measurer);
        notch_->setMessageAttached(true);
        const double delay = notch_->compactFrame() == before ? 0 : kMessageDelay;

        QPointer<AppDelegate> self(this);
        services_.queue.after(delay, [self, candidate] {
            if (!self || !self->notch_ || self->shownNudge_ != candidate) {
                return;
            }
            self->messagePill_->show(messageFor(candidate), self->notch_->compactFrame());
            self->reaimToast();
        });
        return;
    }
}

void AppDelegate::pillButton(int raw)
{
    if (!shownNudge_ || !store_) {
        return;
    }
    const qint64 id = shownNudge_->taskID;
    const auto store = store_;
    switch (static_cast<PillMessage::Button>(raw)) {
    case PillMessage::Button::done:
        change(QStringLiteral("done"), id, [store, id] { store->setDone(true, id); });
        break;
    case PillMessage::Button::plusTen:
        change(QStringLiteral("extend timer"), id, [store, id] { store->extendTimer(id, 10); });
        break;
    case PillMessage::Button::dismiss:
        break;
    }
}

void AppDelegate::pillHidden()
{
    if (!notch_) {
        return;
    }
    shownNudge_.reset();
    notch_->setMessageAttached(false);
    reaimToast();
    showNextMessage();
}

} // namespace brindo
