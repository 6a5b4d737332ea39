#include "app/Overlay/Panels/DragSpotsOverlay.h"

#include "app/Overlay/Views/ContinuousShape.h"
#include "platform/Animation/Animated.h"
#include "platform/Animation/Transaction.h"
#include "platform/Geometry/QtScreenSpace.h"
#include "platform/Panels/Panel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <array>

namespace brindo {

namespace {

// What a spot in `rect` covers: the lit outline reaches a pixel past it,
// antialiasing one more.
QRect areaOf(const PanelRect& rect)
{
    constexpr int margin = static_cast<int>(DragSpotsOverlay::kLitOutlineWidth) + 1;
    return toQt(rect).toAlignedRect().adjusted(-margin, -margin, margin, margin);
}

double mix(double from, double to, double amount)
{
    return from + (to - from) * amount;
}

// The fades in and out carry meaning: they run even when motion is reduced,
// on the default curve like the other panels' short fades.
Animation fade()
{
    return Animation::standard(DragSpotsOverlay::kFadeDuration).ignoringReduceMotion();
}

} // namespace

// Paints the veil and the spots; each spot's "lit" amount moves between 0
// and 1, so a change of the lit spot cross-fades.
class DragSpotsOverlay::OverlayView final : public QWidget {
public:
    explicit OverlayView(const DragSpotsOverlay& owner) : owner_(owner)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A spot's change of light draws that spot alone: the rest of the
        // screen stays as it is.
        for (GhostSpot spot : allGhostSpots) {
            lit_[static_cast<size_t>(spot)].onChange = [this, spot] { drawSpot(spot); };
        }
    }

    // Sets every spot's lit amount for the owner's lit spot, along the animation in effect.
    void followHighlight()
    {
        for (GhostSpot spot : allGhostSpots) {
            lit_[static_cast<size_t>(spot)].set(owner_.highlighted_ == spot ? 1.0 : 0.0);
        }
    }

private:
    void drawSpot(GhostSpot spot)
    {
        for (const auto& [shown, rect] : owner_.spots_) {
            if (shown == spot) {
                owner_.panel_->drawArea(areaOf(rect));
            }
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Only what is asked for: a fill of the whole screen's size sets the
        // toolkit's threads to work, even when the painter's clip is small.
        painter.fillRect(event->rect(), QColor::fromRgbF(0, 0, 0, kVeilOpacity));
        for (const auto& [spot, rect] : owner_.spots_) {
            // The spots are drawn one small area at a time: a spot away from
            // this one costs nothing.
            if (!event->region().intersects(areaOf(rect))) {
                continue;
            }
            const double lit = lit_[static_cast<size_t>(spot)].presented();
            const QPainterPath shape = spotShape(spot, toQt(rect));
            painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, mix(kFillOpacity, kLitFillOpacity, lit)));
            QPen pen(QColor::fromRgbF(1, 1, 1, mix(kOutlineOpacity, kLitOutlineOpacity, lit)),
                mix(kOutlineWidth, kLitOutlineWidth, lit), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            painter.strokePath(shape, pen);
        }
    }

private:
    const DragSpotsOverlay& owner_;
    std::array<Animated<double>, allGhostSpots.size()> lit_;
};

DragSpotsOverlay::DragSpotsOverlay(const Screens& screens, std::shared_ptr<WindowSystem> windowSystem)
    : screens_(screens)
    , windowSystem_(std::move(windowSystem))
{
}

void DragSpotsOverlay::build()
{
    if (panel_) {
        return;
    }
    panel_ = std::make_unique<Panel>(PanelConfiguration::dragTargetOverlay(), screens_, windowSystem_);
    view_ = new OverlayView(*this);
    panel_->setObjectName(QStringLiteral("DragSpotsOverlay"));
    panel_->setContentView(view_);
    // Read at every picture the window takes: the path made at the show.
    panel_->setOutline([this] { return outline_; });
    // The window covers a whole screen and is nearly all veil: the window
    // system fills it with the veil, and only the spots are drawn. A
    // picture of the screen's size (8 MB at 1920 x 1080, four times that on
    // a 4K screen) would be held between drags, or made afresh at each one,
    // where filling its new pages holds the character still for a tenth of a
    // second.
    panel_->fillWith(QColor::fromRgbF(0, 0, 0, kVeilOpacity), [this] { return drawnArea(); });
}

QRegion DragSpotsOverlay::drawnArea() const
{
    QRegion area;
    for (const auto& [spot, rect] : spots_) {
        area += areaOf(rect);
    }
    return area;
}

DragSpotsOverlay::~DragSpotsOverlay()
{
    *alive_ = false;
}

Panel& DragSpotsOverlay::panel()
{
    build();
    return *panel_;
}

QWidget& DragSpotsOverlay::view()
{
    build();
    return *view_;
}

void DragSpotsOverlay::prepare(const Screen& screen)
{
    if (prepared_) {
        return;
    }
    prepared_ = true;
    build();
    panel_->setFrame(screen.frame);
    // A screen-sized window's first mappings cost the window system more
    // than the later ones: it sets up a buffer of the window's size on pages
    // it touches for the first time. The first is paid here, not by a drag.
    // Mapped once with nothing in it: never shown yet, it has no spots, so
    // without a compositor it is cut to nothing; with one it is transparent.
    panel_->setAlpha(windowSystem_->isCompositing() ? 0 : 1);
    panel_->orderFront();
    panel_->orderOut();
}

void DragSpotsOverlay::show(const Screen& screen, const std::vector<GhostPlacement::SpotFrame>& spots)
{
    build();
    prepared_ = true;
    ++shows_;
    // A new drag starts with nothing lit, at once.
    highlighted_.reset();
    view_->followHighlight();
    setSpots(screen, spots);
    panel_->setAlpha(0);
    panel_->orderFront();
    panel_->animateAlpha(1, fade());
}

void DragSpotsOverlay::cover(const Screen& screen, const std::vector<GhostPlacement::SpotFrame>& spots)
{
    if (!panel_ || !panel_->isOrderedIn()) {
        return;
    }
    setSpots(screen, spots);
}

void DragSpotsOverlay::setSpots(const Screen& screen, const std::vector<GhostPlacement::SpotFrame>& spots)
{
    const Rect frame = screen.frame;
    // Only where spots were and are is drawn again: the veil stays as it is,
    // and the window system fills a new size or a window coming on screen.
    QRegion changed = drawnArea();
    spots_.clear();
    for (const auto& [spot, rect] : spots) {
        spots_.emplace_back(spot, toPanelSpace(rect, frame));
    }
    changed += drawnArea();
    outline_ = outlineOf(spots_);
    panel_->setFrame(frame);
    // Without a compositor the window takes the new spots' shape at once.
    panel_->outlineChanged();
    panel_->drawArea(changed);
}

void DragSpotsOverlay::highlight(std::optional<GhostSpot> spot)
{
    if (spot == highlighted_) {
        return;
    }
    highlighted_ = spot;
    if (!view_) {
        return;
    }
    withAnimation(Animation::easeOut(kHighlightDuration).ignoringReduceMotion(), [this] { view_->followHighlight(); });
}

void DragSpotsOverlay::hide()
{
    if (!panel_) {
        return;
    }
    panel_->animateAlpha(0, fade(),
        [alive = std::weak_ptr<bool>(alive_), this, shown = shows_] {
            const auto live = alive.lock();
            if (!live || !*live || shown != shows_) {
                return;
            }
            panel_->orderOut();
        });
}

QPainterPath DragSpotsOverlay::outlineOf(const std::vector<Spot>& spots)
{
    // Each spot's shape grown by the lit outline's width: half of its line
    // lies outside the edge, and a pixel more holds its antialiased rim once
    // the path is rounded to whole pixels. Shapes apart go side by side: a
    // union of paths costs far more than the drawing itself, so only spots
    // that touch (a narrow screen) are joined.
    constexpr double grow = kLitOutlineWidth;
    QPainterPath all;
    for (const auto& [spot, rect] : spots) {
        const QPainterPath shape = spotShape(spot, toQt(rect).adjusted(-grow, -grow, grow, grow));
        if (all.intersects(shape.boundingRect())) {
            all = all.united(shape);
        } else {
            all.addPath(shape);
        }
    }
    return all;
}

QPainterPath DragSpotsOverlay::spotShape(GhostSpot spot, const QRectF& rect)
{
    if (spot == GhostSpot::notch) {
        return ContinuousShape::roundedRect(rect, 0, kNotchBottomRadius);
    }
    return ContinuousShape::roundedRect(rect, rect.height() * 0.5);
}

} // namespace brindo
