/*
 * Checks the free functions that describe each tour step: the raw value mapping and neighbours,
 * which steps wait for an action, the body text with its shortcut markers, the opening, stuck and
 * farewell lines, the reaction to every event, event equality and the text of a soon reminder. The
 * reaction test builds the full grid of steps by events and expects TourReaction::none for every
 * pair it does not list, so a new reaction must also be added to its table. Step names from header
 * serve as failure labels.
 */
#include "core/TourStep.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <map>

using namespace brindo;

namespace {

std::string name(TourStep step)
{
    return header(step).toStdString();
}

} // namespace

// Raw values 0 to 7 index allTourSteps in both directions, while -1 and 8 give no step; next and
// previous return nothing past done or before welcome.
TEST(TourStep, rawValuesCoverZeroToSevenInOrder)
{
    for (int raw = 0; raw < 8; ++raw) {
        ASSERT_TRUE(tourStepFromRawValue(raw));
        EXPECT_EQ(*tourStepFromRawValue(raw), allTourSteps[raw]);
        EXPECT_EQ(toRawValue(allTourSteps[raw]), raw);
    }
    EXPECT_EQ(tourStepFromRawValue(-1), std::nullopt);
    EXPECT_EQ(tourStepFromRawValue(8), std::nullopt);
    EXPECT_EQ(next(TourStep::colors), TourStep::done);
    EXPECT_EQ(next(TourStep::done), std::nullopt);
    EXPECT_EQ(previous(TourStep::add), TourStep::welcome);
    EXPECT_EQ(previous(TourStep::welcome), std::nullopt);
}

// Only welcome and done do not wait for an action; they are the steps with a button and an empty
// done label, while every waiting step's done label starts with a check mark.
TEST(TourStep, onlyTheStepsWithoutAnActionHaveAButtonAndNoDoneLabel)
{
    for (TourStep step : allTourSteps) {
        const bool waits = step != TourStep::welcome && step != TourStep::done;
        EXPECT_EQ(waitsForAction(step), waits) << name(step);
        EXPECT_EQ(button(step).has_value(), !waits) << name(step);
        EXPECT_EQ(doneLabel(step).isEmpty(), !waits) << name(step);
        if (waits) {
            EXPECT_TRUE(doneLabel(step).startsWith(QChar(0x2713))) << name(step);
        }
    }
    EXPECT_EQ(button(TourStep::done), QStringLiteral("let's get to work!"));
}

// The two-argument calls leave the shortcut texts out; the notch flag changes only peek's wording,
// and after filling no step keeps an {add} or {done} marker.
TEST(TourStep, bodyFillsInTheShortcutsAndOnlyPeekReadsTheNotchFlag)
{
    const QString addKey = QStringLiteral("\u2303T");
    const QString doneKey = QStringLiteral("\u2303F");
    EXPECT_EQ(body(TourStep::add, true, addKey, doneKey),
        QStringLiteral("press \u2303T, type what you're about to work on, then hit return."));
    EXPECT_EQ(body(TourStep::finish, false, addKey, doneKey),
        QStringLiteral("when you're done with your task, press \u2303F. the next one will slide in."));
    EXPECT_EQ(body(TourStep::peek, true), QStringLiteral("hover over the notch to see everything on your list."));
    EXPECT_EQ(body(TourStep::peek, false), QStringLiteral("hover over me to see everything on your list."));
    for (TourStep step : allTourSteps) {
        if (step != TourStep::peek) {
            EXPECT_EQ(body(step, true), body(step, false)) << name(step);
        }
        const QString filled = body(step, true, addKey, doneKey);
        EXPECT_FALSE(filled.contains(QStringLiteral("{add}")) || filled.contains(QStringLiteral("{done}")))
            << name(step);
    }
}

TEST(TourStep, shortcutTextsAreInsertedAsTheyStand)
{
    // A shortcut text that itself looks like a marker is not filled in again.
    EXPECT_EQ(body(TourStep::add, true, QStringLiteral("{done}"), QStringLiteral("x")),
        QStringLiteral("press x, type what you're about to work on, then hit return."));
    // The reverse case: an {add} inserted for the done shortcut stays literal, so inserted text is
    // not filled in again whichever marker it carries.
    EXPECT_EQ(body(TourStep::finish, true, QStringLiteral("x"), QStringLiteral("{add}")),
        QStringLiteral("when you're done with your task, press {add}. the next one will slide in."));
}

// Only welcome and finish have opening lines, with delays 1 and 2; welcome's line ends with the
// ghost marker that TourLine::textAimedFrom replaces, and only add has a stuck line.
TEST(TourStep, openingAndStuckLinesBelongToTheirSteps)
{
    for (TourStep step : allTourSteps) {
        const auto opening = openingLine(step);
        switch (step) {
        case TourStep::welcome:
            ASSERT_TRUE(opening);
            EXPECT_EQ(opening->delay, 1);
            EXPECT_EQ(opening->line.seconds, 5);
            EXPECT_TRUE(opening->line.text.endsWith(TourLine::arrowToGhost));
            break;
        case TourStep::finish:
            ASSERT_TRUE(opening);
            EXPECT_EQ(*opening, (TourOpeningLine{2, TourLine{QStringLiteral("you can also tick it in the list!"), 6}}));
            break;
        default:
            EXPECT_EQ(opening, std::nullopt) << name(step);
        }
        if (step == TourStep::add) {
            EXPECT_EQ(stuckLine(step), (TourLine{QStringLiteral("you still there?"), 5}));
        } else {
            EXPECT_EQ(stuckLine(step), std::nullopt) << name(step);
        }
    }
    EXPECT_EQ(tourStepFarewell(), (TourLine{QStringLiteral("see you later <3"), 5}));
}

TEST(TourStep, eachStepReactsOnlyToItsOwnEvents)
{
    // Every event factory appears, with each combination of the task-added and ghost-dropped
    // flags, and each label doubles as the key into the expected reactions.
    const std::vector<std::pair<const char*, TourEvent>> events{
        {"task added", TourEvent::taskAdded(false, false)},
        {"task added with timer", TourEvent::taskAdded(true, false)},
        {"task added with reminder", TourEvent::taskAdded(false, true)},
        {"task added with both", TourEvent::taskAdded(true, true)},
        {"dropped on notch", TourEvent::ghostDropped(true)},
        {"dropped elsewhere", TourEvent::ghostDropped(false)},
        {"colour picked", TourEvent::colorPicked(QStringLiteral("lavender"))},
        {"add field opened", TourEvent::addFieldOpened()},
        {"panel opened", TourEvent::panelOpened()},
        {"task finished", TourEvent::taskFinished()},
        {"drag started", TourEvent::dragStarted()},
    };
    // The first TourReaction field says whether the event completes the step; completes and
    // replies differ only in that, and both leave the third, optional line empty.
    auto completes = [](const char* text, double seconds) {
        return TourReaction{true, TourLine{QString::fromUtf8(text), seconds}, std::nullopt};
    };
    auto replies = [](const char* text, double seconds) {
        return TourReaction{false, TourLine{QString::fromUtf8(text), seconds}, std::nullopt};
    };
    const TourReaction goodOne = completes("ooh, good one.", 5);
    const TourReaction reminderSet = completes("got it. i'll pop up then, wherever you are :)", 5);
    // Keyed by step and event label. add completes on any added task whatever its flags, while
    // time completes only once a reminder is set and merely replies to a timer-only task; peek's
    // panel reply carries a second tip line.
    const std::map<std::pair<TourStep, std::string>, TourReaction> reactions{
        {{TourStep::add, "task added"}, goodOne},
        {{TourStep::add, "task added with timer"}, goodOne},
        {{TourStep::add, "task added with reminder"}, goodOne},
        {{TourStep::add, "task added with both"}, goodOne},
        {{TourStep::add, "add field opened"}, replies("what's on your mind?", 5)},
        {{TourStep::peek, "panel opened"},
            TourReaction{true, TourLine{QStringLiteral("that's today. only the current task shows when i'm tucked away."), 3.75},
                TourLine{QStringLiteral("tip: drag a task to reorder it."), 6}}},
        {{TourStep::finish, "task finished"}, completes("nice job :)", 5)},
        {{TourStep::time, "task added with reminder"}, reminderSet},
        {{TourStep::time, "task added with both"}, reminderSet},
        {{TourStep::time, "task added with timer"},
            replies("a timer! it runs once that task is your current one. now try a reminder.", 6)},
        {{TourStep::move, "dropped on notch"}, completes("back home :)", 5)},
        {{TourStep::move, "dropped elsewhere"}, completes("ooo i like this spot.", 5)},
        {{TourStep::move, "drag started"}, replies("wheee.", 5)},
        {{TourStep::colors, "colour picked"}, completes("ooh, lavender suits me.", 5)},
    };
    for (TourStep step : allTourSteps) {
        for (const auto& [label, event] : events) {
            const auto found = reactions.find({step, label});
            // A missing pair means the step must ignore that event entirely.
            const TourReaction expected = found == reactions.end() ? TourReaction::none : found->second;
            EXPECT_EQ(react(step, event), expected) << name(step) << " / " << label;
        }
    }
}

TEST(TourStep, colourReplyNamesThePickedColour)
{
    // The picked colour name is inserted into the reply; line is optional, so the text is read
    // through ->.
    EXPECT_EQ(react(TourStep::colors, TourEvent::colorPicked(QStringLiteral("baby pink"))).line->text,
        QStringLiteral("ooh, baby pink suits me."));
}

// Events compare equal only when both the kind and its details match.
TEST(TourEvent, equalityComparesTheActionAndItsDetails)
{
    EXPECT_EQ(TourEvent::taskAdded(true, false), TourEvent::taskAdded(true, false));
    EXPECT_NE(TourEvent::taskAdded(true, false), TourEvent::taskAdded(false, true));
    EXPECT_NE(TourEvent::ghostDropped(true), TourEvent::ghostDropped(false));
    EXPECT_EQ(TourEvent::colorPicked(QStringLiteral("mint")), TourEvent::colorPicked(QStringLiteral("mint")));
    EXPECT_NE(TourEvent::colorPicked(QStringLiteral("mint")), TourEvent::colorPicked(QStringLiteral("lavender")));
    EXPECT_NE(TourEvent::panelOpened(), TourEvent::taskFinished());
    EXPECT_EQ(TourEvent::dragStarted(), TourEvent::dragStarted());
}

TEST(TourStep, soonReminderIsTwoMinutesAheadOnTheCalendarsClock)
{
    // Pinning the calendar to fixed zones keeps the results independent of the machine's own zone.
    const CivilTime berlin = CivilTime::fixed(QTimeZone("Europe/Berlin"));
    const CivilTime utc = CivilTime::fixed(QTimeZone::utc());
    auto at = [](const char* iso) { return QDateTime::fromString(QString::fromUtf8(iso), Qt::ISODateWithMs); };
    struct Case {
        const char* instant;
        const CivilTime* calendar;
        const char* reminder;
    };
    // Traces: 14:58:30 plus two minutes is 15:00:30, shown as @3pm because seconds are dropped and
    // zero minutes are left out. 14:59:59.999 becomes 15:01:59.999 and still shows @3:01pm, so the
    // time is cut, not rounded. 23:59 becomes @12:01am and 11:58 becomes @12pm on the twelve-hour
    // clock.
    const Case cases[] = {
        {"2024-06-10T14:58:30.000Z", &utc, "@3pm"},
        {"2024-06-10T14:59:00.000Z", &utc, "@3:01pm"},
        {"2024-06-10T14:59:59.999Z", &utc, "@3:01pm"},
        {"2024-06-10T23:59:00.000Z", &utc, "@12:01am"},
        {"2024-06-10T11:58:00.000Z", &utc, "@12pm"},
        // 14:58:30 in Berlin (summer time).
        {"2024-06-10T12:58:30.000Z", &berlin, "@3pm"},
        // Two minutes after 01:59 winter time is 03:01 summer time.
        {"2024-03-31T00:59:00.000Z", &berlin, "@3:01am"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tourStepSoonReminder(at(c.instant), *c.calendar), QString::fromUtf8(c.reminder)) << c.instant;
    }
    // An invalid QDateTime gives @12am rather than an empty text.
    EXPECT_EQ(tourStepSoonReminder(QDateTime(), utc), QStringLiteral("@12am"));
}
