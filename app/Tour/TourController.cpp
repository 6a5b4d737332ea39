/*
 * Drives the tour on top of a card panel and a speech bubble, both built by the constructor, which
 * also connects the card model's callbacks to advance, finish, goBack and goForward. showCurrent
 * pushes the current step into the card model and schedules that step's opening line, skip link
 * and stuck nudge; handle turns one user event into a line and possibly the step's completion.
 * Every delayed action goes through after(), which keeps its handle in scheduled_ so that
 * cancelScheduled can drop them all when the step changes or the tour ends. Closures reach the
 * controller only through weak copies of self_, which holds a pointer to the controller itself.
 */
#include "app/Tour/TourController.h"

#include "app/Drawing/ViewContext.h"
#include "app/Overlay/Model/OverlayGeometry.h"
#include "app/Tour/TourBubble.h"
#include "app/Tour/TourCardModel.h"
#include "app/Tour/TourCardPanel.h"
#include "core/Model/CivilTime.h"
#include "core/TourStep.h"
#include "core/TourTiming.h"
#include "platform/Screens/Screens.h"

namespace brindo {

// self_ exists only to be copied weakly: when the controller and self_ are destroyed, every weak
// copy fails to lock.
TourController::TourController(Services services)
    : services_(std::move(services))
    , self_(std::make_shared<TourController*>(this))
{
    const ViewContext context {services_.clock, services_.queue, services_.measurer};
    card_ = std::make_unique<TourCardPanel>(services_.screens, context, services_.windowSystem);
    bubble_ = std::make_unique<TourBubble>(services_.screens, services_.pointer, context, services_.windowSystem);

    // Every closure reaches the controller weakly: nothing runs once it is gone.
    std::weak_ptr<TourController*> weak = self_;
    // The outer lambda captures the body; the inner one is the argument-free callback the model
    // stores, and it locks the weak pointer each time it is called.
    const auto with = [weak](auto body) {
        return [weak, body] {
            if (const auto self = weak.lock()) {
                body(**self);
            }
        };
    };
    // The default ghostFrame hook returns an empty Rect, so until the application installs one the
    // bubble is given no centre at all.
    bubble_->ghostCenter = [weak]() -> std::optional<Point> {
        const auto self = weak.lock();
        if (!self) {
            return std::nullopt;
        }
        const Rect frame = (**self).ghostFrame();
        if (frame.isEmpty()) {
            return std::nullopt;
        }
        return frame.center();
    };
    TourCardModel& model = card_->model();
    // One button serves two steps: on done it ends the tour, on any other step (welcome, for
    // instance) it moves to the next one.
    model.onButton = with([](TourController& tour) {
        if (tour.progress_ && tour.progress_->current == TourStep::done) {
            tour.finish();
        } else {
            tour.advance();
        }
    });
    model.onSkipTour = with([](TourController& tour) { tour.finish(); });
    model.onSkipStep = with([](TourController& tour) { tour.advance(); });
    model.onBack = with([](TourController& tour) { tour.goBack(); });
    model.onForward = with([](TourController& tour) { tour.goForward(); });
}

TourController::~TourController()
{
    // Drops every pending delayed action before the members are destroyed.
    cancelScheduled();
}

void TourController::start()
{
    // A second start while a tour runs is ignored and keeps the current progress.
    if (progress_) {
        return;
    }
    progress_ = TourProgress {};
    showCurrent();
    card_->show();
}

bool TourController::skips(TourStep step) const
{
    // Passed to TourProgress by advance and goBack, so the finish step is passed over in both
    // directions while hasCurrentTask answers false.
    return step == TourStep::finish && !hasCurrentTask();
}

void TourController::showCurrent()
{
    if (!progress_) {
        return;
    }
    // The previous step's lines, skip link and nudge are dropped so none of them fires on the new
    // step; isCompleting_ is cleared so that handle accepts events again.
    cancelScheduled();
    isCompleting_ = false;

    const TourStep step = progress_->current;
    const bool revisiting = progress_->isRevisiting();
    TourCardModel& model = card_->model();
    model.step.set(step);
    // The model keeps the last step's values, so the done mark and the skip link are reset on
    // every step, revisited ones included.
    model.isDone.set(false);
    model.canSkipStep.set(false);
    model.isRevisiting.set(revisiting);
    model.colorway.set(colorway());
    model.placement.set(placement());
    const QString addKey = shortcutTexts.addText();
    const QString doneKey = shortcutTexts.doneText();
    model.addKey.set(addKey);
    model.doneKey.set(doneKey);
    // "the notch" only where the top centre is one; elsewhere the character is "me".
    model.body.set(body(step, isInNotch() && topCentreIsNotch(services_.screens), addKey, doneKey));
    model.soonReminder.set(tourStepSoonReminder(services_.now(), CivilTime::system()));
    // Placed with the default animation; only screensChanged moves the card without one.
    placeCard();

    // A revisited step is only looked at: no lines, no skip link, no nudge.
    if (revisiting) {
        return;
    }
    if (const auto opening = openingLine(step)) {
        const TourLine line = opening->line;
        after(opening->delay, [line](TourController& tour) { tour.bubble_->queue(line, false); });
    }
    // handle marks a step as completing without cancelling anything, so the delayed skip link and
    // nudge check this as well: they fire only if the same step is still current and not
    // completing.
    const auto stillWaitingOn = [step](const TourController& tour) {
        return tour.progress_ && tour.progress_->current == step && !tour.isCompleting_;
    };
    // welcome and done end their footer with a button, so they never get the skip link.
    if (step != TourStep::welcome && step != TourStep::done) {
        after(TourTiming::skipAppearsAfter, [stillWaitingOn](TourController& tour) {
            if (stillWaitingOn(tour)) {
                tour.card_->model().canSkipStep.set(true);
            }
        });
    }
    if (const auto stuck = stuckLine(step)) {
        const TourLine line = *stuck;
        after(TourTiming::stuckAfter, [stillWaitingOn, line](TourController& tour) {
            if (stillWaitingOn(tour)) {
                tour.bubble_->say(line, false);
            }
        });
    }
}

void TourController::handle(const TourEvent& event)
{
    // Events are ignored while a step is revisited and during the hold after a completion, so one
    // step cannot complete twice.
    if (!progress_ || progress_->isRevisiting() || isCompleting_) {
        return;
    }
    const TourReaction reaction = react(progress_->current, event);
    if (reaction.line) {
        const TourLine line = *reaction.line;
        const std::optional<TourLine> followUp = reaction.followUp;
        const bool happy = reaction.completesStep;
        // The line, its follow-up and the happy flag are copied into the closure, because the
        // reaction is gone by the time the line is said.
        after(TourTiming::lineDelay, [line, followUp, happy](TourController& tour) {
            tour.bubble_->say(line, happy);
            if (followUp) {
                tour.bubble_->queue(*followUp, false);
            }
        });
    }
    if (reaction.completesStep) {
        // Stays true until advance reaches showCurrent, which clears it for the next step.
        isCompleting_ = true;
        card_->model().isDone.set(true);
        after(TourTiming::holdAfterDone, [](TourController& tour) { tour.advance(); });
    }
}

void TourController::advance()
{
    if (!progress_) {
        return;
    }
    // advance answers false when no step is left, for example after done, and the tour then ends.
    if (progress_->advance([this](TourStep step) { return skips(step); })) {
        showCurrent();
    } else {
        finish();
    }
}

void TourController::finish()
{
    if (!progress_) {
        return;
    }
    // Order matters: pending actions are cancelled first, and progress is reset before onFinish so
    // that isRunning is already false inside the hook; queued bubble lines are cleared so that the
    // farewell is the only line left.
    cancelScheduled();
    progress_.reset();
    card_->hide();
    bubble_->waiting.clear();
    bubble_->say(tourStepFarewell(), true);
    onFinish();
}

void TourController::goBack()
{
    if (!progress_) {
        return;
    }
    // A step reached by going back counts as revisited, so showCurrent only shows it and schedules
    // nothing.
    progress_->goBack([this](TourStep step) { return skips(step); });
    showCurrent();
}

void TourController::goForward()
{
    // showCurrent returns on its own when no tour runs, so it needs no guard here.
    if (progress_) {
        progress_->goForward();
    }
    showCurrent();
}

void TourController::placeCard(bool animated)
{
    // The card goes to the character's screen, else the main one.
    if (const auto screen = TourCardPanel::screenFor(ghostFrame(), services_.screens)) {
        card_->place(*screen, animated);
    }
}

void TourController::screensChanged()
{
    if (progress_) {
        // Moved at once, without animation, as the header asks.
        placeCard(false);
    }
}

void TourController::after(double seconds, std::function<void(TourController&)> action)
{
    std::weak_ptr<TourController*> weak = self_;
    // The returned handle is kept so cancelScheduled can call the item off; the weak pointer
    // covers any item that runs anyway after the controller is gone.
    scheduled_.push_back(services_.queue.after(seconds, [weak, action = std::move(action)] {
        if (const auto self = weak.lock()) {
            action(**self);
        }
    }));
}

void TourController::cancelScheduled()
{
    // Cancels every handle, then forgets them, so the list never grows past the actions of one
    // step.
    for (const WorkItemHandle& item : scheduled_) {
        item->cancel();
    }
    scheduled_.clear();
}

} // namespace brindo
