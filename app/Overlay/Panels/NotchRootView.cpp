#include "app/Overlay/Panels/NotchRootView.h"

#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/Retire.h"
#include "app/Overlay/Rows/TaskRowView.h"
#include "core/Model/TitleParser.h"
#include "platform/Geometry/QtScreenSpace.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brindo {

namespace {
// Where a view that took a press is let go once the press became a move.
constexpr double kFarAway = 1e6;
} // namespace

NotchRootView::NotchRootView(NotchModel& model, ViewContext context, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , measurer_(std::make_unique<CachedTextMeasurer>(context.measurer))
    , context_{context.clock, context.queue, *measurer_}
    , ghost_(new GhostView(context_, this))
    , ghostEffect_(new QGraphicsOpacityEffect(ghost_))
{
    ghostEffect_->setEnabled(false);
    ghost_->setGraphicsEffect(ghostEffect_);
    // Every view inside reports its presses, so the character moves from
    // wherever a drag starts on it (ChildAdded keeps the watch going).
    watchSubtree(ghost_);
    for (auto* value : {&topRadius_, &bottomRadius_}) {
        value->onChange = [this] { backgroundChanged(); };
    }
    backgroundRect_.onChange = [this] { backgroundChanged(); };
    paletteProgress_.onChange = [this] { presentPalette(); };
    for (auto* frame : {&rowFrame_, &reach_}) {
        frame->onChange = [this] { layoutChildren(); };
    }
    ghostOpacity_.onChange = [this] { layoutChildren(); };
    listFrame_.onChange = [this] { layoutChildren(); };
    following_ = std::make_unique<CoalescedTracking>(context_.queue, [this] { applyModel(); });
    // The list follows the fields it shows on its own: a change of the face
    // or the frames does not touch it.
    followingList_ = std::make_unique<CoalescedTracking>(context_.queue, [this] {
        if (list_.view) {
            list_.view->setFields(listFields(model_));
        }
    });
    presentPalette();
    layoutChildren();
}

NotchRootView::~NotchRootView()
{
    followingList_.reset();
    following_.reset();
    // The views inside measure through measurer_, so they go before it does.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

NotchRootView::Background NotchRootView::background(const NotchModel& model)
{
    const bool expanded = model.isExpanded.get();
    const std::optional<PanelRect>& input = model.inputRect.get();
    const PanelRect& compact = model.compactRect.get();
    const bool isPill = model.isPill.get();

    Background shape;
    double baseRadius = kNotchRadius;
    if (expanded) {
        shape.rect = model.expandedRect.get();
        baseRadius = kExpandedRadius;
    } else if (input) {
        shape.rect = input->united(compact);
        baseRadius = kInputRadius;
    } else {
        shape.rect = compact;
        if (model.flatBottom.get()) {
            baseRadius = 0;
        } else if (isPill) {
            baseRadius = kPillRadius;
        }
    }
    // A radius never exceeds half the shorter side, so small shapes stay whole.
    const double halfSide = std::min(shape.rect.w(), shape.rect.h()) * 0.5;
    const double openRadius = std::min(halfSide, baseRadius);
    const double attachedRadius = isPill ? std::min(halfSide, kAttachedPillRadius) : 0;
    const bool opensUp = model.opensUp.get();
    shape.topRadius = opensUp ? openRadius : attachedRadius;
    shape.bottomRadius = opensUp ? attachedRadius : openRadius;
    return shape;
}

double NotchRootView::rowY(const NotchModel& model)
{
    if (model.isExpanded.get() && model.opensUp.get()) {
        return model.expandedRect.get().minY();
    }
    return model.compactRect.get().minY();
}

PanelRect NotchRootView::listFrame(const NotchModel& model)
{
    const PanelRect& expanded = model.expandedRect.get();
    const PanelRect& compact = model.compactRect.get();
    return PanelRect(expanded.minX(), rowY(model) + compact.h(), expanded.w(), expanded.h() - compact.h());
}

GhostView::Fields NotchRootView::ghost(
    const NotchModel& model, const std::optional<TaskItem>& timed, const std::optional<QDateTime>& at)
{
    std::optional<qint64> secondsLeft;
    if (timed && at) {
        secondsLeft = timed->remainingSeconds(*at);
    }

    std::optional<TimerRingState> ring = model.ringOverride.get();
    if (!ring && timed && timed->durationMinutes) {
        const double total = double(*timed->durationMinutes) * 60;
        // Not clamped: a paused task past its length shows an empty ring.
        const double left = total - double(timed->focusSeconds);
        std::optional<QDateTime> endsAt;
        if (timed->runningSince) {
            endsAt = timed->runningSince->addMSecs(qint64(std::llround(left * 1000)));
        }
        ring = TimerRingState{total, endsAt, left};
    }

    const FaceState modelFace = model.faceState.get();
    const bool spent = secondsLeft && *secondsLeft <= 0;
    const bool expanded = model.isExpanded.get();
    const GhostContent& content = model.content.get();
    const PanelRect& compact = model.compactRect.get();
    const PanelRect& list = model.expandedRect.get();

    GhostView::Fields fields;
    fields.geometry = model.geometry.get();
    fields.content = expanded && content == GhostContent::empty() ? GhostContent::greeting() : content;
    fields.hidesText = model.hidesText.get();
    fields.flatBottom = model.flatBottom.get();
    fields.isPill = model.isPill.get();
    fields.opensUp = model.opensUp.get();
    fields.showsLongText = expanded && fields.isPill;
    if (expanded) {
        fields.textShift = (compact.minX() + kRowEdgeInset) - (list.minX() + kListEdgeInset);
        fields.faceShift = (list.maxX() - kListEdgeInset) - (compact.maxX() - kRowEdgeInset);
    }
    fields.faceState = spent && modelFace == FaceState::focused ? FaceState::overtime : modelFace;
    fields.isStruck = model.isStruck.get();
    fields.faceHop = model.faceHop.get();
    fields.timerRing = ring;
    if (ring && ring->endsAt) {
        fields.overtimeHopUntil = ring->endsAt->addSecs(qint64(kOvertimeHopSeconds));
    }
    if (expanded && secondsLeft) {
        fields.timeLeft = TitleParser::formatSecondsLeft(*secondsLeft);
    }
    return fields;
}

ExpandedPanelView::Fields NotchRootView::listFields(const NotchModel& model)
{
    ExpandedPanelView::Fields fields;
    fields.state = model.state.get();
    fields.editing = model.editing.get();
    fields.flashingIDs = model.flashingIDs.get();
    fields.addWarning = model.addWarning.get();
    fields.leftoversOpen = model.leftoversOpen.get();
    fields.leftoversHidden = model.leftoversHidden();
    fields.colorway = model.colorway.get();
    fields.inNotch = !model.isPill.get();
    fields.actions = model.actions;
    return fields;
}

void NotchRootView::setAddShortcutText(std::function<std::optional<QString>()> text)
{
    addShortcutText_ = std::move(text);
    if (list_.view && addShortcutText_) {
        list_.view->setAddShortcutText(addShortcutText_);
    }
}

Palette NotchRootView::presentedPalette() const
{
    const double progress = std::clamp(paletteProgress_.presented(), 0.0, 1.0);
    if (progress >= 1) {
        return toPalette_;
    }
    const auto mix = [progress](const QColor& from, const QColor& to) {
        const AnimationVector a = Animatable<QColor>::toVector(from);
        const AnimationVector b = Animatable<QColor>::toVector(to);
        AnimationVector mixed{};
        for (size_t i = 0; i < mixed.size(); ++i) {
            mixed[i] = a[i] + (b[i] - a[i]) * progress;
        }
        return Animatable<QColor>::fromVector(mixed);
    };
    const Palette& a = fromPalette_;
    const Palette& b = toPalette_;
    return {mix(a.fill, b.fill), mix(a.ink, b.ink), mix(a.muted, b.muted), mix(a.row, b.row),
        mix(a.raised, b.raised), mix(a.line, b.line), mix(a.dash, b.dash), mix(a.done, b.done)};
}

void NotchRootView::presentPalette()
{
    PaletteEnvironment::setPalette(this, presentedPalette());
    update();
}

NotchRootView::Background NotchRootView::presentedBackground() const
{
    return {backgroundRect_.presented(), topRadius_.presented(), bottomRadius_.presented()};
}

void NotchRootView::applyPendingChanges()
{
    following_->flush();
    followingList_->flush();
}

void NotchRootView::finishLayoutMotion()
{
    for (Animated<PanelRect>* frame : {&backgroundRect_, &rowFrame_, &reach_, &listFrame_}) {
        frame->finish();
    }
    topRadius_.finish();
    bottomRadius_.finish();
    ghost_->finishLayoutMotion();
}

void NotchRootView::applyModel()
{
    const Palette& palette = model_.palette.get();
    if (palette != toPalette_) {
        // Everything inside changes along with the background, as one piece,
        // from whatever is shown now.
        fromPalette_ = presentedPalette();
        toPalette_ = palette;
        paletteProgress_.jump(0);
        paletteProgress_.set(1);
    }

    const Background shape = background(model_);
    backgroundRect_.set(shape.rect);
    topRadius_.set(shape.topRadius);
    bottomRadius_.set(shape.bottomRadius);

    const PanelRect& compact = model_.compactRect.get();
    const double top = rowY(model_);
    const PanelRect row(compact.minX(), top, compact.w(), compact.h());
    rowFrame_.set(row);
    reach_.set(model_.isExpanded.get() ? model_.expandedRect.get() : row);
    ghostOpacity_.set(model_.ghostHidden.get() ? 0 : 1);

    const bool expanded = model_.isExpanded.get();
    const bool wasShown = static_cast<bool>(list_.view);
    if (expanded && !wasShown) {
        // A list coming in fades in where it belongs; it does not fly in from
        // wherever the last one was (or from the corner, the first time).
        listFrame_.jump(listFrame(model_));
    } else if (expanded) {
        listFrame_.set(listFrame(model_));
    }
    showList(expanded);
    if (list_.view && !wasShown && followingList_) {
        followingList_->applyNow();
    }

    const std::optional<TaskItem> current = model_.state.get().currentTask();
    updateTimeline(current && current->durationMinutes);
    refreshRow();
}

void NotchRootView::updateTimeline(bool timed)
{
    if (!timed) {
        timeline_.reset();
        return;
    }
    if (!timeline_) {
        timeline_ = context_.queue.every(kTimelinePeriod, kTimelineTolerance, [this] { refreshRow(); });
    }
}

void NotchRootView::refreshRow()
{
    std::optional<TaskItem> timed = model_.state.get().currentTask();
    if (timed && !timed->durationMinutes) {
        timed.reset();
    }
    // Without a length nothing in the row depends on the time.
    const std::optional<QDateTime> at = timed ? std::optional<QDateTime>(context_.clock.now()) : std::nullopt;
    ghost_->setFields(ghost(model_, timed, at));
}

void NotchRootView::showList(bool shown)
{
    if (shown == static_cast<bool>(list_.view)) {
        return;
    }
    if (!shown) {
        // The shown list leaves; one still fading from an earlier collapse goes at once.
        retire(leavingList_.view);
        leavingList_ = std::move(list_);
        list_ = {};
        leavingList_.opacity->set(0);
        presentListOpacities();
        return;
    }
    ListLayer layer;
    layer.view = new ExpandedPanelView(context_, this);
    layer.view->stackUnder(ghost_);
    if (addShortcutText_) {
        layer.view->setAddShortcutText(addShortcutText_);
    }
    layer.effect = new QGraphicsOpacityEffect(layer.view);
    layer.view->setGraphicsEffect(layer.effect);
    layer.opacity = std::make_shared<Animated<double>>(0.0);
    layer.opacity->onChange = [this] { presentListOpacities(); };
    layer.view->setGeometry(toQt(listFrame_.presented()).toRect());
    list_ = std::move(layer);
    // Fades in inside the controller's animation, appears at once outside one.
    list_.opacity->set(1);
    presentListOpacities();
    list_.view->show();
}

void NotchRootView::presentListOpacities()
{
    for (const ListLayer* layer : {&list_, &leavingList_}) {
        if (layer->view) {
            const double opacity = layer->opacity->presented();
            layer->effect->setEnabled(opacity < 1);
            layer->effect->setOpacity(opacity);
        }
    }
    // A collapse may come from inside the list's own events (a press there
    // that moves the character), so the list is never deleted on the spot.
    if (leavingList_.view && leavingList_.opacity->presented() <= 0 && !leavingList_.opacity->isAnimating()) {
        retire(leavingList_.view);
        // Only the view: this may run inside the fade's own callback.
        leavingList_.view.clear();
    }
}

void NotchRootView::layoutChildren()
{
    if (list_.view) {
        list_.view->setGeometry(toQt(listFrame_.presented()).toRect());
    }

    const PanelRect row = rowFrame_.presented();
    const PanelRect reach = reach_.presented();
    const QRectF rowRect = toQt(row);
    // The title and the face reach out to the list's edges, never above or below the row.
    const QRectF reachRect(std::min(row.minX(), reach.minX()), row.minY(),
        std::max(row.maxX(), reach.maxX()) - std::min(row.minX(), reach.minX()), row.h());
    ghost_->setGeometry(GhostView::hostRect(rowRect, reachRect));
    limitGhostToBackground();

    const double opacity = ghostOpacity_.presented();
    // Hidden, the row keeps its place but draws nothing and its face rests.
    ghost_->setVisible(opacity > 0);
    ghostEffect_->setEnabled(opacity < 1);
    ghostEffect_->setOpacity(opacity);
}

void NotchRootView::backgroundChanged()
{
    limitGhostToBackground();
    update();
}

void NotchRootView::limitGhostToBackground()
{
    const Background shape = presentedBackground();
    ghost_->setOuterShape(ContinuousShape::roundedRect(toQt(shape.rect), shape.topRadius, shape.bottomRadius)
                              .translated(-QPointF(ghost_->pos())));
}

void NotchRootView::paintEvent(QPaintEvent*)
{
    const PanelRect rect = backgroundRect_.presented();
    if (rect.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(presentedPalette().fill);
    painter.drawPath(ContinuousShape::roundedRect(toQt(rect), topRadius_.presented(), bottomRadius_.presented()));
}

void NotchRootView::pressBegan(QPointF global)
{
    pressGlobal_ = global;
    lettingGo_ = false;
    followWindow();
}

void NotchRootView::pressMoved(QPointF global)
{
    if (!pressGlobal_ || isDragging_) {
        return;
    }
    // Global coordinates: the controller moves the panel under the pointer.
    const QPointF travel = global - *pressGlobal_;
    if (std::hypot(travel.x(), travel.y()) >= kMoveMinimumDistance) {
        isDragging_ = true;
        model_.onDragBegan();
    }
}

bool NotchRootView::pressEnded()
{
    pressGlobal_.reset();
    lettingGo_ = isDragging_;
    if (!isDragging_) {
        return false;
    }
    isDragging_ = false;
    model_.onDragEnded();
    return true;
}

void NotchRootView::followWindow()
{
    QWindow* handle = window()->windowHandle();
    if (handle == followedWindow_) {
        return;
    }
    if (followedWindow_) {
        followedWindow_->removeEventFilter(this);
    }
    followedWindow_ = handle;
    if (handle != nullptr) {
        handle->installEventFilter(this);
    }
}

void NotchRootView::windowMouseEvent(const QMouseEvent& event)
{
    // Qt hands the rest of a press only to the view that took it, and to no
    // view once that one is hidden or gone: the move folds the list the
    // press may have landed on. The window hears it all, first.
    if (!pressGlobal_) {
        return;
    }
    if (event.type() == QEvent::MouseButtonRelease) {
        if (event.button() == Qt::LeftButton) {
            pressEnded();
        }
    } else if (event.buttons().testFlag(Qt::LeftButton)) {
        pressMoved(event.globalPosition());
    } else {
        // The button came up where the window never heard of it.
        pressEnded();
    }
}

void NotchRootView::mousePressEvent(QMouseEvent* event)
{
    // Presses reach the root only when no view under the pointer took them:
    // a row's own drag wins over moving the character.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressBegan(event->globalPosition());
    event->accept();
}

void NotchRootView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressGlobal_) {
        event->ignore();
        return;
    }
    pressMoved(event->globalPosition());
}

void NotchRootView::mouseReleaseEvent(QMouseEvent* event)
{
    if ((!pressGlobal_ && !lettingGo_) || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (pressGlobal_) {
        pressEnded();
    }
    lettingGo_ = false;
}

void NotchRootView::watchSubtree(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children()) {
        watchSubtree(child);
    }
}

bool NotchRootView::hasOwnDrag(const QWidget* receiver) const
{
    // A task row reorders itself, and a text field selects its text; the
    // character moves from anywhere else.
    for (const QWidget* each = receiver; each != nullptr && each != this; each = each->parentWidget()) {
        if (qobject_cast<const TaskRowView*>(each) != nullptr || qobject_cast<const QLineEdit*>(each) != nullptr) {
            return true;
        }
    }
    return false;
}

void NotchRootView::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    if (event->type() == QEvent::ChildAdded) {
        watchSubtree(event->child());
    }
}

bool NotchRootView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        return QWidget::eventFilter(watched, event);
    }
    if (watched->isWindowType()) {
        if (watched == followedWindow_
            && (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease)) {
            windowMouseEvent(*static_cast<QMouseEvent*>(event));
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Views inside come and go (rows, the list, its scroll container):
        // each one is watched from the moment it is made.
        watchSubtree(static_cast<QChildEvent*>(event)->child());
        return false;
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        const auto* receiver = qobject_cast<QWidget*>(watched);
        if (press->button() != Qt::LeftButton) {
            return false;
        }
        // A new press: a release the last one left behind is no longer awaited.
        lettingGo_ = false;
        if (receiver != nullptr && isAncestorOf(receiver) && !hasOwnDrag(receiver)) {
            pressBegan(press->globalPosition());
        }
        return false;
    }
    case QEvent::MouseMove:
        if (pressGlobal_) {
            pressMoved(static_cast<QMouseEvent*>(event)->globalPosition());
        }
        return false;
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
            return false;
        }
        // The window may have ended the press already, as it came through.
        if (pressGlobal_) {
            pressEnded();
        }
        if (!std::exchange(lettingGo_, false)) {
            return false;
        }
        // A press that moved the character is no click on the view under it:
        // the view is let go far away from itself, where no click lands.
        const QPointF away(-kFarAway, -kFarAway);
        QMouseEvent letGo(QEvent::MouseButtonRelease, away, away, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(watched, &letGo);
        return true;
    }
    default:
        return false;
    }
}

} // namespace brindo
