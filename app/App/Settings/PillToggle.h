#pragma once

#include "platform/Animation/Animated.h"

#include <QAbstractButton>

namespace brindo {

// The settings window's on/off switch, drawn in PillToggleStyle. It is a
// checkable button, so keyboard and accessibility treat it as a toggle with
// its label; the label itself is not drawn. `clicked` reports the user's
// flips only; setChecked() from code moves the knob without reporting.
class PillToggle : public QAbstractButton {
    Q_OBJECT

public:
    explicit PillToggle(const QString& label, QWidget* parent = nullptr);

    // Where the knob is drawn now: 0 off, 1 on.
    double presentedProgress() const { return progress_.presented(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(bool checked);

    Animated<double> progress_{0.0};
};

} // namespace brindo
