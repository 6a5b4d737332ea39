#pragma once

#include "app/Drawing/ViewContext.h"
#include "app/Tour/TourBubbleModel.h"
#include "core/TourLine.h"
#include "platform/Geometry/Geometry.h"
#include "platform/Panels/WindowSystem.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace brindo {

class Panel;
class Pointer;
class Screens;
class TourBubbleView;

// The speech bubble: a small click-through panel beside the pointer in which
// the character says a line (the tour's reactions, the idle check-ins). It
// glides after the pointer while it shows and hides itself when the line's
// time is up, unless more lines wait their turn. "{→ghost}" in a line
// becomes an arrow towards the character, or nothing while the bubble does
// not know where the character is.
//
// Its window is built when it first says something, then only ordered in
// and out. Points are in screen space (y up).
class TourBubble : public QObject {
    Q_OBJECT

public:
    // A line waiting its turn.
    struct Waiting {
        TourLine line;
        bool happy = false;
        bool operator==(const Waiting&) const = default;
    };

    static constexpr double kFadeInDuration = 0.2;
    static constexpr double kFadeOutDuration = 0.3;
    static constexpr double kFollowInterval = 1.0 / 60.0;
    // Each tick closes this share of the way to the target.
    static constexpr double kGlide = 0.28;
    // Closer than this on both axes, the glide lands on the target.
    static constexpr double kGlideSnap = 0.5;
    // The panel's corner from the pointer (its clear margin included).
    static constexpr double kPointerOffsetX = 14;
    static constexpr double kPointerOffsetY = 12;
    static constexpr double kScreenMargin = 8;
    static constexpr double kMeasuringLimit = 10000;

    TourBubble(const Screens& screens, const Pointer& pointer, const ViewContext& context,
        std::shared_ptr<WindowSystem> windowSystem = WindowSystem::system());
    ~TourBubble() override;

    // Where the character is; none while it is nowhere to be seen.
    std::function<std::optional<Point>()> ghostCenter = [] { return std::optional<Point>(); };

    // Says `line` at once, in place of whatever shows, and shows the bubble
    // when it is hidden; the line's time starts now.
    void say(const TourLine& line, bool happy);
    // Says `line` at once when the bubble is hidden; otherwise after the lines
    // before it.
    void queue(const TourLine& line, bool happy);
    // Ends the line and fades out; waiting lines stay.
    void hide();

    // Lines to be said after the current one, first first; the owner may empty it.
    std::deque<Waiting> waiting;

    // Whether the bubble shows (and follows the pointer).
    bool isShowing() const { return static_cast<bool>(followTimer_); }
    const std::optional<TourLine>& line() const { return line_; }
    // What the view shows; the bubble writes it.
    TourBubbleModel& model() { return model_; }
    // Where the glide has taken the panel's origin.
    Point position() const { return position_; }
    // Whether the current line's end is waiting.
    bool isLineEndPending() const;

    // Whether the window has been built (it is, once a line was said).
    bool isBuilt() const { return panel_ != nullptr; }
    // The window and its view, built now if they were not yet.
    Panel& panel();
    TourBubbleView& view();

private:
    void build();
    // One tick of the follow timer: re-aims the arrow and glides on.
    void follow();
    // Where the panel's origin belongs for its current size.
    Point target() const;
    QString shownText(const TourLine& line, Point from) const;
    void lineEnded();

    const Screens& screens_;
    const Pointer& pointer_;
    ViewContext context_;
    TourBubbleModel model_;
    std::shared_ptr<WindowSystem> windowSystem_;
    std::unique_ptr<Panel> panel_;
    TourBubbleView* view_ = nullptr;
    std::unique_ptr<RepeatingTimer> followTimer_;
    WorkItemHandle hideWork_;
    std::optional<TourLine> line_;
    Point position_;
};

} // namespace brindo
