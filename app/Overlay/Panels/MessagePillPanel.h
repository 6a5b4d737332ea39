#pragma once

#include "app/Drawing/Palette.h"
#include "app/Overlay/Panels/PillMessage.h"
#include "app/Drawing/ViewContext.h"
#include "platform/Geometry/Geometry.h"
#include "platform/Panels/WindowSystem.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace brindo {

class HoverHostingView;
class MessagePillView;
class Panel;
class Screens;

// The message pill: slides out of the character's edge (below it, or above
// it where the character's placement opens upwards), as wide as the
// character, types its message out, hides itself after 30 s unless the
// pointer rests on it, and reports the button pressed and when it has gone.
//
// Its window is built when it first shows, then only ordered in and out.
// Frames are screen rectangles (y up).
class MessagePillPanel : public QObject {
    Q_OBJECT

public:
    static constexpr double kExpirySeconds = 30;
    static constexpr double kSlideDuration = 0.2;

    MessagePillPanel(const Screens& screens, const ViewContext& context,
        std::shared_ptr<WindowSystem> windowSystem = WindowSystem::system());
    ~MessagePillPanel() override;

    // After a button was pressed; the pill has started to close by then, and
    // onHidden of that closing always comes later.
    std::function<void(PillMessage::Button)> onButton = [](PillMessage::Button) {};
    // When the pill has shut and is off the screen.
    std::function<void()> onHidden = [] {};

    // Opens the pill with `message` hanging from `anchor` (the character's
    // compact frame), also when one shows or is closing: it grows again from
    // the character's edge with the new content.
    void show(const PillMessage& message, const Rect& anchor);
    // Moves a showing pill to a new anchor at once, measured anew at its width.
    void follow(const Rect& anchor);
    // Closes a showing pill; nothing when none shows.
    void hide();

    // The width at which `message` fits on one line, in whole points.
    static double idealWidth(const PillMessage& message, const TextMeasurer& measurer);

    // From show() until hide().
    bool isShowing() const { return isShowing_; }
    // The open frame while the pill shows.
    const std::optional<Rect>& shownFrame() const { return shownFrame_; }
    const Rect& anchor() const { return anchor_; }
    // The message last shown; hiding keeps it.
    const std::optional<PillMessage>& message() const { return message_; }

    // Direction and colours, kept in step with the character after every
    // layout; the drawing takes them at the next show().
    bool opensUp() const { return opensUp_; }
    void setOpensUp(bool opensUp) { opensUp_ = opensUp; }
    const Palette& palette() const { return palette_; }
    void setPalette(const Palette& palette) { palette_ = palette; }

    // Whether the window has been built (it is, once the pill has shown).
    bool isBuilt() const { return panel_ != nullptr; }
    // The window and its host view, built now if they were not yet.
    Panel& panel();
    HoverHostingView& hostingView();
    // The content shown (or last shown); none before the window is built.
    MessagePillView* contentView() const;
    // Whether the automatic hide is waiting.
    bool isExpiryPending() const;

private:
    void build();
    // Where `message` stands fully open against the anchor.
    Rect openFrame(const PillMessage& message) const;
    // The 1-pt strip along the anchor's edge that the pill grows out of.
    Rect sliver(double width) const;
    void slide(const Rect& frame, std::function<void()> completion);
    void startCountdown();
    void cancelExpiry();
    void hoverChanged(bool inside);
    void buttonTapped(PillMessage::Button button);

    ViewContext context_;
    const Screens& screens_;
    std::shared_ptr<WindowSystem> windowSystem_;
    std::unique_ptr<Panel> panel_;
    HoverHostingView* hostingView_ = nullptr;
    WorkItemHandle expiry_;
    bool isShowing_ = false;
    std::optional<Rect> shownFrame_;
    Rect anchor_;
    bool opensUp_ = false;
    Palette palette_ = Palette::black();
    std::optional<PillMessage> message_;
    // Counts closings, so only the latest one's end takes the pill away.
    quint64 closings_ = 0;
};

} // namespace brindo
