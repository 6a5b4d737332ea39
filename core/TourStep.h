#pragma once

#include "core/Model/CivilTime.h"
#include "core/TourEvent.h"
#include "core/TourLine.h"
#include "core/TourReaction.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace brindo {

// The tour's eight steps, in order; the raw values are 0 to 7.
enum class TourStep {
    welcome = 0,
    add = 1,
    peek = 2,
    finish = 3,
    time = 4,
    move = 5,
    colors = 6,
    done = 7,
};

inline constexpr std::array<TourStep, 8> allTourSteps{
    TourStep::welcome,
    TourStep::add,
    TourStep::peek,
    TourStep::finish,
    TourStep::time,
    TourStep::move,
    TourStep::colors,
    TourStep::done,
};

// How many steps the card's progress row counts.
inline constexpr int tourStepProgressCount = 7;

// A line said a moment after a step opens.
struct TourOpeningLine {
    double delay = 0; // seconds after the step opens
    TourLine line;
    bool operator==(const TourOpeningLine&) const = default;
};

constexpr int toRawValue(TourStep step)
{
    return static_cast<int>(step);
}
// The step for 0 to 7, nothing for any other number.
std::optional<TourStep> tourStepFromRawValue(int rawValue);

std::optional<TourStep> next(TourStep step);
std::optional<TourStep> previous(TourStep step);

// The card's title.
QString header(TourStep step);
// The card's button; only the two steps that wait for no action have one.
std::optional<QString> button(TourStep step);
// What the card shows once the step's action is done; empty without an action.
QString doneLabel(TourStep step);
// True for the six steps that wait for the user to do something.
bool waitsForAction(TourStep step);

// The card's explanation, with "{add}" and "{done}" standing for the two
// shortcuts; only the peek step reads the notch flag.
QString body(TourStep step, bool inNotch);
// The explanation with the shortcuts' display texts filled in.
QString body(TourStep step, bool inNotch, const QString& addKey, const QString& doneKey);

std::optional<TourOpeningLine> openingLine(TourStep step);
// Said when the user seems stuck on the step.
std::optional<TourLine> stuckLine(TourStep step);

// What `event` does in this step.
TourReaction react(TourStep step, const TourEvent& event);

// Said when the tour ends.
TourLine tourStepFarewell();

// The example reminder the time step offers: "@" and the clock time, in the
// calendar, two minutes after `after` ("@3pm", "@3:01pm"); seconds are dropped.
QString tourStepSoonReminder(const QDateTime& after, const CivilTime& calendar);

} // namespace brindo
