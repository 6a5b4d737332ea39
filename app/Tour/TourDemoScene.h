#pragma once

#include "app/Drawing/Palette.h"
#include "app/Drawing/ViewContext.h"
#include "app/Tour/TourDemo.h"
#include "platform/Geometry/Geometry.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace brindo {

class MessagePillView;
class NotchModel;
class NotchRootView;
class Screens;

// What a tour film's camera looks at: a small desktop with a menu strip, the
// real overlay root view drawing the film's character, and in front of it the
// pieces the real system shows in windows of their own: the add field, the
// real message pill, the pointer and its click ring.
//
// The scene is never on screen itself: it is shown off screen so its views
// live and repaint as they would on the desktop, and every repaint it asks
// for is passed on (onChange) for the camera to film.
class TourDemoScene : public QWidget {
    Q_OBJECT

public:
    static constexpr double kRingSeconds = 0.5;
    static constexpr double kRingSide = 26;
    static constexpr double kRingStroke = 2;
    static constexpr double kRingSmallScale = 0.4;
    static constexpr double kRingGrownScale = 1.5;
    static constexpr double kRingOpacity = 0.9;
    static constexpr double kMenuOpacity = 0.92;
    // A field lower than this is on its way in or out and shows nothing.
    static constexpr double kFieldShownHeight = 20;
    static constexpr double kFieldLeadingPadding = 10;
    static constexpr double kCaretWidth = 1.5;
    static constexpr double kCaretHeight = 15;
    static constexpr double kCaretSpacing = 1;

    TourDemoScene(const TourDemo& demo, NotchModel& model, ViewContext context, const Screens* screens);
    ~TourDemoScene() override;

    // Brings the scene's views to life off screen.
    void start();
    // Draws the part `seen` of the scene (scene points) with `painter`, which
    // maps scene points to `pixelsPerPoint` pixels of its device.
    void renderInto(QPainter& painter, const QRectF& seen, double pixelsPerPoint);
    // The pieces in front changed.
    void frontChanged();
    // The film's message rectangle changed: the pill comes (typing its text
    // out anew), follows it, or goes.
    void messageChanged();

    NotchRootView* rootView() const { return root_; }
    // The message pill while the film shows one.
    MessagePillView* messageView() const;

    // Called whenever anything in the scene asks to be repainted.
    std::function<void()> onChange = [] {};

    static QColor desktopTop();
    static QString placeholder();
    // Whether the add field's row shows for the model's input rectangle.
    static bool showsField(const std::optional<PanelRect>& input);
    // Only the films with clicks show the pointer and its ring.
    static bool showsPointer(TourDemo::Kind kind);
    // The arrow pointer with its tip at the origin.
    static QPainterPath arrowPath();
    // Where the caret stands in the field row: before the placeholder, or
    // after the typed text.
    static double caretX(const QString& fieldText, const TextMeasurer& measurer);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Front;
    // The overlay root's layer of the part `region` of the scene.
    void paintOverlay(QPainter& painter, const QRect& region, double pixelsPerPoint);
    enum class Layer { field, pointer };

    // Set while the camera films: the scene's own (unseen) repaints skip
    // what it draws itself.
    bool filming_ = false;
    const TourDemo& demo_;
    NotchModel& model_;
    ViewContext context_;
    const Screens* screens_;
    // Back to front: the overlay, the add field, the message pill (clipped
    // to the film's message rectangle), the pointer.
    NotchRootView* root_;
    Front* field_;
    QWidget* messageClip_;
    QPointer<MessagePillView> message_;
    Front* pointer_;
};

} // namespace brindo
