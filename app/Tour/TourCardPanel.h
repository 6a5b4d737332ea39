#pragma once

#include "app/Drawing/ViewContext.h"
#include "app/Tour/TourCardModel.h"
#include "platform/Animation/Animation.h"
#include "platform/Panels/WindowSystem.h"
#include "platform/Screens/Screen.h"

#include <QSizeF>

#include <memory>
#include <optional>

namespace brindo {

class HoverHostingView;
class Panel;
class Screens;
class TourCardView;

// The tour card's window in the middle of the screen: a floating panel that
// shows a TourCardView of its model. The tour controller writes the model,
// places the card at every step change, and shows and hides it.
class TourCardPanel {
public:
    // The fades carry meaning (the tour starts, the tour ends): they run
    // whatever the reduce-motion setting says.
    static constexpr double kFadeSeconds = 0.25;
    static constexpr double kMoveSeconds = 0.3;

    TourCardPanel(const Screens& screens, ViewContext context,
        std::shared_ptr<WindowSystem> windowSystem = WindowSystem::system());
    ~TourCardPanel();
    TourCardPanel(const TourCardPanel&) = delete;
    TourCardPanel& operator=(const TourCardPanel&) = delete;

    TourCardModel& model() { return *model_; }
    // The window and its view are built the first time they are needed: most
    // runs never show the tour.
    Panel& panel();
    HoverHostingView& hostingView();
    TourCardView& view();

    // Sizes the card to its content and centres it in the screen's visible
    // frame: moving there while the card shows and `animated` (at once under
    // reduce motion).
    void place(const Screen& screen, bool animated = true);
    // Where a card of `size` (its clear margin included) goes in `area`: in
    // the middle; when the card itself is taller than the area, its bottom
    // edge on the area's, so the footer with its buttons shows.
    static Rect frameIn(const Rect& area, QSizeF size);
    // The screen the card goes to for a character at `ghostFrame`: the first
    // whose frame meets it, else the main screen; none without screens. A
    // zero frame meets no screen.
    static std::optional<Screen> screenFor(const Rect& ghostFrame, const Screens& screens);

    // Fades the card in unless it shows already.
    void show();
    // Fades the card out, then takes it off the screen.
    void hide();

    // On screen and not on its way out.
    bool isShown() const;
    // The default timing curve of window moves.
    static Animation moveAnimation();

private:
    void build();

    std::unique_ptr<TourCardModel> model_;
    const Screens& screens_;
    std::shared_ptr<WindowSystem> windowSystem_;
    std::unique_ptr<Panel> panel_;
    HoverHostingView* host_ = nullptr;
    TourCardView* view_ = nullptr;
    ViewContext context_;
    // Counts the fades out; a fade's end orders the card out only if no
    // show came after it.
    int hideGeneration_ = 0;
    bool hiding_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace brindo
