#pragma once

#include "core/GhostPlacement.h"
#include "core/GhostSpot.h"
#include "platform/Geometry/Geometry.h"
#include "platform/Panels/WindowSystem.h"
#include "platform/Screens/Screen.h"

#include <QPainterPath>
#include <QRectF>
#include <QRegion>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace brindo {

class Panel;
class Screens;

// The drop targets shown while the character is dragged: a faint veil over
// the whole screen with every snap spot outlined in the shape the character
// would take there (the notch spot square against the top edge, the others
// capsules). The spot a drop would snap to is darker, with a brighter and
// thicker outline. Clicks go through to whatever lies beneath. The overlay
// controller makes one and is its only user; its window is built when the
// pointer first comes onto the character (prepare), or else at the first drag.
// It keeps no picture of the screen's size: the window system fills the
// window with the veil, and only the spots are drawn, in small pictures.
class DragSpotsOverlay {
public:
    // One spot to draw, in the panel's space (origin at the screen's top-left, y down).
    using Spot = std::pair<GhostSpot, PanelRect>;

    static constexpr double kFadeDuration = 0.15;
    static constexpr double kHighlightDuration = 0.12;
    static constexpr double kVeilOpacity = 0.18;
    static constexpr double kFillOpacity = 0.2;
    static constexpr double kLitFillOpacity = 0.55;
    static constexpr double kOutlineOpacity = 0.35;
    static constexpr double kLitOutlineOpacity = 0.95;
    static constexpr double kOutlineWidth = 1;
    static constexpr double kLitOutlineWidth = 2;
    // The notch spot's rounded bottom corners.
    static constexpr double kNotchBottomRadius = 10;

    DragSpotsOverlay(const Screens& screens, std::shared_ptr<WindowSystem> windowSystem = WindowSystem::system());
    ~DragSpotsOverlay();
    DragSpotsOverlay(const DragSpotsOverlay&) = delete;
    DragSpotsOverlay& operator=(const DragSpotsOverlay&) = delete;

    // Readies the window for its first show on `screen` without showing
    // anything, so that first show costs a drag no more than any later one.
    // Once; it makes no picture.
    void prepare(const Screen& screen);
    bool isPrepared() const { return prepared_; }
    // Covers `screen` with the veil and these spots (screen rectangles, y up),
    // none lit, fading in.
    void show(const Screen& screen, const std::vector<GhostPlacement::SpotFrame>& spots);
    // Moves a shown overlay over `screen` with these spots at once, its fade
    // and lit spot kept (the displays changed during a drag).
    void cover(const Screen& screen, const std::vector<GhostPlacement::SpotFrame>& spots);
    // Lights `spot` (none: no spot) over a short ease-out; the lit spot again does nothing.
    void highlight(std::optional<GhostSpot> spot);
    // Fades out, then leaves the screen. The spots stay until the next show.
    void hide();

    const std::vector<Spot>& spots() const { return spots_; }
    std::optional<GhostSpot> highlighted() const { return highlighted_; }
    // Whether the window has been built (it is, once the overlay has shown).
    bool isBuilt() const { return panel_ != nullptr; }
    // The window and its view, built now if they were not yet.
    Panel& panel();
    QWidget& view();

    // The shape of a spot in `rect`: the notch shape (square top corners,
    // rounded bottom ones) for the notch spot, a capsule for the others.
    static QPainterPath spotShape(GhostSpot spot, const QRectF& rect);

private:
    class OverlayView;
    void build();
    void setSpots(const Screen& screen, const std::vector<GhostPlacement::SpotFrame>& spots);
    // What the spots cover, their outlines at the thickest included: all
    // that is drawn beyond the veil.
    QRegion drawnArea() const;
    // What the window is cut to without a compositor: every spot with its
    // outline at its thickest, in the panel's space. Made once a show.
    static QPainterPath outlineOf(const std::vector<Spot>& spots);

    const Screens& screens_;
    std::shared_ptr<WindowSystem> windowSystem_;
    std::vector<Spot> spots_;
    std::optional<GhostSpot> highlighted_;
    QPainterPath outline_;
    std::unique_ptr<Panel> panel_;
    OverlayView* view_ = nullptr;
    // Counts shows: a fade-out that ends after a newer show leaves it up.
    quint64 shows_ = 0;
    bool prepared_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace brindo
