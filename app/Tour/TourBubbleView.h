#pragma once

#include "app/Drawing/Palette.h"
#include "app/Drawing/ViewContext.h"
#include "platform/Animation/Animated.h"
#include "platform/Observation/Observation.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <vector>

namespace brindo {

class FaceView;
struct TourBubbleModel;

// The speech bubble's content: the character's face (happy or focused) beside
// the line, on a light rounded card with a soft shadow, inside a clear margin
// that leaves the shadow room. A new line cross-fades with the old one.
//
// The bubble is always light: it ignores the user's colour scheme.
class TourBubbleView : public QWidget {
    Q_OBJECT

public:
    // Where each part goes, for one text.
    struct Layout {
        QRectF card;
        QRectF face;
        QRectF text;
    };

    static constexpr double kMargin = 30;
    static constexpr double kHorizontalPadding = 10;
    static constexpr double kVerticalPadding = 7;
    static constexpr double kSpacing = 7;
    static constexpr double kFaceSize = 12;
    static constexpr double kFaceTopInset = 1;
    static constexpr double kMaximumTextWidth = 190;
    static constexpr double kCornerRadius = 12;
    static constexpr double kShadowOpacity = 0.3;
    static constexpr double kShadowRadius = 10;
    static constexpr double kShadowOffset = 5;
    static constexpr double kTextFadeDuration = 0.15;

    TourBubbleView(TourBubbleModel& model, const ViewContext& context, QWidget* parent = nullptr);
    ~TourBubbleView() override;

    // Light grey card, near-black ink, the usual green.
    static const Palette& palette();
    // The text column's width: the text on one line, rounded up, plus a
    // point, at most 190 (a longer text wraps).
    static double textWidth(const QString& text, const TextMeasurer& measurer);
    // The whole view, margin included.
    static QSizeF fittingSize(const QString& text, const TextMeasurer& measurer);
    static Layout layout(const QString& text, const TextMeasurer& measurer);

    FaceView* faceView() const { return face_; }
    // How many earlier lines are still fading out.
    int leavingTextCount() const { return static_cast<int>(leaving_.size()); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ShownText {
        QString text;
        std::unique_ptr<Animated<double>> opacity;
    };

    void textChanged();
    void happyChanged();
    void placeFace();
    const QImage& shadow(const QSize& size, qreal devicePixelRatio);

    TourBubbleModel& model_;
    ViewContext context_;
    FaceView* face_;
    ShownText current_;
    std::vector<ShownText> leaving_;
    Subscription textSubscription_;
    Subscription happySubscription_;
    QImage shadow_;
};

} // namespace brindo
