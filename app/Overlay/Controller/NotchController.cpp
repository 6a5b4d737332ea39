#include "app/Overlay/Controller/NotchController.h"

#include "app/Overlay/Model/OverlayGeometry.h"
#include "app/Overlay/Panels/DragSpotsOverlay.h"
#include "app/Overlay/Panels/HoverHostingView.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Overlay/Views/GhostView.h"
#include "app/Overlay/Panels/NotchRootView.h"
#include "core/Model/TitleParser.h"
#include "core/TaskStore.h"
#include "platform/Animation/Transaction.h"
#include "platform/Geometry/QtScreenSpace.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Pointer/Pointer.h"
#include "platform/Screens/Screens.h"

#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

namespace brindo {

namespace {

// Runs `body` only while the owner of `alive` still exists.
template <typename Body>
auto guarded(std::weak_ptr<bool> alive, Body body)
{
    return [alive = std::move(alive), body = std::move(body)](auto&&... arguments) {
        if (const auto live = alive.lock(); live && *live) {
            body(std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

// Today's list as the views show it: every title as TitleParser::shownTitle
// leaves it, measured and drawn alike. The store keeps the titles as stored.
DayState shownDay(DayState day)
{
    for (TaskItem& task : day.tasks) {
        task.title = TitleParser::shownTitle(task.title);
    }
    return day;
}

} // namespace

NotchController::NotchController(TaskStore& store, Services services, QObject* parent)
    : QObject(parent)
    , store_(store)
    , services_(std::move(services))
    , model_(std::make_unique<NotchModel>())
    , overlay_(std::make_unique<DragSpotsOverlay>(services_.screens, services_.windowSystem))
{
    // Heard before the panel below hears of it: the window moves once,
    // straight to its new place.
    connect(&services_.screens, &Screens::parametersChanged, this, [this] { screensChanged(); });
    rootView_ = new NotchRootView(*model_, ViewContext{services_.clock, services_.queue, services_.measurer});
    hostingView_ = new HoverHostingView(rootView_);
    panel_ = std::make_unique<NotchPanel>(services_.screens, services_.windowSystem);
    panel_->setContentView(hostingView_);
    // Without a compositor the window is cut to the background the root view
    // draws; everything else it shows lies inside that shape.
    panel_->setOutline([root = QPointer<NotchRootView>(rootView_)] {
        if (!root) {
            return QPainterPath();
        }
        const NotchRootView::Background shape = root->presentedBackground();
        return ContinuousShape::roundedRect(toQt(shape.rect), shape.topRadius, shape.bottomRadius);
    });

    model_->onDragBegan = guarded(weakSelf(), [this] { dragBegan(); });
    model_->onDragEnded = guarded(weakSelf(), [this] { dragEnded(); });
    hostingView_->onHoverChange = guarded(weakSelf(), [this](bool inside) { hoverChangedInside(inside); });
    panel_->onResignKey = guarded(weakSelf(), [this] { resignedKey(); });
    // Editing works before the application has handed its own actions over.
    setActions(actions_);

    relayout();
    panel_->orderFront();
    observeStore();
}

NotchController::~NotchController()
{
    *alive_ = false;
    if (pendingHover_) {
        pendingHover_->cancel();
    }
}

GhostContent NotchController::content(const DayState& day)
{
    if (const std::optional<TaskItem> current = day.currentTask()) {
        return GhostContent::task(current->title);
    }
    if (day.totalCount() > 0) {
        return GhostContent::allDone();
    }
    return GhostContent::empty();
}

FaceState NotchController::face(const GhostContent& content)
{
    switch (content.kind()) {
    case GhostContent::Kind::task:
        return FaceState::focused;
    case GhostContent::Kind::allDone:
        return FaceState::done;
    case GhostContent::Kind::empty:
    case GhostContent::Kind::greeting:
        return FaceState::sleepy;
    }
    return FaceState::sleepy;
}

OverlayPlacement NotchController::placement() const
{
    return OverlayPlacement{chosen, isNotchTaken_, isFullScreenAppInFront_, dragOrigin_};
}

GhostSpotColumn NotchController::column() const
{
    return placement().column();
}

Palette NotchController::palette() const
{
    return brindo::palette(colorway_, placement().effective().isNotch() && !dragOrigin_);
}

// MARK: Scheduling and observation

void NotchController::after(double seconds, std::function<void()> body)
{
    services_.queue.after(seconds, std::move(body));
}

void NotchController::afterLayout(std::function<void()> body)
{
    services_.queue.async(std::move(body));
}

void NotchController::observeStore()
{
    // One pass covers every change made before it runs: it reads the latest day.
    withObservationTracking([this] { (void)store_.state(); },
        guarded(weakSelf(), [this] {
            afterLayout(guarded(weakSelf(), [this] {
                relayout();
                observeStore();
            }));
        }));
}

// MARK: Layout

void NotchController::relayout(bool animating, std::function<void()> completion)
{
    const auto complete = [&completion] {
        if (completion) {
            completion();
        }
    };
    // A move owns the panel while it animates.
    if (isMoving_) {
        complete();
        return;
    }
    const std::optional<Screen> screen = targetScreen(services_.screens);
    if (!screen) {
        complete();
        return;
    }
    noticeCompletion();

    const Rect oldCompact = compactFrame_;
    const std::optional<Rect> oldInput = inputFrame_;
    const DayState day = shownDay(store_.state());
    const GhostContent shown = heldContent_.value_or(content(day));
    const OverlayPlacement where = placement();
    const bool pillMode = !where.effective().isNotch() || where.isDragging();

    NotchGeometry geometry = NotchGeometry::measure(
        *screen, GhostView::textWingWidth(shown, services_.measurer), kTrailingWingWidth);
    if (pillMode) {
        geometry.notchWidth = 0;
    }
    geometry = widenedForAttachments(
        geometry, isInputOpen, isMessageAttached_ ? std::optional(messageWidth) : std::nullopt);

    compactFrame_ = brindo::compactFrame(geometry, *screen, where);
    std::optional<double> timeLeftReserve;
    if (const std::optional<TaskItem> current = day.currentTask(); current && current->durationMinutes) {
        timeLeftReserve = GhostView::timeLeftReserve(int(*current->durationMinutes), services_.measurer);
    }
    expandedFrame_ = brindo::expandedFrame(compactFrame_, geometry, *screen, where, timeLeftReserve,
        expandedListHeight(day, *model_, services_.measurer));
    inputFrame_ = isInputOpen ? std::optional(brindo::inputFrame(compactFrame_, inputFieldHeight, where)) : std::nullopt;

    Rect window = windowIsExpanded_ ? expandedFrame_ : compactFrame_;
    if (inputFrame_) {
        window = window.united(*inputFrame_);
    }

    const bool animated = animating && !windowIsExpanded_ && oldCompact != Rect()
        && (compactFrame_ != oldCompact || inputFrame_ != oldInput) && !ReduceMotion::isOn();

    if (!animated) {
        model_->geometry.set(geometry);
    }
    model_->content.set(shown);
    if (!isCelebrating_) {
        model_->faceState.set(face(shown));
    }
    withAnimation(model_->isExpanded.peek() ? std::optional(listSpring()) : std::nullopt,
        [&] { model_->state.set(day); });
    model_->hidesText.set(isInputOpen && !inputUnseen_ && shown.kind() == GhostContent::Kind::empty);
    model_->flatBottom.set(isInputOpen || isMessageAttached_ || (animated && oldInput.has_value()));
    model_->isPill.set(pillMode);
    model_->opensUp.set(where.opensUp());
    model_->palette.set(palette());
    model_->colorway.set(colorway_);
    notchCenterX_ = pillMode ? compactFrame_.midX() : screen->frame.midX();

    if (!animated) {
        model_->compactRect.set(toPanelSpace(compactFrame_, window));
        model_->expandedRect.set(toPanelSpace(expandedFrame_, window));
        model_->inputRect.set(inputFrame_ ? std::optional(toPanelSpace(*inputFrame_, window)) : std::nullopt);
        {
            // What the application hangs from the character (the undo toast
            // under the list) moves in the same change of the screen.
            Panel::PresentTogether together;
            placePanel(window);
            if (!settling_) {
                onVisibleFrameChange(window);
            }
        }
        layoutSettled_ = true;
        complete();
        return;
    }

    layoutSettled_ = false;

    // The side towards which the list and the add field open; a sliver is a
    // frame's zero-high edge on that side.
    const bool opensUp = where.opensUp();
    const auto sliver = [opensUp](const Rect& frame) {
        return Rect(frame.minX(), opensUp ? frame.maxY() : frame.minY(), frame.w(), 0);
    };
    const Rect fromArea = oldInput.value_or(sliver(oldCompact));
    const Rect toArea = inputFrame_.value_or(sliver(compactFrame_));
    const Rect cover = window.united(oldCompact).united(compactFrame_).united(fromArea).united(toArea);

    // The character stays exactly where it was while the window grows around it.
    model_->compactRect.set(toPanelSpace(oldCompact, cover));
    model_->expandedRect.set(toPanelSpace(expandedFrame_, cover));
    model_->inputRect.set(toPanelSpace(fromArea, cover));
    placePanel(cover);

    afterLayout(guarded(weakSelf(), [this, geometry, newCompact = compactFrame_, toArea, completion] {
        // A pass in between may have moved the window: the glide aims at the
        // new places as seen from where the window is now.
        const Rect frame = panel_->targetFrame();
        withAnimation(
            Animation::easeOut(kLayoutGlideDuration),
            [&] {
                model_->geometry.set(geometry);
                model_->compactRect.set(toPanelSpace(newCompact, frame));
                model_->inputRect.set(toPanelSpace(toArea, frame));
            },
            guarded(weakSelf(), [this, completion] {
                afterLayout(guarded(weakSelf(), [this, completion] { relayout(false, completion); }));
            }));
    }));
}

void NotchController::settle(bool inputShows)
{
    // A move owns the panel while it animates.
    const bool unseen = isInputOpen && !inputShows;
    if (isMoving_ || (layoutSettled_ && !(unseen && model_->hidesText.peek()))) {
        return;
    }
    // Called back from here, the application could start work of its own
    // (another save, say) ahead of the one it is about to make.
    settling_ = true;
    inputUnseen_ = unseen;
    relayout(false);
    settling_ = false;
    inputUnseen_ = false;
    // A glide already under way has the same targets: it ends there now.
    rootView_->finishLayoutMotion();
}

void NotchController::screensChanged()
{
    // A drag goes on under the pointer, over the screen the character is on now.
    if (dragOffset_) {
        const Point pointer = services_.pointer.location();
        dragOrigin_ = Point{pointer.x - dragOffset_->x, pointer.y - dragOffset_->y};
    }
    relayout();
    if (!dragOffset_) {
        return;
    }
    if (const std::optional<Screen> screen = targetScreen(services_.screens)) {
        dragSpots_ = spotFrames(*screen);
        overlay_->cover(*screen, dragSpots_);
        highlightSnapTarget();
    }
}

void NotchController::placePanel(const Rect& frame)
{
    rootView_->applyPendingChanges();
    panel_->setFrame(frame);
}

// MARK: Celebrations

void NotchController::noticeCompletion()
{
    const DayState& day = store_.state();
    if (!isCelebrating_ && lastCurrentID_ && !day.tasks.empty()) {
        const auto finished = std::find_if(day.tasks.begin(), day.tasks.end(),
            [this](const TaskItem& task) { return task.id == lastCurrentID_; });
        if (finished != day.tasks.end() && finished->status == TaskItem::Status::done) {
            isCelebrating_ = true;
            // The pass now running keeps showing the finished title.
            heldContent_ = GhostContent::task(finished->title);
            afterLayout(guarded(weakSelf(), [this] { playDoneAnimation(); }));
        }
    }
    const std::optional<TaskItem> current = day.currentTask();
    lastCurrentID_ = current ? current->id : std::nullopt;
}

void NotchController::playDoneAnimation()
{
    const bool reduced = ReduceMotion::isOn();
    withAnimation(reduced ? std::nullopt : std::optional(hopUpSpring()), [&] {
        model_->faceState.set(FaceState::done);
        if (!reduced) {
            model_->faceHop.set(true);
        }
    });
    withAnimation(reduced ? std::nullopt : std::optional(Animation::easeOut(0.3)),
        [this] { model_->isStruck.set(true); });
    after(kHopEnd, guarded(weakSelf(), [this] {
        withAnimation(hopDownSpring(), [this] { model_->faceHop.set(false); });
    }));
    after(kReleaseHeldContent, guarded(weakSelf(), [this, reduced] {
        heldContent_.reset();
        // The row changes from the finished title to what comes next; with
        // reduced motion it still cross-fades, briefly.
        const Animation release
            = reduced ? Animation::easeInOut(0.2).ignoringReduceMotion() : Animation::easeOut(0.4);
        withAnimation(release, [this] {
            model_->isStruck.set(false);
            relayout();
        });
    }));
    after(kCelebrationEnd, guarded(weakSelf(), [this, reduced] {
        isCelebrating_ = false;
        withAnimation(reduced ? std::nullopt : std::optional(Animation::easeInOut(0.3)),
            [this] { model_->faceState.set(face(model_->content.peek())); });
    }));
}

void NotchController::playCheckInHop()
{
    if (ReduceMotion::isOn()) {
        return;
    }
    const auto hop = [this](bool up) {
        return guarded(weakSelf(), [this, up] {
            withAnimation(up ? hopUpSpring() : hopDownSpring(), [this, up] { model_->faceHop.set(up); });
        });
    };
    after(0, hop(true));
    after(kHopEnd, hop(false));
    after(kSecondHop, hop(true));
    after(kSecondHopEnd, hop(false));
}

void NotchController::flash(const QSet<qint64>& ids)
{
    if (ids.isEmpty()) {
        return;
    }
    model_->flashingIDs.set(ids);
    after(kFlashSeconds, guarded(weakSelf(), [this, ids] {
        // A later flash owns the rows now.
        if (model_->flashingIDs.peek() != ids) {
            return;
        }
        withAnimation(Animation::easeOut(kFlashFade), [this] { model_->flashingIDs.set({}); });
    }));
}

// MARK: What the application writes

void NotchController::setActions(const PanelActions& actions)
{
    actions_ = actions;
    PanelActions installed = actions;
    installed.setEditing = guarded(weakSelf(), [this](const std::optional<EditTarget>& target) { setEditing(target); });
    installed.setReordering = guarded(weakSelf(), [this](bool reordering) { setReordering(reordering); });
    installed.setLeftoversOpen = guarded(weakSelf(),
        [this, hideLeftovers = actions.hideLeftovers](bool open) { setLeftoversOpen(open, hideLeftovers); });
    installed.setAddWarning
        = guarded(weakSelf(), [this](const std::optional<QString>& warning) { setAddWarning(warning); });
    model_->actions = std::move(installed);
}

void NotchController::setColorway(Colorway colorway)
{
    if (colorway == colorway_) {
        return;
    }
    colorway_ = colorway;
    withAnimation(Animation::easeInOut(kColorwayFadeDuration), [this] { relayout(); });
}

void NotchController::setNotchTaken(bool taken)
{
    if (taken == isNotchTaken_) {
        return;
    }
    isNotchTaken_ = taken;
    moveToSpot();
}

void NotchController::setFullScreenAppInFront(bool inFront)
{
    if (inFront == isFullScreenAppInFront_) {
        return;
    }
    isFullScreenAppInFront_ = inFront;
    // The notch does not depend on it.
    if (placement().effective().isNotch()) {
        return;
    }
    if (windowIsExpanded_ || dragOffset_ || isMoving_) {
        relayout();
        return;
    }
    fly(panel_->frame());
}

void NotchController::setMessageAttached(bool attached)
{
    if (attached == isMessageAttached_) {
        return;
    }
    isMessageAttached_ = attached;
    relayout(!isStartingDrag_ && !dragOffset_);
}

void NotchController::setLeftoversHiddenOn(const std::optional<QString>& day)
{
    model_->leftoversHiddenOn.set(day);
}

// MARK: Moves between places

void NotchController::moveToSpot()
{
    // The drop moves the character.
    if (dragOffset_) {
        return;
    }
    isMoving_ = false;
    collapse(false);
    const Rect from = panel_->frame();
    const GhostPlacement target = placement().effective();
    if (ReduceMotion::isOn()) {
        relayout();
    } else if (target.isNotch()) {
        siphonIntoNotch();
    } else if (shownInNotch) {
        emergeFromNotch();
    } else {
        fly(from);
    }
    shownInNotch = target.isNotch();
}

void NotchController::fly(const Rect& from)
{
    Rect end;
    {
        // The window leaves from where it is: the layout's frame for the new
        // place never reaches the screen before the flight does.
        Panel::FrameHold hold(*panel_);
        relayout();
        end = panel_->targetFrame();
        placePanel(from);
    }
    // The flight that follows a change of the full-screen state runs even
    // when motion is reduced; moveToSpot never asks for one then.
    panel_->animateFrame(end, Animation::timingCurve(kFlightCurve, kFlightDuration).ignoringReduceMotion(),
        guarded(weakSelf(), [this] { relayout(); }));
}

void NotchController::beginMove(const Rect& cover, const Rect& shape, bool isPill)
{
    isMoving_ = true;
    // The shape stays where it is on screen while the window grows around it.
    withAnimation(std::nullopt, [&] {
        model_->isPill.set(isPill);
        model_->palette.set(brindo::palette(colorway_, !isPill));
        model_->flatBottom.set(false);
        model_->inputRect.set(std::nullopt);
        model_->compactRect.set(toPanelSpace(shape, cover));
        model_->expandedRect.set(model_->compactRect.peek());
    });
    placePanel(cover);
}

void NotchController::siphonIntoNotch()
{
    const std::optional<Screen> screen = targetScreen(services_.screens);
    // Without a screen there is no notch to aim at; a layout pass then changes nothing.
    if (!screen) {
        relayout();
        return;
    }
    const Rect from = compactFrame_;
    const Rect bead = notchBead(*screen);
    const Rect box = notchBox(*screen);
    const Rect cover = from.united(bead).united(box);
    // The pill keeps the palette away from the notch while it travels.
    beginMove(cover, from, true);

    afterLayout(guarded(weakSelf(), [this, cover, bead, box] {
        withAnimation(Animation::easeOut(kSiphonFadeOut), [this] { model_->ghostHidden.set(true); });
        withAnimation(
            Animation::easeIn(kSiphonShrink), [&] { model_->compactRect.set(toPanelSpace(bead, cover)); },
            guarded(weakSelf(), [this, box] {
                afterLayout(guarded(weakSelf(), [this, box] {
                    isMoving_ = false;
                    // The notch shape grows out of the box with the layout's own glide.
                    compactFrame_ = box;
                    relayout(true);
                    withAnimation(Animation::easeOut(kMoveFadeIn).delay(kSiphonFadeInDelay),
                        [this] { model_->ghostHidden.set(false); });
                }));
            }));
    }));
}

void NotchController::emergeFromNotch()
{
    const std::optional<Screen> screen = targetScreen(services_.screens);
    if (!screen) {
        relayout();
        return;
    }
    const Rect from = compactFrame_;
    const GhostContent shown = heldContent_.value_or(content(store_.state()));
    NotchGeometry pill = NotchGeometry::measure(
        *screen, GhostView::textWingWidth(shown, services_.measurer), kTrailingWingWidth);
    pill.notchWidth = 0;
    const Rect target = placement().effective().pillFrame(
        Size{pill.width(), pill.height}, pillArea(*screen, isFullScreenAppInFront_), kPillMargin);
    const Rect bead = notchBead(*screen);
    const Rect box = notchBox(*screen);
    const Rect cover = from.united(bead).united(box).united(target);
    // The notch shape keeps the in-notch palette while it contracts.
    beginMove(cover, from, false);

    afterLayout(guarded(weakSelf(), [this, cover, bead, box, target, pill] {
        withAnimation(Animation::easeOut(kEmergeFadeOut), [this] { model_->ghostHidden.set(true); });
        withAnimation(
            Animation::easeIn(kEmergeContract), [&] { model_->compactRect.set(toPanelSpace(box, cover)); },
            guarded(weakSelf(), [this, cover, bead, target, pill] {
                // A bead-sized pill takes the box's place...
                withAnimation(std::nullopt, [&] {
                    model_->isPill.set(true);
                    model_->palette.set(brindo::palette(colorway_, false));
                    model_->geometry.set(pill);
                    model_->compactRect.set(toPanelSpace(bead, cover));
                });
                // ...and unfolds to its place, overshooting a little.
                withAnimation(
                    Animation::timingCurve(kUnfoldCurve, kUnfoldDuration),
                    [&] { model_->compactRect.set(toPanelSpace(target, cover)); },
                    guarded(weakSelf(), [this] {
                        afterLayout(guarded(weakSelf(), [this] {
                            isMoving_ = false;
                            relayout();
                        }));
                    }));
                withAnimation(Animation::easeOut(kMoveFadeIn).delay(kEmergeContract),
                    [this] { model_->ghostHidden.set(false); });
            }));
    }));
}

std::vector<GhostPlacement::SpotFrame> NotchController::spotFrames(const Screen& screen) const
{
    const GhostContent shown = heldContent_.value_or(content(store_.state()));
    return brindo::spotFrames(screen, GhostView::textWingWidth(shown, services_.measurer), kTrailingWingWidth,
        isNotchTaken_, isFullScreenAppInFront_);
}

// MARK: Dragging the character

void NotchController::dragBegan()
{
    if (dragOffset_ || isInputOpen) {
        return;
    }
    const std::optional<Screen> screen = targetScreen(services_.screens);
    if (!screen) {
        return;
    }
    // Whatever the application does now already counts as dragging.
    isStartingDrag_ = true;
    onDragBegan();
    isStartingDrag_ = false;
    if (pendingHover_) {
        pendingHover_->cancel();
        pendingHover_.reset();
    }

    // Grabbed on the row, the pill centres on the row; grabbed on the list,
    // it centres under the pointer.
    const Point pointer = services_.pointer.location();
    const Point anchor = compactFrame_.contains(pointer) ? compactFrame_.center() : pointer;
    if (windowIsExpanded_) {
        collapse(false);
    }
    endEditing();
    // First the pill at the old origin, which gives the pill's size; then centred on the anchor.
    dragOrigin_ = compactFrame_.origin();
    relayout();
    dragOrigin_ = Point{anchor.x - compactFrame_.w() / 2, anchor.y - compactFrame_.h() / 2};
    relayout();
    dragOffset_ = Point{pointer.x - compactFrame_.minX(), pointer.y - compactFrame_.minY()};
    shownInNotch = false;

    dragSpots_ = spotFrames(*screen);
    overlay_->show(*screen, dragSpots_);
    highlightSnapTarget();
    // The character stays in front of the veil, which sits at the same level.
    panel_->orderFront();
    dragMonitor_ = services_.pointer.addLocalMonitor({QEvent::MouseMove, QEvent::MouseButtonRelease},
        [alive = weakSelf(), this](QEvent& event) {
            const auto live = alive.lock();
            return live && *live && dragMonitorEvent(event);
        });
}

bool NotchController::dragMonitorEvent(QEvent& event)
{
    const auto& mouse = static_cast<const QMouseEvent&>(event);
    if (event.type() == QEvent::MouseButtonRelease) {
        // The release still reaches the window: the root view's gesture ends
        // there and finds the drag already over.
        if (mouse.button() == Qt::LeftButton) {
            dragEnded();
        }
        return false;
    }
    if (!mouse.buttons().testFlag(Qt::LeftButton)) {
        // The release went somewhere we never saw: a drag is never left running.
        dragEnded();
        return false;
    }
    // The drag's moves are the drag's alone.
    dragChanged();
    return true;
}

void NotchController::dragChanged()
{
    if (!dragOffset_) {
        return;
    }
    // The whole window follows the pointer, past the screen's edges too; the
    // model does not change.
    const Point pointer = services_.pointer.location();
    const Point origin{pointer.x - dragOffset_->x, pointer.y - dragOffset_->y};
    dragOrigin_ = origin;
    compactFrame_ = Rect(origin, compactFrame_.size());
    placePanel(Rect(origin, panel_->targetFrame().size()));
    highlightSnapTarget();
}

void NotchController::dragEnded()
{
    if (!dragOffset_) {
        return;
    }
    dragMonitor_.reset();
    const std::optional<Screen> screen = targetScreen(services_.screens);
    const Point centre = compactFrame_.center();
    dragOffset_.reset();
    dragOrigin_.reset();
    overlay_->hide();
    suppressExpandUntilExit_ = true;
    // With no screen to drop onto the drag still ends; the character stays
    // where it was let go until a screen comes back and lays it out.
    if (!screen) {
        return;
    }

    const GhostPlacement dropped
        = GhostPlacement::drop(centre, dragSpots_, pillArea(*screen, isFullScreenAppInFront_));
    const GhostPlacement before = chosen;
    chosen = dropped;
    // What is shown is what is stored: a place that could not be kept is
    // not taken, and the move goes back from the drop point.
    if (dropped != before && !onPlacementChosen(dropped)) {
        chosen = before;
    }
    moveToSpot();
    onDropped(chosen);
}

void NotchController::highlightSnapTarget()
{
    overlay_->highlight(GhostPlacement::snapTarget(compactFrame_.center(), dragSpots_));
}


// MARK: Hover and expansion

void NotchController::hoverChangedInside(bool inside)
{
    mouseInPanel_ = inside;
    if (!inside) {
        suppressExpandUntilExit_ = false;
    }
    hoverChanged();
    // A drag starts from here: its drop targets get ready now, on a turn of
    // their own, so their window's first show does not hold the character up.
    if (inside && !overlay_->isPrepared()) {
        afterLayout(guarded(weakSelf(), [this] {
            if (const std::optional<Screen> screen = targetScreen(services_.screens)) {
                overlay_->prepare(*screen);
            }
        }));
    }
}

void NotchController::hoverChanged()
{
    if (pendingHover_) {
        pendingHover_->cancel();
        pendingHover_.reset();
    }
    // A row being dragged to a new place keeps the list as it is.
    if (isReordering_) {
        return;
    }
    // Resting on the undo toast keeps the list as it is too.
    if (!mouseInPanel_ && mouseInToast) {
        return;
    }
    const bool inside = mouseInPanel_;
    pendingHover_ = services_.queue.after(inside ? kExpandDelay : kCollapseDelay, guarded(weakSelf(), [this, inside] {
        if (inside) {
            expand();
        } else {
            collapse(true);
        }
    }));
}

void NotchController::expand()
{
    if (model_->isExpanded.peek() || isInputOpen || dragOffset_ || isMoving_ || suppressExpandUntilExit_) {
        return;
    }
    onWillExpand();
    // The list always opens with the leftovers folded.
    model_->leftoversOpen.set(false);
    // The window takes the expanded frame first; the list opens in it on the next turn.
    windowIsExpanded_ = true;
    relayout();
    afterLayout(guarded(weakSelf(), [this] {
        if (!windowIsExpanded_) {
            return;
        }
        withAnimation(expandSpring(), [this] { model_->isExpanded.set(true); });
    }));
}

void NotchController::collapse(bool animated)
{
    if (!windowIsExpanded_) {
        return;
    }
    endEditing();
    if (!animated) {
        model_->isExpanded.set(false);
        finishCollapse();
        return;
    }
    onWillCollapse(compactFrame_, kCollapseDuration);
    withAnimation(collapseSpring(), [this] { model_->isExpanded.set(false); },
        guarded(weakSelf(), [this] { afterLayout(guarded(weakSelf(), [this] { finishCollapse(); })); }));
}

void NotchController::finishCollapse()
{
    // An expand since the fold began keeps the window open.
    if (model_->isExpanded.peek()) {
        return;
    }
    windowIsExpanded_ = false;
    // The add row's draft went with the list: its warning goes too.
    model_->addWarning.set(std::nullopt);
    relayout();
}

// MARK: Editing focus

void NotchController::setEditing(const std::optional<EditTarget>& target)
{
    if (target) {
        panel_->setAllowsKey(true);
        panel_->makeKey();
        model_->editing.set(target);
        return;
    }
    endEditing();
    if (pointerIsOutsidePanel()) {
        collapse(true);
    }
}

void NotchController::endEditing()
{
    if (!model_->editing.peek() && !panel_->allowsKey()) {
        return;
    }
    model_->editing.set(std::nullopt);
    panel_->setAllowsKey(false);
    keyHandoff_.takeKeyFrom(*panel_);
}

void NotchController::resignedKey()
{
    if (!model_->editing.peek()) {
        return;
    }
    endEditing();
    if (pointerIsOutsidePanel()) {
        collapse(true);
    }
}

bool NotchController::pointerIsOutsidePanel() const
{
    return !panel_->frame().contains(services_.pointer.location());
}

void NotchController::setReordering(bool reordering)
{
    isReordering_ = reordering;
    // A pointer that left during the drag folds the list now.
    if (!reordering) {
        hoverChanged();
    }
}

void NotchController::setLeftoversOpen(bool open, const std::function<void(const QString&)>& hideLeftovers)
{
    const QString day = store_.state().day;
    withAnimation(listSpring(), [&] {
        model_->leftoversOpen.set(open);
        if (!open) {
            model_->leftoversHiddenOn.set(day);
        }
    });
    if (!open) {
        hideLeftovers(day);
    }
    relayout();
}

void NotchController::setAddWarning(const std::optional<QString>& warning)
{
    model_->addWarning.set(warning);
    // The list's measured height takes the warning line in or out.
    relayout();
}

} // namespace brindo
