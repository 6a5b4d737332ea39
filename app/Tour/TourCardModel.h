#pragma once

#include "app/Overlay/Model/Colorway.h"
#include "core/GhostPlacement.h"
#include "core/TourStep.h"
#include "platform/Observation/Observation.h"

#include <QString>

#include <functional>

namespace brindo {

// What the tour card shows, written by the tour controller at every step
// change and read by the card's view. Each field notifies only when its value
// really changes, so the controller may rewrite all of them every time.
class TourCardModel {
public:
    // The example reminder before the controller fills in a real one.
    static inline const QString kDefaultSoonReminder = QStringLiteral("@3pm");

    TourCardModel();
    TourCardModel(const TourCardModel&) = delete;
    TourCardModel& operator=(const TourCardModel&) = delete;

    Observed<TourStep> step{TourStep::welcome};
    // The step's text, shortcuts already filled in.
    Observed<QString> body;
    // Display texts of the two shortcuts (or the words for a removed one).
    Observed<QString> addKey;
    Observed<QString> doneKey;
    // The character's scheme and placement, so the films show the user's own.
    Observed<Colorway> colorway{Colorway::black};
    Observed<GhostPlacement> placement;
    Observed<QString> soonReminder{kDefaultSoonReminder};
    // The step's action was done; the footer shows its done label.
    Observed<bool> isDone{false};
    // The footer may offer to skip the step.
    Observed<bool> canSkipStep{false};
    // An earlier step is being looked at again.
    Observed<bool> isRevisiting{false};

    // The card's controls; each does nothing until the controller sets it.
    std::function<void()> onButton = [] {};
    std::function<void()> onSkipTour = [] {};
    std::function<void()> onSkipStep = [] {};
    std::function<void()> onBack = [] {};
    std::function<void()> onForward = [] {};
};

} // namespace brindo
