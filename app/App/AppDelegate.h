#pragma once

#include "core/Model/DayClock.h"
#include "core/Model/DayState.h"
#include "core/Nudge.h"
#include "core/Persistence/FileManager.h"
#include "core/Persistence/StorageError.h"
#include "core/Persistence/TaskRepository.h"
#include "core/TourEvent.h"
#include "platform/AppInfo/AppInfo.h"
#include "platform/Geometry/Geometry.h"
#include "platform/Observation/Observation.h"
#include "platform/Panels/WindowSystem.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace brindo {

class AddTaskPanel;
struct Alert;
class Alerts;
class Appearance;
class GlobalShortcuts;
class HttpFetch;
class SettingsWindow;
class UpdateController;
class UrlOpener;
class CheckInController;
class Clock;
class DayWatcher;
class FullScreenWatcher;
class HotkeyController;
class LoginItemService;
class MainQueue;
class MessagePillPanel;
class NotchClashWatcher;
class NotchController;
class NudgeScheduler;
class Pointer;
class PowerEvents;
class Screens;
class TaskStore;
class TextMeasurer;
class TourBubble;
class TourController;
struct WatcherServices;
class UndoToastPanel;
struct PanelActions;
enum class Colorway;

// The application's spine: it opens the task database, builds the overlay and
// every panel, wires them together with callbacks and runs every change of
// the list through one pipeline. It lives for the whole run.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    // Everything the delegate takes from the world, so tests can bring fakes.
    struct Services {
        Clock& clock;
        MainQueue& queue;
        Screens& screens;
        Pointer& pointer;
        const TextMeasurer& measurer;
        PowerEvents& power;
        Alerts& alerts;
        LoginItemService& loginItems;
        GlobalShortcuts& shortcuts;
        HttpFetch& http;
        UrlOpener& urls;
        Appearance& appearance;
        WatcherServices& watchers;
        AppInfo appInfo;
        std::shared_ptr<WindowSystem> windowSystem = WindowSystem::system();
        // Opens the database; throws a StorageError when it cannot.
        std::function<std::unique_ptr<TaskRepository>()> openRepository;
        // What the store and the delegate take as now.
        std::function<QDateTime()> now;
        // Whether what no first frame needs (the window watchers, sleep and
        // wake, the desktop's appearance, the add panel, the global
        // shortcuts) waits until the character's window is on the screen;
        // otherwise the launch starts it at once. The hidden panels are
        // built when they first show either way.
        bool waitsForFirstFrame = false;
    };

    static constexpr double kTourStartDelay = 1.0;
    static constexpr double kFlashAfterUndoSeconds = 1.2;
    static constexpr double kMessageDelay = 0.22;
    static constexpr double kAddPanelDelay = 0.22;
    static constexpr double kInputFieldHeight = 36;
    // The longest the waiting part of the launch waits for the first frame
    // (the character may be kept off the screen).
    static constexpr double kFirstFrameWait = 1.0;

    explicit AppDelegate(Services services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence. False when the database could not be opened: the
    // alert has been shown and the program should end.
    bool applicationDidFinishLaunching();
    // Before the process ends, whatever ended it: tries once more to save a
    // task the add field keeps unsaved (the log names it when that fails),
    // then pauses the focus timers. The main loop's end calls it, and the
    // program's exit hook when the X server ends the run instead. It touches
    // no window and runs no event loop.
    void applicationWillTerminate();

    // Fills the tray's menu anew; called each time before it shows.
    void buildTrayMenu(QMenu& menu);
    void openSettings();
    void checkForUpdates();
    // The user's own quit (the tray menu, Control-Q): ends the run as
    // SIGTERM does, the main loop ending and the running timer's seconds
    // banked on the way out. A task the add field keeps unsaved is tried
    // first; when it still cannot be saved, an alert names every task the
    // quit would lose and asks whether to quit anyway or keep brindo open,
    // the tasks kept.
    void quit();
    // The answers of the alert about unsaved tasks: the one that quits, and
    // the one that keeps them, which Return and Escape answer.
    static constexpr int kQuitAnyway = 0;
    static constexpr int kKeepBrindoOpen = 1;
    bool hasUpdater() const;

    // The text of the alert shown when the database cannot be opened: where
    // the tasks live, what to do about a failure of `kind`, and the failure's
    // description. `writableFolder` is the folder a failure to write names
    // (the data folder when empty); `inPlaceOfDataFolder` is what stands where
    // the data folder should be, when a failure of kind notAFolder found it
    // there. The folders are given as they are; the text writes them as the
    // user would type them and names the data folder once, the description
    // naming what lies in it by its name alone.
    static QString storageFailureText(const QString& description, const QString& dataFolder,
        StorageError::Kind kind = StorageError::Kind::database, const QString& writableFolder = {},
        const std::optional<FileManager::NotAFolder>& inPlaceOfDataFolder = std::nullopt);
    // The end of a launch that could not reach its storage: the fault log
    // line, then the critical alert with its one "quit" button. The launch
    // runs it when the database cannot be opened; the program's entry runs it
    // when the data folder or the instance lock fails before that.
    static void failLaunchOnStorage(Alerts& alerts, const std::exception& error);

    // Parts the tests and the application's entry reach.
    TaskStore* store() const { return store_.get(); }
    NotchController* notch() const { return notch_.get(); }
    MessagePillPanel& messagePill() const { return *messagePill_; }
    UndoToastPanel& undoToast() const { return *undoToast_; }
    AddTaskPanel& addPanel() const { return *addPanel_; }
    TourController& tour() const { return *tour_; }
    HotkeyController* hotkeys() const { return hotkeys_.get(); }
    SettingsWindow* settingsWindow() const { return settings_.get(); }
    UpdateController* updates() const { return updates_.get(); }
    const std::deque<Nudge>& messageQueue() const { return messageQueue_; }
    const std::optional<Nudge>& shownNudge() const { return shownNudge_; }
    std::optional<qint64> undoTarget() const { return undoTarget_; }

    // The shortcuts' actions, also reachable from the tests.
    void addTaskShortcut();
    void markDoneShortcut();

    // The name the tour hears for a colour scheme.
    static QString tourName(Colorway colorway);

protected:
    // Control-comma opens the settings and Control-Q quits while one of
    // brindo's windows has focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Launch.
    // The critical alert alone; returns once the user has closed it.
    static void explainStorageFailure(Alerts& alerts, const QString& description, StorageError::Kind kind);
    void installPanelActions();
    void installOverlayCallbacks();
    void installPlacementCallbacks();
    void installToastCallbacks();
    void installAddPanelCallbacks();
    void installPillCallbacks();
    void restoreSettings();
    void makeSettingsWindow();
    void installTourHooks();
    void startWatchers();
    void makeCheckIns();
    void observePower();
    void finishLaunching();

    // The change pipeline. A failure is logged; what comes back is why the
    // action could not be saved, in words for the user, and nothing when it
    // worked or the user has nothing to be told.
    std::optional<QString> runStoreAction(const QString& label, const std::function<void()>& action);
    // Where a change that could not be saved is told of: in the undo toast,
    // where its result would have come, or by the caller, which has the
    // user's typing at hand (adding).
    enum class FailureShown { inToast, byCaller };
    std::optional<QString> change(const QString& label, std::optional<qint64> target,
        const std::function<void()>& action, FailureShown shown = FailureShown::inToast);
    // A store action that changes nothing on the list (a setting, an undo):
    // a failure is told of in the undo toast's place. True when it went through.
    bool runStoreActionOrTell(const QString& label, const std::function<void()>& action);
    // Tells the user that the store action under `label` could not be saved.
    void tellFailure(const QString& label, const QString& reason);
    // Saves the tasks the add field keeps unsaved, if any; why one still
    // could not be saved (it and those after it stay kept), or nothing.
    std::optional<QString> saveUnsavedTasks();
    // The log names each task still kept, which is then let go.
    void loseUnsavedTasks(const QString& reason);
    static void logLostTask(const QString& text, const QString& reason);
    // The question before a quit that would lose `texts`, the tasks the add
    // field keeps, newest first; `reason` is why the newest was not saved.
    Alert unsavedTaskAlert(const QStringList& texts, const QString& reason) const;
    Rect toastAnchor() const;
    void undoLastChange();
    void reportToTour(const DayState& before, const DayState& after);
    void handleTour(const TourEvent& event);

    // Following the character.
    bool panelsOpenUp() const;
    void visibleFrameChanged();
    void reaimToast();

    // Nudges.
    void enqueue(const Nudge& nudge);
    void showNextMessage();
    void pillButton(int button);
    void pillHidden();

    // Panel actions.
    std::optional<QString> warningBeforeAdding(const QString& text) const;
    void pickColorway(Colorway colorway);

    Services services_;
    std::shared_ptr<TaskStore> store_;
    std::unique_ptr<NotchController> notch_;
    std::unique_ptr<HotkeyController> hotkeys_;
    std::unique_ptr<DayWatcher> dayWatcher_;
    std::unique_ptr<NotchClashWatcher> clashWatcher_;
    std::unique_ptr<FullScreenWatcher> fullScreenWatcher_;
    std::unique_ptr<TourController> tour_;
    std::unique_ptr<AddTaskPanel> addPanel_;
    // Counts the add panel's openings: a bar that finished opening for an
    // earlier one reveals nothing.
    quint64 addPanelOpenings_ = 0;
    std::unique_ptr<UndoToastPanel> undoToast_;
    std::unique_ptr<MessagePillPanel> messagePill_;
    std::unique_ptr<NudgeScheduler> nudges_;
    std::unique_ptr<CheckInController> checkIns_;
    std::unique_ptr<TourBubble> checkInBubble_;
    std::unique_ptr<UpdateController> updates_;
    std::unique_ptr<SettingsWindow> settings_;
    std::deque<Nudge> messageQueue_;
    std::optional<Nudge> shownNudge_;
    std::optional<qint64> undoTarget_;
    // The last word the toast gave of a task not saved after its field closed.
    std::optional<QString> toldUnsaved_;
    std::optional<DayClock> clock_;
    std::vector<Subscription> powerSubscriptions_;
};

} // namespace brindo
