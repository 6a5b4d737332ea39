#pragma once

#include "app/Overlay/Views/ClickableView.h"
#include "app/Drawing/ViewContext.h"

#include <QFont>

#include <functional>

namespace brindo {

// The "add all" pill in the unfolded leftovers header: brings every leftover
// into today. A faint capsule that turns stronger under the pointer.
class AddAllButton : public ClickableView {
    Q_OBJECT

public:
    struct Fields {
        std::function<void()> action = [] {};

        // Closures cannot be compared: every two field sets are equal, and the
        // button always keeps the latest action.
        bool operator==(const Fields&) const { return true; }
    };

    static constexpr double kHorizontalPadding = 9;
    static constexpr double kVerticalPadding = 2;
    static constexpr int kFontPixelSize = 12;

    explicit AddAllButton(const ViewContext& context, QWidget* parent = nullptr);

    void setFields(const Fields& fields) { fields_ = fields; }
    const Fields& fields() const { return fields_; }

    // The desktop's own font at 12 px, medium weight.
    static QFont labelFont();
    static QSizeF fittingSize(const TextMeasurer& measurer);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool takesClick(const QPointF& point) const override;
    void clicked(const QPointF& point) override;
    void hoverChanged() override { update(); }

private:
    ViewContext context_;
    Fields fields_;
};

} // namespace brindo
