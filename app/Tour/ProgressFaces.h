#pragma once

#include "app/Character/FaceState.h"
#include "app/Drawing/ViewContext.h"

#include <QWidget>

#include <vector>

namespace brindo {

class FaceView;

// The card's row of seven small faces: the steps behind are done faces on
// dark circles, the step shown is focused (and blinks, as faces do), the
// steps ahead sleep on pale ones.
class ProgressFaces : public QWidget {
    Q_OBJECT

public:
    static constexpr double kCircle = 19;
    static constexpr double kFace = 10;
    static constexpr double kSpacing = 6;

    explicit ProgressFaces(const ViewContext& context, QWidget* parent = nullptr);

    // The step's number: 0 (welcome, no face lit) to 7.
    void setCurrent(int current);
    int current() const { return current_; }

    // Face i (1 to the count) for the step numbered `current`.
    static FaceState faceState(int i, int current);
    static bool isLit(int i, int current) { return i <= current; }
    static QString accessibilityLabel(int current);
    static QSizeF fittingSize();

    // Face i, 1 to the count.
    FaceView* face(int i) const { return faces_[size_t(i - 1)]; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyFaces();

    int current_ = 0;
    std::vector<FaceView*> faces_;
};

} // namespace brindo
