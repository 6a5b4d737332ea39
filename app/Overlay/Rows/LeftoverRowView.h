#pragma once

#include "app/Overlay/Views/ClickableView.h"
#include "app/Overlay/Model/PanelActions.h"
#include "app/Drawing/ViewContext.h"
#include "core/Model/TaskItem.h"

#include <QRectF>

namespace brindo {

// One leftover in the unfolded leftovers box: a plus that brings it into
// today, its title (wrapping as long as it needs), and, while the pointer is
// over the row, a cross that lets it go.
class LeftoverRowView : public ClickableView {
    Q_OBJECT

public:
    struct Fields {
        TaskItem task;
        PanelActions actions;

        // Closures cannot be compared: fields that differ only in their
        // actions are equal, and the row always keeps the latest actions.
        bool operator==(const Fields& other) const { return task == other.task; }
    };

    struct Layout {
        QRectF plus;
        QRectF title;
        QRectF cross;
        double height = 0;
    };

    static constexpr double kHorizontalPadding = 10;
    static constexpr double kVerticalPadding = 3;
    static constexpr double kSpacing = 8;
    static constexpr double kSymbolSide = 9;
    static constexpr double kSymbolWeight = 1.3;
    // The buttons take clicks a little beyond their symbols.
    static constexpr double kButtonSlop = 4;

    explicit LeftoverRowView(const ViewContext& context, QWidget* parent = nullptr);

    void setFields(const Fields& fields);
    const Fields& fields() const { return fields_; }

    // The buttons sit on the title's first line; the title takes the rest.
    static Layout layout(const Fields& fields, double width, const TextMeasurer& measurer);
    static QSizeF fittingSize(const Fields& fields, double width, const TextMeasurer& measurer);
    static QString accessibilityLabel(const TaskItem& task);

    // The buttons' click areas, in the row's coordinates.
    QRectF plusButtonRect() const;
    QRectF crossButtonRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void clicked(const QPointF& point) override;
    void hoverChanged() override { update(); }
    bool event(QEvent* event) override;

private:
    ViewContext context_;
    Fields fields_;
};

} // namespace brindo
