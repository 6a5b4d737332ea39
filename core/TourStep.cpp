/*
 * Gives each tour step its card texts, timed lines and replies to user events, and moves between
 * steps by raw value. `next` and `previous` both go through `tourStepFromRawValue`, so they give
 * nothing past `done` or before `welcome`; `TourProgress` relies on this to stop its walks. Every
 * reply is a `TourReaction` built by the small helpers below, which fix each line's duration:
 * ordinary lines last `TourTiming::lineSeconds` (5), tips `TourTiming::tipSeconds` (6). The
 * four-argument `body` fills in the shortcut markers that the two-argument one leaves in place.
 */
#include "core/TourStep.h"

#include "core/Model/TitleParser.h"
#include "core/TourTiming.h"

#include <QTime>

namespace brindo {

namespace {

// The peek step's reply is a little shorter than an ordinary line, so its tip
// follows sooner.
constexpr double peekLineSeconds = 3.75;

// The example reminder lies this far ahead, so it is still to come while the
// user types it.
constexpr qint64 soonReminderLeadSeconds = 120;

// Only the add and finish bodies contain these markers, and only the four-argument `body` replaces
// them.
const QString addMarker = QStringLiteral("{add}");
const QString doneMarker = QStringLiteral("{done}");

TourLine ordinaryLine(const QString& text)
{
    return TourLine{text, TourTiming::lineSeconds};
}

TourLine tip(const QString& text)
{
    return TourLine{text, TourTiming::tipSeconds};
}

// A reaction that completes the step with one line and no follow-up; `replying` is the same
// without completing.
TourReaction completing(const TourLine& line)
{
    return TourReaction{true, line, std::nullopt};
}

TourReaction replying(const TourLine& line)
{
    return TourReaction{false, line, std::nullopt};
}

} // namespace

std::optional<TourStep> tourStepFromRawValue(int rawValue)
{
    // This relies on the enumerators being contiguous from `welcome` to `done`; for example, 8
    // gives nothing, so `next(TourStep::done)` is empty and `advance` returns false.
    if (rawValue < toRawValue(TourStep::welcome) || rawValue > toRawValue(TourStep::done)) {
        return std::nullopt;
    }
    return static_cast<TourStep>(rawValue);
}

std::optional<TourStep> next(TourStep step)
{
    return tourStepFromRawValue(toRawValue(step) + 1);
}

std::optional<TourStep> previous(TourStep step)
{
    // `previous(TourStep::welcome)` asks for -1 and gets nothing, which is where `goBack` stops.
    return tourStepFromRawValue(toRawValue(step) - 1);
}

QString header(TourStep step)
{
    switch (step) {
    case TourStep::welcome:
        return QStringLiteral("hey, i'm brindo");
    case TourStep::add:
        return QStringLiteral("adding a task");
    case TourStep::peek:
        return QStringLiteral("see your whole day");
    case TourStep::finish:
        return QStringLiteral("finish a task");
    case TourStep::time:
        return QStringLiteral("block off some time");
    case TourStep::move:
        return QStringLiteral("put me anywhere");
    case TourStep::colors:
        return QStringLiteral("make me yours");
    case TourStep::done:
        return QStringLiteral("that's it!");
    }
    // This line is reached only for a value outside the enumerators, such as one cast from an
    // unchecked integer.
    return QString();
}

std::optional<QString> button(TourStep step)
{
    switch (step) {
    case TourStep::welcome:
        return QStringLiteral("show me around");
    case TourStep::done:
        return QStringLiteral("let's get to work!");
    default:
        return std::nullopt;
    }
}

QString doneLabel(TourStep step)
{
    switch (step) {
    case TourStep::welcome:
    case TourStep::done:
        return QString();
    case TourStep::add:
        return QStringLiteral("\u2713 added");
    case TourStep::peek:
        return QStringLiteral("\u2713 there it is");
    case TourStep::finish:
        return QStringLiteral("\u2713 done");
    case TourStep::time:
        return QStringLiteral("\u2713 reminder set");
    case TourStep::move:
        return QStringLiteral("\u2713 moved");
    case TourStep::colors:
        return QStringLiteral("\u2713 looking good");
    }
    return QString();
}

bool waitsForAction(TourStep step)
{
    // These are the same two steps that have a button and an empty done label.
    return step != TourStep::welcome && step != TourStep::done;
}

QString body(TourStep step, bool inNotch)
{
    switch (step) {
    case TourStep::welcome:
        return QStringLiteral("i store tasks for you so your brain doesn't have to. let me show you around: it takes a minute!");
    case TourStep::add:
        return QStringLiteral("press {add}, type what you're about to work on, then hit return.");
    case TourStep::peek:
        return inNotch ? QStringLiteral("hover over the notch to see everything on your list.")
                       : QStringLiteral("hover over me to see everything on your list.");
    case TourStep::finish:
        return QStringLiteral("when you're done with your task, press {done}. the next one will slide in.");
    case TourStep::time:
        return QStringLiteral("end a task with a length to time it, or with @ and a time for a reminder.");
    case TourStep::move:
        return QStringLiteral("drag me by my edges. near a corner or an edge, i'll snap into place.");
    case TourStep::colors:
        return QStringLiteral("hover me to expand, then pick a color at the bottom of the list.");
    case TourStep::done:
        return QStringLiteral("i'll chill over here until you need me. you can replay this anytime in settings :)");
    }
    return QString();
}

QString body(TourStep step, bool inNotch, const QString& addKey, const QString& doneKey)
{
    // The markers are replaced in the returned copy; for example, with an add key of "Ctrl+T",
    // "press {add}, type…" becomes "press Ctrl+T, type…".
    return body(step, inNotch).replace(addMarker, addKey).replace(doneMarker, doneKey);
}

std::optional<TourOpeningLine> openingLine(TourStep step)
{
    switch (step) {
    case TourStep::welcome:
        // The first field is the delay in seconds. This line appears 1 second after welcome opens,
        // lasts 5 seconds, and ends with the arrow marker, which `TourLine::textAimedFrom` turns
        // into an arrow towards the character.
        return TourOpeningLine{1, TourLine{QStringLiteral("psst. that's me over there ") + TourLine::arrowToGhost, 5}};
    case TourStep::finish:
        return TourOpeningLine{2, TourLine{QStringLiteral("you can also tick it in the list!"), 6}};
    default:
        return std::nullopt;
    }
}

std::optional<TourLine> stuckLine(TourStep step)
{
    // The add step is the only step with a stuck line; `TourTiming::stuckAfter` sets when it is
    // said.
    if (step == TourStep::add) {
        return TourLine{QStringLiteral("you still there?"), 5};
    }
    return std::nullopt;
}

TourReaction react(TourStep step, const TourEvent& event)
{
    switch (step) {
    case TourStep::add:
        // Any added task completes this step, whether or not it has a timer or a reminder.
        if (event.as<TourEvent::TaskAdded>()) {
            return completing(ordinaryLine(QStringLiteral("ooh, good one.")));
        }
        if (event.as<TourEvent::AddFieldOpened>()) {
            return replying(ordinaryLine(QStringLiteral("what's on your mind?")));
        }
        break;
    case TourStep::peek:
        if (event.as<TourEvent::PanelOpened>()) {
            // This completes the step with a 3.75-second line, then a 6-second tip as the
            // follow-up, so the tip starts sooner than it would after an ordinary line.
            return TourReaction{true,
                TourLine{QStringLiteral("that's today. only the current task shows when i'm tucked away."), peekLineSeconds},
                tip(QStringLiteral("tip: drag a task to reorder it."))};
        }
        break;
    case TourStep::finish:
        if (event.as<TourEvent::TaskFinished>()) {
            return completing(ordinaryLine(QStringLiteral("nice job :)")));
        }
        break;
    case TourStep::time:
        // A reminder completes the step even if the task also has a timer. A timer alone earns a
        // tip without completing the step, and a plain task falls through to no reaction.
        if (const auto* added = event.as<TourEvent::TaskAdded>()) {
            if (added->hasReminder) {
                return completing(ordinaryLine(QStringLiteral("got it. i'll pop up then, wherever you are :)")));
            }
            if (added->hasTimer) {
                return replying(
                    tip(QStringLiteral("a timer! it runs once that task is your current one. now try a reminder.")));
            }
        }
        break;
    case TourStep::move:
        // Either drop completes the step; `onNotch` only chooses the words.
        if (const auto* dropped = event.as<TourEvent::GhostDropped>()) {
            return completing(ordinaryLine(dropped->onNotch ? QStringLiteral("back home :)")
                                                             : QStringLiteral("ooo i like this spot.")));
        }
        if (event.as<TourEvent::DragStarted>()) {
            return replying(ordinaryLine(QStringLiteral("wheee.")));
        }
        break;
    case TourStep::colors:
        if (const auto* picked = event.as<TourEvent::ColorPicked>()) {
            // The scheme's name goes in as given; for example, "mint" gives "ooh, mint suits me."
            return completing(ordinaryLine(QStringLiteral("ooh, ") + picked->name + QStringLiteral(" suits me.")));
        }
        break;
    case TourStep::welcome:
    case TourStep::done:
        break;
    }
    // Events that the current step does not match, and every event during welcome and done, do
    // nothing.
    return TourReaction::none;
}

TourLine tourStepFarewell()
{
    return TourLine{QStringLiteral("see you later <3"), TourTiming::lineSeconds};
}

QString tourStepSoonReminder(const QDateTime& after, const CivilTime& calendar)
{
    // The 120-second lead is added before converting to calendar time. For example, 14:59:30
    // becomes 15:01:30, which gives hour 15, minute 1, and a minute of day of 901; the seconds are
    // never read.
    const QTime time = calendar.local(after.addSecs(soonReminderLeadSeconds)).time();
    // A time the calendar cannot give reads as midnight.
    const int hour = time.isValid() ? time.hour() : 0;
    const int minute = time.isValid() ? time.minute() : 0;
    return QStringLiteral("@") + TitleParser::formatMinuteOfDay(hour * 60 + minute);
}

} // namespace brindo
