/*
 * Owns the tour card's floating window and puts it on and off the screen. The model exists from
 * construction, but the panel, the card view and its hover host are built lazily by build(), which
 * every accessor and place() call first. place() sizes the card from the model's current fields,
 * centres it with frameIn, and either animates or sets the frame. show() and hide() fade the
 * window's alpha; hide's completion checks a generation counter and a shared alive flag, so a
 * later show or the panel's destruction cancels the order-out.
 */
#include "app/Tour/TourCardPanel.h"

#include "app/Overlay/Panels/HoverHostingView.h"
#include "app/Tour/TourCardView.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Panels/Panel.h"
#include "platform/Screens/Screens.h"

namespace brindo {

TourCardPanel::TourCardPanel(const Screens& screens, ViewContext context, std::shared_ptr<WindowSystem> windowSystem)
    : model_(std::make_unique<TourCardModel>())
    , screens_(screens)
    , windowSystem_(std::move(windowSystem))
    , context_(context)
{
}

void TourCardPanel::build()
{
    // Builds once; later calls keep the same panel and views.
    if (panel_) {
        return;
    }
    panel_ = std::make_unique<Panel>(PanelConfiguration::tourCard(), screens_, windowSystem_);
    view_ = new TourCardView(*model_, context_, &screens_);
    host_ = new HoverHostingView(view_);
    panel_->setContentView(host_);
    panel_->setWindowTitle(QStringLiteral("brindo tour"));
}

Panel& TourCardPanel::panel()
{
    build();
    return *panel_;
}

HoverHostingView& TourCardPanel::hostingView()
{
    build();
    return *host_;
}

TourCardView& TourCardPanel::view()
{
    build();
    return *view_;
}

// Clearing the shared flag makes any pending fade-out completion do nothing once the panel is
// gone.
TourCardPanel::~TourCardPanel()
{
    *alive_ = false;
}

Animation TourCardPanel::moveAnimation()
{
    return Animation::timingCurve(0.25, 0.1, 0.25, 1.0, kMoveSeconds);
}

Rect TourCardPanel::frameIn(const Rect& area, QSizeF size)
{
    // Centres the frame on the area: a 400×300 area at the origin with a 200×100 size gives x 100
    // and y 100.
    Rect frame(area.midX() - size.width() / 2, area.midY() - size.height() / 2, size.width(), size.height());
    // Only the clear margin may reach past the area's edges.
    const double cardHeight = size.height() - 2 * TourCardView::kMargin;
    // The card is the frame minus the clear margin on both sides; when that is taller than the
    // area, the frame starts one margin before the area's minY so the card's own edge meets the
    // area's.
    if (cardHeight > area.height) {
        frame.y = area.minY() - TourCardView::kMargin;
    }
    return frame;
}

void TourCardPanel::place(const Screen& screen, bool animated)
{
    // Measured before build(): sizing needs only the model's fields and the static layout, not the
    // view.
    const QSizeF size = TourCardView::fittingSize(TourCardView::fields(*model_), context_.measurer);
    build();
    const Rect target = frameIn(screen.visibleFrame, size);
    // Only a card already on screen moves smoothly; a hidden one, or one under reduce motion,
    // jumps to its place.
    if (animated && isShown() && !ReduceMotion::isOn()) {
        panel_->animateFrame(target, moveAnimation());
    } else {
        panel_->setFrame(target);
    }
    view_->update();
}

std::optional<Screen> TourCardPanel::screenFor(const Rect& ghostFrame, const Screens& screens)
{
    for (const Screen& screen : screens.screens()) {
        if (screen.frame.intersects(ghostFrame)) {
            return screen;
        }
    }
    return screens.mainScreen();
}

bool TourCardPanel::isShown() const
{
    return panel_ && panel_->isOrderedIn() && !hiding_;
}

void TourCardPanel::show()
{
    if (isShown()) {
        return;
    }
    build();
    const Animation fade = Animation::easeInOut(kFadeSeconds).ignoringReduceMotion();
    if (hiding_) {
        // Shown again while fading out: the fade's end must not take the card
        // away, and the card comes back from where the fade had got to.
        hiding_ = false;
        ++hideGeneration_;
        panel_->animateAlpha(1, fade);
        return;
    }
    // Starts fully transparent so the fade-in begins from nothing.
    panel_->setAlpha(0);
    panel_->orderFront();
    panel_->animateAlpha(1, fade);
}

void TourCardPanel::hide()
{
    if (!panel_) {
        // Never shown: nothing to fade.
        return;
    }
    hiding_ = true;
    // Each hide takes a new generation; the completion acts only if no later show or hide has
    // bumped it since.
    const int generation = ++hideGeneration_;
    panel_->animateAlpha(0, Animation::easeInOut(kFadeSeconds).ignoringReduceMotion(),
        [this, alive = std::weak_ptr<bool>(alive_), generation] {
            const auto live = alive.lock();
            if (!live || !*live || generation != hideGeneration_) {
                return;
            }
            hiding_ = false;
            panel_->orderOut();
        });
}

} // namespace brindo
