#pragma once

#include "app/Character/FaceState.h"

#include <QWidget>

namespace brindo {

// The card's row of seven small faces: the steps behind are done faces on
// dark circles, the step shown is focused, the steps ahead sleep on pale ones.
class ProgressFaces : public QWidget {
    Q_OBJECT

public:
    static constexpr double kCircle = 19;
    static constexpr double kFace = 10;
    static constexpr double kSpacing = 6;

    explicit ProgressFaces(QWidget* parent = nullptr);

    // The step's number: 0 (welcome, no face lit) to 7.
    void setCurrent(int current);
    int current() const { return current_; }

    // Face i (1 to the count) for the step numbered `current`.
    static FaceState faceState(int i, int current);
    static bool isLit(int i, int current) { return i <= current; }
    static QString accessibilityLabel(int current);
    static QSizeF fittingSize();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int current_ = 0;
};

} // namespace brindo
