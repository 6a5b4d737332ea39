#pragma once

#include "app/Overlay/Views/ClickableView.h"
#include "platform/Animation/Animated.h"

#include <QColor>
#include <QFont>

#include <functional>

namespace brindo {

class TextMeasurer;

// One of the tour card's controls: the close cross, a text link, or the
// capsule of the main button. A click calls `onClick` and does nothing else.
class CardControl : public ClickableView {
    Q_OBJECT

public:
    enum class Kind { close, link, capsule };

    static constexpr double kCloseSide = 22;
    static constexpr double kCloseGlyph = 9;
    static constexpr double kCapsuleHorizontalPadding = 16;
    static constexpr double kCapsuleVerticalPadding = 7;

    CardControl(Kind kind, const QString& text, const QFont& font, const QColor& color, const TextMeasurer& measurer,
        QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    const QString& text() const { return text_; }
    void setText(const QString& text);

    // The control fades with the card's cross-fades; one fading out or gone
    // takes no clicks: the press goes to whatever lies under it.
    void setOpacity(double opacity);
    double presentedOpacity() const { return opacity_.presented(); }

    static QSizeF fittingSize(Kind kind, const QString& text, const QFont& font, const TextMeasurer& measurer);
    QSizeF fittingSize() const;

    std::function<void()> onClick = [] {};

protected:
    bool takesClick(const QPointF& point) const override;
    void clicked(const QPointF& point) override;
    void hoverChanged() override { update(); }
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QString text_;
    QFont font_;
    QColor color_;
    const TextMeasurer& measurer_;
    Animated<double> opacity_{1.0};
};

} // namespace brindo
