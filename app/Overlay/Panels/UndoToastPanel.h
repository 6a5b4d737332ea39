#pragma once

#include "app/Drawing/Palette.h"
#include "app/Drawing/ViewContext.h"
#include "core/GhostSpot.h"
#include "platform/Geometry/Geometry.h"
#include "platform/Panels/WindowSystem.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace brindo {

class HoverHostingView;
class Panel;
class Screens;
class UndoToastView;

// The "undo" capsule that floats beside the character for six seconds after
// a change that can be undone. A click undoes: the capsule reads "undone"
// with a tick for 1.2 s and fades. While the pointer rests on it the time
// does not run. A change that could not be saved is told of in the same
// place and for the same time, with nothing to click.
//
// Its window is built when it first shows, then only ordered in and out.
// Frames are screen rectangles (y up).
class UndoToastPanel : public QObject {
    Q_OBJECT

public:
    static constexpr double kCountdownSeconds = 6;
    static constexpr double kConfirmationSeconds = 1.2;
    static constexpr double kFadeDuration = 0.15;
    // Between the anchor and the toast.
    static constexpr double kGap = 6;
    // The toast keeps this far inside the visible frame's sides.
    static constexpr double kScreenMargin = 8;

    UndoToastPanel(const Screens& screens, const ViewContext& context,
        std::shared_ptr<WindowSystem> windowSystem = WindowSystem::system());
    ~UndoToastPanel() override;

    // The capsule was clicked; it shows "undone" by then and hides 1.2 s later.
    std::function<void()> onUndo = [] {};
    // The six seconds ran out: the chance to undo is gone.
    std::function<void()> onExpire = [] {};
    // The pointer came (true) or went (false); false also when a hovered toast hides.
    std::function<void(bool)> onHoverChange = [](bool) {};

    // Offers undo for a new change: the "undo" look, placed against `anchor`
    // (centred on `centerX` in the middle column), faded in when hidden, and
    // a fresh six seconds unless the pointer is on it.
    void show(const Rect& anchor, double centerX);
    // Says why a change could not be saved, where its offer to undo would
    // have come; it takes the place of any offer showing, which ends with it.
    void showFailure(const QString& text, const Rect& anchor, double centerX);
    // A failure told since the last call reaches the screen now, whole: its
    // fade is cut short and its window drawn before this returns, for when
    // the main thread is about to be kept busy and nothing would be painted
    // until it is free. True when there was one.
    bool showFailureNow();
    void hide();
    // Records where the toast belongs; a showing toast moves there, along an
    // ease-out of `duration` when animated and motion is allowed.
    void reposition(const Rect& anchor, double centerX, bool animated = false, double duration = 0);
    // The frame for the current anchor, centre, column, direction and content.
    Rect targetFrame() const;

    bool opensUp() const { return opensUp_; }
    void setOpensUp(bool opensUp) { opensUp_ = opensUp; }
    GhostSpotColumn column() const { return column_; }
    void setColumn(GhostSpotColumn column) { column_ = column; }
    const Palette& palette() const { return palette_; }
    // A different palette redraws the toast in its current look.
    void setPalette(const Palette& palette);

    bool isShowing() const { return isShowing_; }
    bool isHovered() const { return isHovered_; }
    bool isConfirming() const;
    // The words of the failure shown; nothing while the toast offers undo.
    const std::optional<QString>& failure() const;
    const Rect& anchor() const { return anchor_; }
    double centerX() const { return centerX_; }
    // Whether the countdown or the end of the confirmation is waiting.
    bool isExpiryPending() const;

    // Whether the window has been built (it is, once the toast has shown).
    bool isBuilt() const { return panel_ != nullptr; }
    // The window and its views, built now if they were not yet.
    Panel& panel();
    HoverHostingView& hostingView();
    UndoToastView& contentView();

private:
    void build();
    void present(std::optional<QString> failure, const Rect& anchor, double centerX);
    void setLook(bool confirming, std::optional<QString> failure);
    void startCountdown();
    void cancelExpiry();
    void hoverChanged(bool inside);
    void undoTapped();

    ViewContext context_;
    const Screens& screens_;
    std::shared_ptr<WindowSystem> windowSystem_;
    std::unique_ptr<Panel> panel_;
    UndoToastView* view_ = nullptr;
    HoverHostingView* hostingView_ = nullptr;
    WorkItemHandle expiry_;
    bool isConfirming_ = false;
    std::optional<QString> failure_;
    // Whether showFailureNow() has drawn the look shown.
    bool drawnNow_ = false;
    bool isShowing_ = false;
    bool isHovered_ = false;
    Rect anchor_;
    double centerX_ = 0;
    bool opensUp_ = false;
    GhostSpotColumn column_ = GhostSpotColumn::middle;
    Palette palette_ = Palette::black();
    // Counts fades out, so only the latest one's end takes the toast away.
    quint64 fadesOut_ = 0;
};

} // namespace brindo
