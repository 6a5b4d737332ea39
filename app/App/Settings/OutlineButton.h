#pragma once

#include "platform/Animation/Animated.h"

#include <QAbstractButton>
#include <QFont>

namespace brindo {

class TextMeasurer;

// The settings window's full-width button, drawn in OutlineButtonStyle. The
// whole rounded shape takes clicks and hovering.
class OutlineButton : public QAbstractButton {
    Q_OBJECT

public:
    OutlineButton(const TextMeasurer& measurer, const QString& label, QFont font, QWidget* parent = nullptr);

    bool isHovered() const { return hover_.target() > 0; }
    // The presented hover and press, 0 to 1.
    double presentedHover() const { return hover_.presented(); }
    double presentedPress() const { return press_.presented(); }

    // The button's height: one line of its font and the padding around it.
    double fittingHeight() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHovered(bool hovered);
    void setPressed(bool pressed);

    const TextMeasurer& measurer_;
    QFont font_;
    Animated<double> hover_{0.0};
    Animated<double> press_{0.0};
};

} // namespace brindo
