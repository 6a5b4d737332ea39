/*
 * Plays short looping films of the overlay in a fixed-size widget: adding a task, opening the
 * day's list, a timer running out and changing colours. Showing the widget builds a Stage with its
 * own NotchModel, scene and animated camera, cursor, ring, pill and field values; hiding it drops
 * the Stage again. Each pass builds a Script for the current kind: runFrom runs consecutive acts
 * within one turn, hands each wait to the main queue, and starts a new pass when the script ends.
 * layOut sizes the mock bar and list by the overlay's rules, framing turns a rectangle into a
 * camera, and paintEvent renders the scene through that camera into an image cut to the window's
 * rounded shape, with the key row drawn underneath for the add film.
 */
#include "app/Tour/TourDemo.h"

#include "app/Input/AddTaskPanel.h"
#include "app/Overlay/Model/NotchModel.h"
#include "app/Overlay/Model/OverlayGeometry.h"
#include "app/Overlay/Panels/MessagePillPanel.h"
#include "app/Overlay/Panels/MessagePillView.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Overlay/Panels/ExpandedPanelView.h"
#include "app/Overlay/Views/GhostView.h"
#include "app/Overlay/Panels/NotchRootView.h"
#include "app/Overlay/Views/SwatchRow.h"
#include "app/Overlay/Views/TextLine.h"
#include "app/Tour/Keycaps.h"
#include "app/Tour/TourDemoScene.h"
#include "platform/Geometry/QtScreenSpace.h"
#include "platform/Screens/Screens.h"
#include "platform/Text/Graphemes.h"
#include "platform/Text/TextMeasurer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brindo {

namespace {

// The keys under the add film.
constexpr double kKeySide = 34;
constexpr double kReturnKeyWidth = 44;
constexpr double kReturnKeyGap = 10;
constexpr double kKeyRadius = 8;
constexpr double kKeyFontSize = 15;
constexpr double kKeySpacing = 6;

// The task font, set to 15 pixels at medium weight, for the key caps.
QFont keyFont()
{
    QFont font = GhostView::taskFont();
    font.setPixelSize(int(kKeyFontSize));
    font.setWeight(QFont::Medium);
    return font;
}

// Device pixels a point of the painter covers, never less than one.
qreal deviceDensity(const QPainter& painter)
{
    // The length of the transform's x axis, which stays right under rotation too: at a 2× device
    // ratio it is 2, and a painter that scales down still films at one pixel per point.
    const QTransform t = painter.deviceTransform();
    return std::max(1.0, std::hypot(t.m11(), t.m12()));
}

QRectF qt(const PanelRect& r)
{
    return toQt(r);
}

PanelRect panel(const QRectF& r)
{
    return PanelRect(r.x(), r.y(), r.width(), r.height());
}


// Like the other helpers here, this ignores the reduce-motion setting, so the films' beats keep
// their timing.
Animation easeOut(double seconds)
{
    return Animation::easeOut(seconds).ignoringReduceMotion();
}



const QString kShownTask = QStringLiteral("do spanish hw");
const QString kTypedTask = QStringLiteral("reply to emails");
const QString kTimedTask = QStringLiteral("write intro");

constexpr double kKeyHold = 0.22;
constexpr double kReturnHold = 0.18;
constexpr double kTypingStep = 0.055;
constexpr double kFieldMove = 0.22;
// The bar widens for the field only once the camera has pulled back far enough
// for it: both moves end together, so the film never cuts the wider bar.
const double kFieldLead = TourDemo::cameraMove().logicalDuration() - kFieldMove;
// The same rule for the list's spring: if the camera move lasts 0.5 s, this lead is 0.18 s, and
// the list starts opening with 0.32 s of the camera's move left.
const double kListLead = TourDemo::cameraMove().logicalDuration() - 0.32;


// Uses the add panel's own fade duration, so the mock field fades in as the real one does.
Animation fieldFade()
{
    return Animation::standard(AddTaskPanel::kFadeSeconds).ignoringReduceMotion();
}

Animation glide(double seconds)
{
    return Animation::timingCurve(0.4, 0, 0.2, 1, seconds).ignoringReduceMotion();
}

Animation easeInOut(double seconds)
{
    return Animation::easeInOut(seconds).ignoringReduceMotion();
}

Animation spring(double response, double damping)
{
    return Animation::spring(response, damping).ignoringReduceMotion();
}

// An open task dated now, with the "demo" day, so the list shows it among the sample day's tasks.
TaskItem demoTask(qint64 id, const QString& title, int position, const QDateTime& now)
{
    TaskItem item;
    item.id = id;
    item.day = QStringLiteral("demo");
    item.title = title;
    item.position = position;
    item.status = TaskItem::Status::open;
    item.createdAt = now;
    return item;
}

} // namespace

// One pass of a film: changes, and waits between them.
class TourDemo::Script {
public:
    // Each step is either a change, with wait 0 and act set, or a pause, with act empty; runFrom
    // tells them apart by act alone.
    struct Step {
        double wait = 0;
        std::function<void()> act;
    };

    void act(std::function<void()> change) { steps.push_back({0, std::move(change)}); }
    void wait(double seconds) { steps.push_back({seconds, {}}); }

    std::vector<Step> steps;
};

// Everything that exists only while the film plays.
struct TourDemo::Stage {
    // All of this is film state: the NotchModel is the film's own, the keys map is filled lazily
    // by press, and pending holds the next queued beat so that stop can call it off.
    State state;
    NotchModel model;
    std::unique_ptr<TourDemoScene> scene;
    Animated<double> scale{1.0};
    // The camera starts on the top centre of the scene at scale 1.
    Animated<QPointF> focus{QPointF(kSceneWidth / 2, 0)};
    Animated<QPointF> cursor;
    Animated<double> ringGrowth{1.0};
    Animated<QRectF> messageRect;
    Animated<double> fieldOpacity{0.0};
    std::map<QString, std::unique_ptr<Animated<double>>> keys;
    std::unique_ptr<RepeatingTimer> caret;
    Script script;
    WorkItemHandle pending;
};

TourDemo::TourDemo(Kind kind, Colorway colorway, const GhostPlacement& placement, const QString& addKey,
    ViewContext context, const Screens* screens, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
    , colorway_(colorway)
    , placement_(placement)
    , addKey_(addKey)
    , context_(context)
    , screens_(screens)
{
    // A translucent background lets the rounded corners cleared in paintEvent show what lies
    // behind the widget.
    setAttribute(Qt::WA_TranslucentBackground);
    // A picture: nothing in it is read out or takes a click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Kept silent for assistive technology, like the mouse.
    setAccessibleName(QString());
    // Rounded up to whole pixels so the window and the key row never lose a fractional edge.
    const QSizeF size = fittingSize(kind, addKey, context.measurer);
    setFixedSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

TourDemo::~TourDemo()
{
    stop();
}

void TourDemo::setKind(Kind kind)
{
    // The same kind keeps the running film as it is.
    if (kind == kind_) {
        return;
    }
    kind_ = kind;
    const QSizeF size = fittingSize(kind, addKey_, context_.measurer);
    setFixedSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    // A playing film restarts so that the new kind's script runs from its first beat in a fresh
    // Stage.
    if (isPlaying()) {
        stop();
        start();
    }
}

void TourDemo::setAddKey(const QString& addKey)
{
    addKey_ = addKey;
    // Only repaints: a running add film keeps pressing the keys it was built with until its next
    // pass reads addKey_ again, and the size never depends on the key.
    update();
}

DayState TourDemo::sampleDay(const QDateTime& now)
{
    DayState day;
    day.day = QStringLiteral("demo");
    day.tasks = {
        demoTask(1, QStringLiteral("do spanish hw"), 0, now),
        demoTask(2, QStringLiteral("reply to emails"), 1, now),
        demoTask(3, QStringLiteral("write intro"), 2, now),
        demoTask(4, QStringLiteral("stretch"), 3, now),
    };
    // The last task is done, so the sample list shows both open and finished tasks.
    day.tasks[3].status = TaskItem::Status::done;
    day.tasks[3].completedAt = now;
    return day;
}

DayState TourDemo::timedDay(double secondsLeft, const QDateTime& now)
{
    DayState day;
    day.day = QStringLiteral("demo");
    TaskItem timed = demoTask(1, QStringLiteral("write intro"), 0, now);
    timed.durationMinutes = 1;
    // The task started secondsLeft − 60 seconds from now: for secondsLeft 6 it started 54 s ago,
    // so its one minute has 6 s left.
    timed.runningSince = now.addMSecs(qint64(std::llround((secondsLeft - 60) * 1000)));
    day.tasks = {timed, demoTask(2, QStringLiteral("reply to emails"), 1, now)};
    return day;
}

const PillMessage& TourDemo::timeUp()
{
    static const PillMessage message = PillMessage::timeUp(1);
    return message;
}

Animation TourDemo::cameraMove()
{
    return Animation::easeInOut(0.5);
}

std::optional<Screen> TourDemo::notchScreen(const Screens* screens)
{
    if (screens == nullptr) {
        return std::nullopt;
    }
    return targetScreen(*screens);
}

double TourDemo::menuHeight(const std::optional<Screen>& screen)
{
    if (!screen) {
        return kMinimumBarHeight;
    }
    // Never less than kMinimumBarHeight, which is also the answer without a screen.
    return std::max(kMinimumBarHeight, screen->frame.maxY() - screen->visibleFrame.maxY());
}

TourDemo::Camera TourDemo::framing(const QRectF& rect)
{
    // A side of zero or less gives infinity, so that axis never limits the scale.
    const auto quotient = [](double room, double side) {
        return side > 0 ? room / side : std::numeric_limits<double>::infinity();
    };
    // The largest scale, at most 1, at which the rectangle fits the framed room: the camera zooms
    // out but never in; a rect twice kFramedWidth wide that fits in height gives 0.5.
    const double s = std::min({quotient(kFramedWidth, rect.width()), quotient(kFramedHeight, rect.height()), 1.0});
    // Half the window's extent in scene units at that scale; the focus is clamped so the view
    // stays inside the scene.
    const double hx = kWindowWidth / 2 / s;
    const double hy = kWindowHeight / 2 / s;
    const double x = std::min(kSceneWidth - hx, std::max(rect.center().x(), hx));
    const double y = std::min(kSceneHeight - hy, std::max(rect.center().y(), hy));
    return {s, QPointF(x, y)};
}

QStringList TourDemo::keyTexts(const QString& addKey)
{
    // Return always comes last, and paintKeys relies on that to give it its own width and gap.
    return Keycaps::keys(addKey) << QString::fromUtf8(kReturnKey);
}

const TourDemo::State& TourDemo::state() const
{
    // Without a stage, a single static default state is returned.
    static const State idle;
    return stage_ ? stage_->state : idle;
}

const NotchModel& TourDemo::model() const
{
    // A single default model shared by every idle widget.
    static const NotchModel* idle = new NotchModel;
    return stage_ ? stage_->model : *idle;
}

TourDemo::Camera TourDemo::camera() const
{
    // Targets, where the camera is going; presentedCamera gives where it is drawn now.
    return stage_ ? Camera{stage_->scale.target(), stage_->focus.target()} : Camera{};
}

TourDemo::Camera TourDemo::presentedCamera() const
{
    return stage_ ? Camera{stage_->scale.presented(), stage_->focus.presented()} : Camera{};
}

TourDemoScene* TourDemo::scene() const
{
    return stage_ ? stage_->scene.get() : nullptr;
}

QPointF TourDemo::presentedCursor() const
{
    return stage_ ? stage_->cursor.presented() : QPointF();
}

double TourDemo::presentedRingGrowth() const
{
    return stage_ ? stage_->ringGrowth.presented() : 1.0;
}

std::optional<QRectF> TourDemo::presentedMessageRect() const
{
    if (!stage_ || !stage_->state.messageRect) {
        return std::nullopt;
    }
    return stage_->messageRect.presented();
}

double TourDemo::presentedPress(const QString& key) const
{
    if (!stage_) {
        return 0;
    }
    const auto found = stage_->keys.find(key);
    return found == stage_->keys.end() ? 0 : found->second->presented();
}

double TourDemo::presentedFieldOpacity() const
{
    return stage_ ? stage_->fieldOpacity.presented() : 0;
}

int TourDemo::revealedMessageCharacters() const
{
    // The scene may have no pill view, which counts as no characters revealed.
    const MessagePillView* pill = stage_ ? stage_->scene->messageView() : nullptr;
    return pill ? pill->visibleCount() : 0;
}

Colorway TourDemo::effectiveColorway() const
{
    // The override applies only while a film plays; otherwise the user's colorway shows.
    return stage_ && stage_->state.colorwayOverride ? *stage_->state.colorwayOverride : colorway_;
}

double TourDemo::messageHeight(double width, const TextMeasurer& measurer)
{
    return std::ceil(MessagePillView::fittingHeight(timeUp(), width, measurer));
}

// Only the add film is taller, by the key row and its spacing; the key and the measurer do not
// change the size.
QSizeF TourDemo::fittingSize(Kind kind, const QString&, const TextMeasurer&)
{
    double height = kWindowHeight;
    if (kind == Kind::addTask) {
        height += kKeysSpacing + kKeySide + Keycaps::kEdge;
    }
    return {kWindowWidth, height};
}

QSize TourDemo::sizeHint() const
{
    const QSizeF size = fittingSize(kind_, addKey_, context_.measurer);
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

// The mock overlay's layout: the overlay controller's rules, on a desktop of
// the scene's size with the user's placement and the measured notch.
void TourDemo::layOut(const GhostContent& content, bool fieldOpen, bool messageOut)
{
    if (!stage_) {
        return;
    }
    const TextMeasurer& measurer = context_.measurer;
    const double wing = GhostView::textWingWidth(content, measurer);
    const std::optional<Screen> screen = notchScreen(screens_);
    // Without a screen: no notch, and the bar at its minimum height.
    NotchGeometry geometry{0, wing, kFaceWing, kMinimumBarHeight};
    if (screen) {
        geometry = NotchGeometry::measure(*screen, wing, kFaceWing);
        geometry.height = std::max(kMinimumBarHeight, geometry.height);
    }
    const bool inNotch = placement_.isNotch();
    // Away from the notch the bar is a pill, sized by its wings alone.
    if (!inNotch) {
        geometry.notchWidth = 0;
    }
    // Widened where the real layout widens: a pill, and the top centre of a
    // display without a notch; a hardware notch keeps its width.
    geometry = widenedForAttachments(geometry, fieldOpen,
        messageOut ? std::optional(MessagePillPanel::idealWidth(timeUp(), measurer)) : std::nullopt);
    const double n = geometry.notchWidth;
    const double leading = geometry.leadingWingWidth;
    const double height = geometry.height;

    QRectF compact;
    if (inNotch) {
        const double width = geometry.width();
        // A notched bar puts the notch's gap on kNotchCentreX with the leading wing to its left; a
        // bar without a notch gap is simply centred there.
        const double x = n > 0 ? kNotchCentreX - n / 2 - leading : kNotchCentreX - width / 2;
        compact = QRectF(x, 0, width, height);
    } else {
        // The pill is placed in y-up coordinates above the menu strip, then flipped into the
        // scene's y-down ones: a frame whose maxY is the scene height minus 10 has its top at 10.
        const Rect area(0, 0, kSceneWidth, kSceneHeight - menuHeight(screen));
        const Rect r = placement_.pillFrame(Size{geometry.width(), height}, area, kPillMargin);
        compact = QRectF(r.minX(), kSceneHeight - r.maxY(), r.w(), r.h());
    }

    // The list is at least kMinimumExpandedWidth and lines up with the bar by its column: left
    // edges together, right edges together, or centres together in the middle.
    const double listWidth = std::max(compact.width(), kMinimumExpandedWidth);
    double centre = compact.center().x();
    switch (placement_.column()) {
    case GhostSpotColumn::left:
        centre = compact.left() + listWidth / 2;
        break;
    case GhostSpotColumn::right:
        centre = compact.right() - listWidth / 2;
        break;
    case GhostSpotColumn::middle:
        break;
    }
    ExpandedPanelView::Fields list;
    // The list is measured with fixed fields (the sample day, black, in the notch), whatever the
    // film's own colorway.
    list.state = sampleDay(context_.clock.now());
    list.colorway = Colorway::black;
    list.inNotch = true;
    // The expanded rect includes the bar itself, hence the bar's height on top of the list's.
    const double listHeight
        = std::ceil(ExpandedPanelView::fittingSize(list, listWidth, measurer).height()) + compact.height();
    // An upward list ends at the bar's bottom edge; a downward one starts at its top.
    const double listY = placement_.opensUp() ? compact.bottom() - listHeight : compact.top();

    const Colorway colorway = effectiveColorway();
    NotchModel& model = stage_->model;
    model.isPill.set(!inNotch);
    model.opensUp.set(placement_.opensUp());
    model.palette.set(brindo::palette(colorway, inNotch));
    model.colorway.set(colorway);
    model.geometry.set(geometry);
    model.content.set(content);
    // A shown task gets the focused face, anything else the sleepy one.
    model.faceState.set(content.kind() == GhostContent::Kind::task ? FaceState::focused : FaceState::sleepy);
    model.compactRect.set(panel(compact));
    model.expandedRect.set(PanelRect(centre - listWidth / 2, listY, listWidth, listHeight));
}

void TourDemo::frame(const QRectF& rect, bool animated)
{
    if (!stage_) {
        return;
    }
    const Camera target = framing(rect);
    if (animated) {
        // The camera's move follows the desktop's reduce-motion setting.
        withAnimation(cameraMove(), [&] {
            stage_->scale.set(target.scale);
            stage_->focus.set(target.focus);
        });
        return;
    }
    // Unanimated framing lands at once, as each pass's first beat needs.
    stage_->scale.jump(target.scale);
    stage_->focus.jump(target.focus);
}

QPointF TourDemo::swatchCenter(Colorway colorway) const
{
    // Where the open list draws the swatch: the root view puts the list
    // under the character's row (at the top of an upward list too), and the
    // list and its swatch row lay themselves out inside it.
    const NotchModel& shown = model();
    const PanelRect frame = NotchRootView::listFrame(shown);
    const ExpandedPanelView::Fields list = NotchRootView::listFields(shown);
    const ExpandedPanelView::Layout parts = ExpandedPanelView::layout(list, QSizeF(frame.w(), frame.h()), context_.measurer);
    const SwatchRow::Fields row{list.colorway, list.inNotch};
    const std::vector<Colorway> order = SwatchRow::choices(row.inNotch);
    const std::vector<QRectF> swatches = SwatchRow::swatchRects(row, parts.swatches);
    const auto found = std::find(order.begin(), order.end(), colorway);
    // A colorway that is not among the choices falls back to the first swatch.
    const size_t i = found == order.end() ? 0 : size_t(found - order.begin());
    // Swatch rects are in the list frame's coordinates; adding its origin puts the centre in the
    // scene, where the cursor moves.
    return swatches.at(i).center() + QPointF(frame.minX(), frame.minY());
}

void TourDemo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Playing is tied to visibility: shown, the film starts; hidden, it stops and its stage is
    // dropped.
    start();
}

void TourDemo::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stop();
}

void TourDemo::start()
{
    // Starting while a film plays does nothing; the pass count only restarts with a new stage.
    if (stage_) {
        return;
    }
    stage_ = std::make_unique<Stage>();
    passes_ = 0;
    Stage& stage = *stage_;
    stage.model.state.set(sampleDay(context_.clock.now()));
    stage.scene = std::make_unique<TourDemoScene>(*this, stage.model, context_, screens_);
    // Camera moves and scene changes repaint only the window area, not the key row.
    const auto repaintCamera = [this] { update(cameraRect().toAlignedRect()); };
    stage.scale.onChange = repaintCamera;
    stage.focus.onChange = repaintCamera;
    stage.scene->onChange = repaintCamera;
    for (Animated<QPointF>* point : {&stage.cursor}) {
        // Cursor, ring, pill and field changes go to the scene, which decides what to redraw.
        point->onChange = [this] { stage_->scene->frontChanged(); };
    }
    stage.ringGrowth.onChange = [this] { stage_->scene->frontChanged(); };
    stage.messageRect.onChange = [this] { stage_->scene->messageChanged(); };
    stage.fieldOpacity.onChange = [this] { stage_->scene->frontChanged(); };
    stage.scene->start();
    if (kind_ == Kind::addTask) {
        // The caret only shows in the add film's field.
        stage.caret = context_.queue.every(kCaretPeriod, 0, [this] {
            stage_->state.caretOn = !stage_->state.caretOn;
            stage_->scene->frontChanged();
        });
    }
    startPass();
}

void TourDemo::stop()
{
    if (!stage_) {
        return;
    }
    // Dropping the stage calls off the pending beat and the timers and takes
    // every moving value off the animation driver.
    if (stage_->pending) {
        stage_->pending->cancel();
    }
    // stage_ is already null while the Stage's members are destroyed.
    std::unique_ptr<Stage> stage = std::move(stage_);
    stage.reset();
    // The repaint shows the plain desktop colour until a film starts again.
    update();
}

void TourDemo::startPass()
{
    ++passes_;
    switch (kind_) {
    case Kind::addTask:
        stage_->script = addTaskScript();
        break;
    case Kind::seeYourDay:
        stage_->script = seeYourDayScript();
        break;
    case Kind::timer:
        stage_->script = timerScript();
        break;
    case Kind::colors:
        stage_->script = colorsScript();
        break;
    }
    runFrom(0);
}

void TourDemo::runFrom(size_t index)
{
    // A beat's changes all land in one turn; a wait hands the rest to the queue.
    while (stage_ && index < stage_->script.steps.size()) {
        // Copied, because an act that stops the film destroys the script this step lives in.
        const Script::Step step = stage_->script.steps[index];
        ++index;
        if (step.act) {
            step.act();
            continue;
        }
        // The queued call resumes just past the wait: for [act, wait 0.8, act] the first act runs
        // now and runFrom(2) runs 0.8 s later.
        stage_->pending = context_.queue.after(step.wait, [this, index] { runFrom(index); });
        return;
    }
    // Reaching the end of the script loops: a new pass builds a fresh script.
    if (stage_) {
        startPass();
    }
}

NotchModel& TourDemo::writableModel()
{
    return stage_->model;
}

void TourDemo::press(const QString& key)
{
    stage_->state.pressed.insert(key);
    // Each key gets its own press value on first use; it repaints the widget and rises to 1 in
    // 0.08 s.
    auto& value = stage_->keys[key];
    if (!value) {
        value = std::make_unique<Animated<double>>(0.0);
        value->onChange = [this] { update(); };
    }
    value->animate(1.0, easeOut(0.08));
}

void TourDemo::releaseKeys()
{
    stage_->state.pressed.clear();
    for (auto& [key, value] : stage_->keys) {
        // Keys come up at once, with no animation.
        value->jump(0.0);
    }
    update();
}

void TourDemo::clickAt(QPointF point)
{
    stage_->state.ringAt = point;
    // The ring restarts from nothing even at the same point; the id changes with every click.
    ++stage_->state.ringID;
    stage_->ringGrowth.jump(0.0);
    stage_->ringGrowth.animate(1.0, easeOut(TourDemoScene::kRingSeconds));
}

void TourDemo::moveCursor(QPointF point, const std::optional<Animation>& animation)
{
    // Without an animation the cursor jumps and the front is redrawn at once.
    if (!animation) {
        stage_->cursor.jump(point);
        stage_->scene->frontChanged();
        return;
    }
    stage_->cursor.animate(point, *animation);
}

void TourDemo::setMessageRect(const std::optional<QRectF>& rect, const std::optional<Animation>& animation)
{
    Stage& stage = *stage_;
    // A pill coming in jumps to its first rect even when an animation is given; only a pill
    // already out animates. timerScript relies on this: it inserts the closed pill, then animates
    // it open.
    const bool inserted = rect && !stage.state.messageRect;
    stage.state.messageRect = rect;
    if (rect && animation && !inserted) {
        stage.messageRect.animate(*rect, *animation);
        return;
    }
    if (rect) {
        stage.messageRect.jump(*rect);
    }
    // A pill coming in is a new one: it types its text out again.
    stage.scene->messageChanged();
}

void TourDemo::setFieldText(const QString& text)
{
    stage_->state.fieldText = text;
    stage_->scene->frontChanged();
}

void TourDemo::setColorwayOverride(std::optional<Colorway> colorway)
{
    // Not applied on its own: the next layOut reads it through effectiveColorway.
    stage_->state.colorwayOverride = colorway;
}

QRectF TourDemo::cameraRect() const
{
    return QRectF(0, 0, kWindowWidth, kWindowHeight);
}

void TourDemo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF window = cameraRect();
    const QPainterPath clip = ContinuousShape::roundedRect(window, kWindowRadius);
    if (!stage_) {
        // Between showing and the first frame: the desktop's colour.
        painter.fillPath(clip, TourDemoScene::desktopTop());
        return;
    }
    // Film at the resolution of whatever is painted on: the screen's ratio, or
    // a snapshot's, which need not be the widget's own.
    const qreal ratio = deviceDensity(painter);
    // One image pixel per device pixel: a 300 × 200 window at ratio 2 gives a 600 × 400 image.
    QImage shot((window.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(ratio);
    shot.fill(Qt::transparent);
    {
        QPainter camera(&shot);
        camera.setRenderHint(QPainter::Antialiasing);
        const Camera at = presentedCamera();
        // Puts the focus at the window's centre: a scene point p lands at centre + (p − focus) ×
        // scale.
        camera.translate(window.center().x() - at.focus.x() * at.scale, window.center().y() - at.focus.y() * at.scale);
        camera.scale(at.scale, at.scale);
        // The part of the scene the camera sees, so the scene draws only that.
        const QRectF seen(at.focus.x() - window.width() / 2 / at.scale, at.focus.y() - window.height() / 2 / at.scale,
            window.width() / at.scale, window.height() / at.scale);
        // The scene gets the device pixels per scene unit, camera scale times ratio.
        stage_->scene->renderInto(camera, seen, at.scale * ratio);
    }
    {
        // Cut to the window's soft rounded edge in the shot itself: drawn as a
        // picture of the window, the shot is scaled by its own ratio alone
        // (a texture brush would scale it by that ratio once more and tile it).
        QPainterPath outside;
        // Odd-even filling leaves only what lies outside the rounded window; the rect is one point
        // larger so the edge pixels are cleared as well.
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(window.adjusted(-1, -1, 1, 1));
        outside.addPath(clip);
        QPainter cut(&shot);
        cut.setRenderHint(QPainter::Antialiasing);
        cut.setCompositionMode(QPainter::CompositionMode_Clear);
        cut.fillPath(outside, Qt::black);
    }
    painter.drawImage(window, shot);

    if (kind_ == Kind::addTask) {
        // The key row sits kKeysSpacing below the window, in the extra height fittingSize adds.
        paintKeys(painter, QRectF(0, window.bottom() + kKeysSpacing, window.width(), kKeySide + Keycaps::kEdge));
    }
}

void TourDemo::paintKeys(QPainter& painter, const QRectF& row) const
{
    const QStringList keys = keyTexts(addKey_);
    const QFont font = keyFont();
    std::vector<QRectF> caps;
    // Caps are laid out from 0, then the whole row is centred: two 34-wide caps and return give x
    // = 34 + 6 + 34 + 16 + 44 = 134.
    double x = 0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const bool isReturn = i == keys.size() - 1;
        if (i > 0) {
            x += kKeySpacing + (isReturn ? kReturnKeyGap : 0);
        }
        const double width = isReturn ? kReturnKeyWidth : Keycaps::capWidth(keys[i], font, kKeySide, context_.measurer);
        caps.emplace_back(x, row.top(), width, kKeySide);
        x += width;
    }
    const double offset = row.left() + (row.width() - x) / 2;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // Each cap sinks by its own press value; a key never pressed stays up.
        Keycaps::paintCap(painter, caps[size_t(i)].translated(offset, 0), keys[i], font, kKeyRadius, presentedPress(keys[i]));
    }
}

// The four films, one pass each. Each pass first puts back everything it
// uses, so the loop needs no reset. The beats run whatever the reduce-motion
// setting says; only the camera's moves and the pill's typing follow it.

TourDemo::Script TourDemo::addTaskScript()
{
    Script s;
    // Reads the model each call, so after a layOut it gives the new bar.
    const auto compact = [this] { return qt(model().compactRect.peek()); };
    // The field's edge at the character: its top when opening upwards, else its bottom.
    const auto edge = [this, compact](double height) {
        const QRectF c = compact();
        return QRectF(c.left(), placement_.opensUp() ? c.top() - height : c.bottom(), c.width(), height);
    };
    // The first beat puts back everything the pass changes: the bar, the input area, the field and
    // the camera.
    s.act([this, compact] {
        layOut(GhostContent::task(kShownTask), false, false);
        NotchModel& model = writableModel();
        model.inputRect.set(std::nullopt);
        model.flatBottom.set(false);
        stage_->fieldOpacity.jump(0);
        setFieldText(QString());
        frame(compact(), false);
    });
    s.wait(0.8);
    // Each key goes down with its own beat and stays down until releaseKeys.
    for (const QString& key : Keycaps::keys(addKey_)) {
        s.act([this, key] { press(key); });
        s.wait(kKeyHold);
    }
    s.act([this, edge, compact] {
        releaseKeys();
        NotchModel& model = writableModel();
        // The input area starts at zero height on the bar's edge and grows to kFieldHeight after
        // kFieldLead, together with the wider bar, while the camera's move starts at once.
        model.inputRect.set(panel(edge(0)));
        model.flatBottom.set(true);
        withAnimation(easeOut(kFieldMove).delay(kFieldLead), [&] {
            layOut(GhostContent::task(kShownTask), true, false);
            model.inputRect.set(panel(edge(kFieldHeight)));
        });
        frame(compact().united(edge(kFieldHeight)), true);
    });
    // As the add panel does: it fades in over the input area once that has opened.
    s.wait(kFieldLead + AddTaskPanel::kShowDelay);
    s.act([this] { stage_->fieldOpacity.animate(1, fieldFade()); });
    // The rest of one second after the field's beat began, so typing starts 1 s after the keys
    // come up.
    s.wait(1.0 - kFieldLead - AddTaskPanel::kShowDelay);
    QString typed;
    // Split by graphemes so no character appears in halves; each longer prefix is one beat.
    for (const QString& character : Graphemes::split(kTypedTask)) {
        typed += character;
        s.act([this, typed] { setFieldText(typed); });
        s.wait(kTypingStep);
    }
    s.wait(0.5);
    s.act([this] { press(QString::fromUtf8(kReturnKey)); });
    s.wait(kReturnHold);
    s.act([this, edge, compact] {
        releaseKeys();
        // The field goes with the key press; the input area closes behind it.
        stage_->fieldOpacity.jump(0);
        withAnimation(easeOut(kFieldMove), [&] {
            layOut(GhostContent::task(kShownTask), false, false);
            writableModel().inputRect.set(panel(edge(0)));
        });
        frame(compact(), true);
    });
    // Once the input area has closed, it and the flat bottom are removed.
    s.wait(kFieldMove);
    s.act([this] {
        writableModel().inputRect.set(std::nullopt);
        writableModel().flatBottom.set(false);
    });
    s.wait(1.6);
    return s;
}

TourDemo::Script TourDemo::seeYourDayScript()
{
    struct Pass {
        QRectF compact;
        QPointF rest;
    };
    // Shared by the acts of one pass: the first act works out the bar and the resting cursor spot,
    // and later acts return to them.
    const auto pass = std::make_shared<Pass>();
    Script s;
    s.act([this, pass] {
        layOut(GhostContent::task(kShownTask), false, false);
        writableModel().isExpanded.set(false);
        const QRectF c = qt(model().compactRect.peek());
        pass->compact = c;
        frame(c, false);
        // The cursor rests 90 left of the bar's centre, 70 above an upward bar or 50 below a
        // downward one.
        pass->rest = placement_.opensUp() ? QPointF(c.center().x() - 90, c.top() - 70)
                                          : QPointF(c.center().x() - 90, c.bottom() + 50);
        moveCursor(pass->rest, std::nullopt);
        stage_->state.ringAt.reset();
    });
    s.wait(0.7);
    s.act([this, pass] {
        const QPointF centre = pass->compact.center();
        // Glides to just off centre, and the click lands near the same spot.
        moveCursor(QPointF(centre.x() - 10, centre.y() - 4), glide(0.8));
    });
    s.wait(0.8);
    s.act([this, pass] {
        const QPointF centre = pass->compact.center();
        clickAt(QPointF(centre.x() - 8, centre.y() - 2));
    });
    s.wait(0.12);
    s.act([this] {
        // The list opens once the camera has pulled back far enough for it, as the field does.
        withAnimation(spring(0.32, 0.85).delay(kListLead), [&] { writableModel().isExpanded.set(true); });
        frame(qt(model().expandedRect.peek()), true);
    });
    s.wait(2.6);
    s.act([this, pass] { moveCursor(pass->rest, glide(0.5)); });
    s.wait(0.2);
    s.act([this, pass] {
        // A stiffer spring closes the list, and the camera returns to the bar.
        withAnimation(spring(0.25, 1.0), [&] { writableModel().isExpanded.set(false); });
        frame(pass->compact, true);
    });
    s.wait(1.4);
    return s;
}

TourDemo::Script TourDemo::timerScript()
{
    struct Pass {
        QRectF compact;
        QRectF pill;
        double edge = 0;
    };
    const auto pass = std::make_shared<Pass>();
    // The pill's rectangle before it slides out: no height, at the character's edge.
    const auto closedPill = [pass] { return QRectF(pass->compact.left(), pass->edge, pass->compact.width(), 0); };
    Script s;
    s.act([this, pass] {
        const QDateTime now = context_.clock.now();
        NotchModel& model = writableModel();
        // The timed task has six seconds left when the pass begins.
        model.state.set(timedDay(6, now));
        // Half drained, empty in four seconds.
        model.ringOverride.set(TimerRingState{8, now.addMSecs(4000), 4});
        // Laid out once with the pill to measure the widened bar and the pill's rect, then again
        // without it for the resting bar.
        layOut(GhostContent::task(kTimedTask), false, true);
        const QRectF k = qt(model.compactRect.peek());
        const double m = messageHeight(k.width(), context_.measurer);
        pass->compact = k;
        pass->edge = placement_.opensUp() ? k.top() : k.bottom();
        pass->pill = QRectF(k.left(), placement_.opensUp() ? pass->edge - m : pass->edge, k.width(), m);
        layOut(GhostContent::task(kTimedTask), false, false);
        model.flatBottom.set(false);
        setMessageRect(std::nullopt, std::nullopt);
        // The camera already covers the pill, so it stays put when the pill comes.
        frame(k.united(pass->pill), false);
    });
    s.wait(4.2);
    // Just after the ring empties at 4 s, the face turns to overtime.
    s.act([this] { withAnimation(spring(0.3, 0.6), [&] { writableModel().faceState.set(FaceState::overtime); }); });
    s.wait(0.5);
    s.act([this] {
        // The bar widens for the pill and flattens its bottom, as the real overlay does for an
        // attachment.
        withAnimation(easeOut(kFieldMove), [&] {
            layOut(GhostContent::task(kTimedTask), false, true);
            writableModel().faceState.set(FaceState::overtime);
            writableModel().flatBottom.set(true);
        });
    });
    s.wait(0.22);
    s.act([this, pass, closedPill] {
        // Inserted closed first so the second call can slide it out over 0.2 s.
        setMessageRect(closedPill(), std::nullopt);
        setMessageRect(pass->pill, easeOut(0.2));
    });
    s.wait(3.6);
    // Slides back to zero height; the next beat removes it.
    s.act([this, closedPill] { setMessageRect(closedPill(), easeOut(0.2)); });
    s.wait(0.2);
    s.act([this] {
        setMessageRect(std::nullopt, std::nullopt);
        writableModel().flatBottom.set(false);
        withAnimation(easeOut(kFieldMove), [&] {
            layOut(GhostContent::task(kTimedTask), false, false);
            writableModel().faceState.set(FaceState::overtime);
        });
    });
    s.wait(1.2);
    return s;
}

TourDemo::Script TourDemo::colorsScript()
{
    struct Pass {
        QPointF rest;
    };
    const auto pass = std::make_shared<Pass>();
    Script s;
    s.act([this, pass] {
        // Each pass starts pink with the list open; the click switches to blue, and the end of the
        // pass goes back to pink.
        setColorwayOverride(Colorway::babyPink);
        layOut(GhostContent::task(kShownTask), false, false);
        writableModel().isExpanded.set(true);
        const QRectF e = qt(model().expandedRect.peek());
        frame(e, false);
        pass->rest = QPointF(e.center().x() - 60, e.center().y());
        moveCursor(pass->rest, std::nullopt);
        stage_->state.ringAt.reset();
    });
    s.wait(0.9);
    // Aims at the blue swatch as the current model lays it out.
    s.act([this] { moveCursor(swatchCenter(Colorway::babyBlue), glide(0.8)); });
    s.wait(0.8);
    s.act([this] { clickAt(swatchCenter(Colorway::babyBlue)); });
    s.wait(0.12);
    s.act([this] {
        withAnimation(easeInOut(0.25), [&] {
            // Set inside the animation so that layOut's model changes cross-fade to the new
            // colours.
            setColorwayOverride(Colorway::babyBlue);
            layOut(GhostContent::task(kShownTask), false, false);
        });
    });
    s.wait(2.4);
    s.act([this, pass] {
        moveCursor(pass->rest, glide(0.6));
        withAnimation(easeInOut(0.6), [&] {
            setColorwayOverride(Colorway::babyPink);
            layOut(GhostContent::task(kShownTask), false, false);
        });
    });
    s.wait(0.9);
    return s;
}

} // namespace brindo
