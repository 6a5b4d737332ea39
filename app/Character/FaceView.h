#pragma once

#include "app/Character/FaceState.h"
#include "app/Drawing/ViewContext.h"
#include "platform/Animation/Animated.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace brindo {

// The character's face: brows, eyes, a mouth and, when sleepy, two little
// "z"s, all in the palette's ink and laid out in fractions of one square side,
// so the same face serves at 12 px in the notch and large in the tour.
//
// The face draws its square centred in its widget; give it more room than the
// square where the sleepy letters or a hop may reach past the square's edge.
//
// While it is on screen and motion is allowed, a focused face blinks every 4
// to 7 s and an overtime face hops its brows every 6 to 10 s until hopUntil.
// Those loops start when the face is shown or its state changes, stop when it
// is hidden, and always leave the eyes open and the brows down. Nothing else
// moves: a change of state shows at once.
class FaceView : public QWidget {
    Q_OBJECT

public:
    struct Fields {
        FaceState state = FaceState::sleepy;
        // The square's side.
        double size = kDefaultSize;
        // When overtime brows stop hopping; none: they never hop.
        std::optional<QDateTime> hopUntil;

        bool operator==(const Fields&) const = default;
    };

    static constexpr double kDefaultSize = 12;
    static constexpr double kSleepyOpacity = 0.55;
    static constexpr double kMinimumLineWidth = 1;

    static constexpr double kBlinkMinimumWait = 4;
    static constexpr double kBlinkMaximumWait = 7;
    static constexpr double kBlinkEdgeDuration = 0.08;
    static constexpr double kBlinkHold = 0.12;
    // How tall the eyes stay while closed.
    static constexpr double kBlinkEyeScale = 0.15;

    static constexpr double kHopMinimumWait = 6;
    static constexpr double kHopMaximumWait = 10;
    static constexpr double kHopEdgeDuration = 0.09;
    static constexpr double kHopHold = 0.11;
    static constexpr int kHopsPerBurst = 2;
    // How far a hop lifts the brows, in sides.
    static constexpr double kHopLift = 0.08;

    explicit FaceView(const ViewContext& context, QWidget* parent = nullptr);
    ~FaceView() override;

    void setFields(const Fields& fields);
    const Fields& fields() const { return fields_; }

    // Where waits are drawn from: a uniform number of seconds in [low, high].
    // Tests pin it.
    void setRandomSource(std::function<double(double low, double high)> source);

    // The face's own sub-states, as the loop last set them.
    bool isBlinking() const { return eyesClosed_.target() > 0; }
    bool isBrowHopping() const { return browsLifted_.target() > 0; }
    // Whether a blink or hop loop is waiting for its next step.
    bool isLoopRunning() const;

    // Geometry, in points, for a face of side `size`.
    static double lineWidth(double size);
    // Diameter of an eye dot; 0 where the state draws no dots.
    static double eyeDotDiameter(FaceState state, double size);
    // Height of the brows above the square's top edge, unhopped.
    static double browY(FaceState state, double size);
    static double opacity(FaceState state);
    static QString accessibilityLabel(FaceState state);

    // Where a blink and a brow hop change the face drawn at `box`: the band
    // of the eyes and the band the brows move in. Only these repaint while
    // the face blinks or hops.
    static QRectF eyesRect(const QRectF& box);
    static QRectF browsRect(const QRectF& box);

    // Draws the face's square at `box` (its width is the side) in `ink`;
    // `eyesClosed` and `browsLifted` run from 0 to 1. The tour's demonstrations
    // and the speech bubble may draw faces without a widget.
    static void paint(QPainter& painter, const QRectF& box, FaceState state, const QColor& ink,
        double eyesClosed = 0, double browsLifted = 0);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The face's square in the widget.
    QRectF faceBox() const;
    // Repaints the part of the widget over `part` of the face.
    void updatePart(const QRectF& part);
    static void paintOpaque(QPainter& painter, const QRectF& box, FaceState state, const QColor& ink,
        double eyesClosed, double browsLifted);
    void startLoop();
    void stopLoop();
    double randomWait(double low, double high) const;
    void waitThen(double seconds, void (FaceView::*step)());
    void blinkWait();
    void blinkClose();
    void blinkOpen();
    void hopWait();
    void hopCheck();
    void hopUp();
    void hopDown();

    ViewContext context_;
    Fields fields_;
    std::function<double(double, double)> random_;
    Animated<double> eyesClosed_{0.0};
    Animated<double> browsLifted_{0.0};
    WorkItemHandle pending_;
    // What the running hop loop compares against: hopUntil as it was when
    // the loop started.
    std::optional<QDateTime> loopHopUntil_;
    int hopsLeft_ = 0;
};

} // namespace brindo
