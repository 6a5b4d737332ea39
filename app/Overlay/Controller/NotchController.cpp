#include "app/Overlay/Controller/NotchController.h"

#include "app/Overlay/Model/OverlayGeometry.h"
#include "app/Overlay/Panels/DragSpotsOverlay.h"
#include "app/Overlay/Panels/HoverHostingView.h"
#include "app/Overlay/Panels/NotchPanel.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Overlay/Views/GhostView.h"
#include "app/Overlay/Views/NotchRootView.h"
#include "core/TaskStore.h"
#include "platform/Animation/Transaction.h"
#include "platform/Geometry/QtScreenSpace.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Pointer/Pointer.h"
#include "platform/Screens/Screens.h"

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

} // namespace

NotchController::NotchController(TaskStore& store, Services services, QObject* parent)
    : QObject(parent)
    , store_(store)
    , services_(std::move(services))
    , model_(std::make_unique<NotchModel>())
    , overlay_(std::make_unique<DragSpotsOverlay>(services_.screens, services_.windowSystem))
{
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
    connect(&services_.screens, &Screens::parametersChanged, this, [this] { relayout(); });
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
    const DayState day = store_.state();
    const GhostContent shown = heldContent_.value_or(content(day));
    const OverlayPlacement where = placement();
    const bool pillMode = !where.effective().isNotch() || where.isDragging();

    NotchGeometry geometry = NotchGeometry::measure(
        *screen, GhostView::textWingWidth(shown, services_.measurer), kTrailingWingWidth);
    if (pillMode) {
        geometry.notchWidth = 0;
        std::optional<double> minimumWidth;
        if (isInputOpen) {
            minimumWidth = kInputPillWidth;
        } else if (isMessageAttached_) {
            minimumWidth = std::min(kInputPillWidth, messageWidth);
        }
        if (minimumWidth) {
            geometry.leadingWingWidth
                = std::max(geometry.leadingWingWidth, *minimumWidth - geometry.trailingWingWidth);
        }
    }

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
    model_->hidesText.set(isInputOpen && shown.kind() == GhostContent::Kind::empty);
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
        panel_->setFrame(window);
        onVisibleFrameChange(window);
        complete();
        return;
    }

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
    panel_->setFrame(cover);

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

void NotchController::noticeCompletion()
{
    const std::optional<TaskItem> current = store_.state().currentTask();
    lastCurrentID_ = current ? current->id : std::nullopt;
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
    relayout();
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

void NotchController::moveToSpot()
{
    if (dragOffset_) {
        return;
    }
    collapse(false);
    shownInNotch = placement().effective().isNotch();
    relayout();
}

void NotchController::dragBegan()
{
}

void NotchController::dragEnded()
{
}

// MARK: Hover and expansion

void NotchController::hoverChangedInside(bool inside)
{
    mouseInPanel_ = inside;
    if (!inside) {
        suppressExpandUntilExit_ = false;
    }
    hoverChanged();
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
