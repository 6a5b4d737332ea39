#pragma once

#include "app/Character/FaceState.h"
#include "app/Overlay/Model/GhostContent.h"
#include "app/Overlay/Model/NotchGeometry.h"
#include "app/Overlay/Model/TimerRingState.h"
#include "app/Drawing/ViewContext.h"
#include "platform/Animation/Animated.h"

#include <QDateTime>
#include <QFont>
#include <QPainterPath>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace brindo {

class FaceView;
class TimerRingView;

// The row's widths animate together when the controller resizes the row.
template <>
struct Animatable<NotchGeometry> {
    static constexpr int dimension = 4;
    static AnimationVector toVector(const NotchGeometry& g)
    {
        return {g.notchWidth, g.leadingWingWidth, g.trailingWingWidth, g.height};
    }
    static NotchGeometry fromVector(const AnimationVector& v) { return {v[0], v[1], v[2], v[3]}; }
};

// The character's row: the current task's title on the left, a gap as wide
// as the notch, and the face (with the draining ring of a timed task) on the
// right, over the notch-shaped or pill-shaped background. While the list is
// expanded the title slides to the panel's left edge, the face to its right
// edge, and a time-left label appears beside the face.
//
// The row keeps no state of its own: the root view rebuilds its fields on
// every update, and whatever changes inside withAnimation moves (the title
// is replaced with a fade and, motion allowing, a slide up from below).
//
// The row's frame (the sum of the three wings by the row's height) is drawn
// centred in the widget. The title and the face may move past that frame
// while expanded, so host the row in hostRect().
class GhostView : public QWidget {
    Q_OBJECT

public:
    struct Fields {
        NotchGeometry geometry;
        GhostContent content;
        // The text keeps its room but is invisible.
        bool hidesText = false;
        // The open edge (where panels hang) has square corners.
        bool flatBottom = false;
        bool isPill = false;
        // Panels open above the row, so the open edge is the top edge.
        bool opensUp = false;
        // The title may be wider than in the compact row.
        bool showsLongText = false;
        // How far the title moves left and the face moves right.
        double textShift = 0;
        double faceShift = 0;
        FaceState faceState = FaceState::sleepy;
        bool isStruck = false;
        // The face is lifted a little.
        bool faceHop = false;
        std::optional<TimerRingState> timerRing;
        // Passed to the face: until when overtime brows may hop.
        std::optional<QDateTime> overtimeHopUntil;
        std::optional<QString> timeLeft;

        bool operator==(const Fields&) const = default;
    };

    // The corner radii of the background; the open edge is the one panels
    // hang from (bottom unless the row opens up).
    struct Corners {
        double top = 0;
        double bottom = 0;

        bool operator==(const Corners&) const = default;
    };

    // Where each part goes inside a widget, for one set of fields.
    struct Layout {
        QRectF frame;     // the background
        QRectF label;     // the title at its natural size
        QPointF faceCentre;
        QRectF ring;
        QRectF timeLeft;  // empty without a time-left text
    };

    static constexpr double kLabelWidth = 129;
    static constexpr double kLongLabelWidth = 279;
    static constexpr double kLongLabelWidthBesideTimeLeft = 199;
    static constexpr double kTextLeadingPadding = 10;
    static constexpr double kTextWingPadding = 20;
    static constexpr double kMaximumTextWingWidth = 150;
    static constexpr double kFaceSize = 12;
    static constexpr double kFaceHopLift = 3;
    static constexpr double kRingSide = 20;
    static constexpr double kRingLineWidth = 1.5;
    // The time-left label's trailing edge lies this far left of the face's.
    static constexpr double kTimeLeftOffset = 24;
    // Room kept around the time-left label in the expanded panel: its offset
    // from the face, a gap, and the panel's padding.
    static constexpr double kTimeLeftReserveExtra = 24 + 8 + 16;
    static constexpr double kPillRadius = 16;
    static constexpr double kNotchOpenEdgeRadius = 10;
    static constexpr double kStrikeHeight = 1;

    explicit GhostView(const ViewContext& context, QWidget* parent = nullptr);
    ~GhostView() override;

    void setFields(const Fields& fields);
    const Fields& fields() const { return fields_; }

    // The shape the row sits on (the panel's background), in the row's own
    // coordinates: the row's background is never drawn past it, so no edge of
    // the row shows beside a rounder corner of the panel. None: no limit.
    void setOuterShape(const std::optional<QPainterPath>& shape);

    // The 12 px rounded font of the row, the list and the small panels.
    static const QFont& taskFont();
    // The text wing's width for a content: its fitted text's width, rounded
    // up, plus padding, at most 150.
    static double textWingWidth(const GhostContent& content, const TextMeasurer& measurer);
    // Room the expanded panel keeps beside the face for the time-left label
    // of a task of `minutes` (1 to 720).
    static double timeLeftReserve(int minutes, const TextMeasurer& measurer);

    static Corners backgroundCorners(bool opensUp, bool isPill, bool flatBottom);
    // The width the title is fitted to.
    static double labelWidth(const Fields& fields);
    // The title as shown: the content's text fitted to labelWidth().
    static QString labelText(const Fields& fields, const TextMeasurer& measurer);
    // "add a task" and the greeting are muted; titles and "all done" are ink.
    static bool usesMutedText(GhostContent::Kind kind);
    // The row's frame: the three wings side by side, the row's height high.
    static QSizeF fittingSize(const Fields& fields);
    static Layout layout(const Fields& fields, const QRectF& bounds, const TextMeasurer& measurer);
    // A widget rectangle centred on the row's frame `row` that also covers
    // `reach` (where the title and face may move), in whole pixels.
    static QRect hostRect(const QRectF& row, const QRectF& reach);

    // The row's sizes and shape (its wings, their shifts, its corners) end
    // their motion at once, at their targets.
    void finishLayoutMotion();

    // The face and the ring, for tests and the tour's demonstrations.
    FaceView* faceView() const { return face_; }
    TimerRingView* ringView() const { return ring_; }
    // How far the strike line has grown over the title, 0 to 1.
    double presentedStrike() const;
    // How many titles are fading out.
    int leavingLabelCount() const { return static_cast<int>(leaving_.size()); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // One title on screen: the current one, or one fading out.
    struct ShownLabel {
        QString text;
        bool muted = false;
        bool slidesIn = false;
        std::unique_ptr<Animated<double>> appearance;
        std::unique_ptr<Animated<double>> strike;
    };

    ShownLabel makeLabel(double appearance, double strike);
    void replaceLabel(bool onScreen);
    Fields presentedFields() const;
    void layoutChildren();
    void presentedChanged();
    void paintLabel(QPainter& painter, const ShownLabel& label, const QRectF& at, double opacity, bool incoming) const;

    ViewContext context_;
    Fields fields_;
    FaceView* face_;
    TimerRingView* ring_;
    ShownLabel current_;
    std::vector<ShownLabel> leaving_;
    QString timeLeftText_;
    std::optional<QPainterPath> outerShape_;
    Animated<NotchGeometry> geometry_;
    Animated<double> textShift_{0.0};
    Animated<double> faceShift_{0.0};
    Animated<double> textOpacity_{1.0};
    Animated<double> faceLift_{0.0};
    Animated<double> topRadius_{0.0};
    Animated<double> bottomRadius_{0.0};
    Animated<double> timeLeftOpacity_{0.0};
};

} // namespace brindo
