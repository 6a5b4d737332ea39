#pragma once

#include "app/Overlay/Model/Colorway.h"
#include "app/Tour/TourShortcutTexts.h"
#include "core/GhostPlacement.h"
#include "core/TourEvent.h"
#include "core/TourLine.h"
#include "core/TourProgress.h"
#include "platform/Geometry/Geometry.h"
#include "platform/Panels/WindowSystem.h"
#include "platform/Scheduling/MainQueue.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brindo {

class Clock;
class Pointer;
class Screens;
class TextMeasurer;
class TourBubble;
class TourCardPanel;

// Runs the guided tour: the card walks through the steps while the character
// comments in its own speech bubble. The rest of the program reports what the
// user does through handle(); each step's rule decides what it means, and the
// controller owns the timing around it: lines, moving on, the skip link, the
// nudge for a stuck user and revisiting earlier steps. Main thread only.
class TourController {
public:
    struct Services {
        const Screens& screens;
        const Pointer& pointer;
        Clock& clock;
        MainQueue& queue;
        const TextMeasurer& measurer;
        std::shared_ptr<WindowSystem> windowSystem = WindowSystem::system();
        // What the tour takes as now, for the example reminder.
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    explicit TourController(Services services);
    ~TourController();
    TourController(const TourController&) = delete;
    TourController& operator=(const TourController&) = delete;

    // Starts at the welcome step unless a tour runs.
    void start();
    // One thing the user did; ignored while no tour runs.
    void handle(const TourEvent& event);
    bool isRunning() const { return progress_.has_value(); }
    // The displays changed and the character has followed: the card goes to
    // the character's screen again, at once.
    void screensChanged();

    // Hooks the application installs; until then they answer their defaults.
    std::function<bool()> isInNotch = [] { return true; };
    std::function<bool()> hasCurrentTask = [] { return true; };
    std::function<Colorway()> colorway = [] { return Colorway::black; };
    std::function<GhostPlacement()> placement = [] { return GhostPlacement::spot(GhostSpot::notch); };
    std::function<Rect()> ghostFrame = [] { return Rect {}; };
    std::function<void()> onFinish = [] {};
    // The shortcuts' display texts, as the shortcut service gives them.
    TourShortcutTexts shortcutTexts;

    // For the tests and the settings window.
    const std::optional<TourProgress>& progress() const { return progress_; }
    bool isCompleting() const { return isCompleting_; }
    TourCardPanel& card() const { return *card_; }
    TourBubble& bubble() const { return *bubble_; }

private:
    void showCurrent();
    void advance();
    void finish();
    void goBack();
    void goForward();
    void placeCard(bool animated = true);
    void after(double seconds, std::function<void(TourController&)> action);
    void cancelScheduled();
    // The finish step is passed over while there is nothing to finish.
    bool skips(TourStep step) const;

    Services services_;
    std::unique_ptr<TourCardPanel> card_;
    std::unique_ptr<TourBubble> bubble_;
    std::optional<TourProgress> progress_;
    bool isCompleting_ = false;
    std::vector<WorkItemHandle> scheduled_;
    std::shared_ptr<TourController*> self_;
};

} // namespace brindo
