#pragma once

#include "platform/Animation/Animated.h"

#include <QWidget>

namespace brindo {

// The day's progress in the list's header: a faint full circle and, over it,
// an arc from the top, clockwise, covering the share of the day's tasks done.
// The arc turns the palette's done colour when everything is done; that flip
// (and the arc's length with it) always eases over 0.3 s, while other changes
// move with whatever animation the caller's change carries.
//
// The ring is stroked along the 28-point circle, so half its line lies outside
// those 28 points: the widget is that much larger on every side (frameFor()),
// and the circle is centred in it.
class ProgressRing : public QWidget {
    Q_OBJECT

public:
    struct Fields {
        qint64 done = 0;
        qint64 total = 0;

        bool operator==(const Fields&) const = default;
    };

    static constexpr double kSide = 28;
    static constexpr double kLineWidth = 3;
    static constexpr double kTrackOpacity = 0.15;
    static constexpr double kAllDoneFlipDuration = 0.3;
    // How far the stroke reaches past the 28-point frame, in whole pixels.
    static constexpr int kOverhang = 2;

    // The widget's rectangle for a ring whose 28-point frame is `ring`.
    static QRect frameFor(const QRectF& ring);

    explicit ProgressRing(QWidget* parent = nullptr);

    void setFields(const Fields& fields);
    const Fields& fields() const { return fields_; }

    // done / total, 0 for an empty day.
    static double share(qint64 done, qint64 total);
    static bool isAllDone(qint64 done, qint64 total);
    static QString accessibilityLabel(qint64 done, qint64 total);

    double presentedShare() const { return share_.presented(); }
    // 0 draws the arc in ink, 1 in the done colour.
    double presentedDoneMix() const { return doneMix_.presented(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Fields fields_;
    Animated<double> share_{0.0};
    Animated<double> doneMix_{0.0};
};

} // namespace brindo
