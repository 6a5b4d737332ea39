#pragma once

#include "app/Overlay/Views/ClickableView.h"
#include "app/Overlay/Views/KeyedRows.h"
#include "app/Overlay/Model/PanelActions.h"
#include "app/Drawing/ViewContext.h"
#include "core/Model/DayState.h"

#include <QRectF>

#include <optional>
#include <vector>

namespace brindo {

class AddAllButton;
class LeftoverRowView;

// The dashed box at the end of the list that holds the day's leftovers.
// Folded it is one header line ("↩ 2 from yesterday" and a chevron); unfolded
// it adds an "add all" pill and one row per leftover. A click on the header
// line or the chevron asks to fold or unfold; folding an open box puts the
// leftovers away for the rest of the day (the controller's doing).
class LeftoverSection : public ClickableView {
    Q_OBJECT

public:
    struct Fields {
        DayState state;
        bool leftoversOpen = false;
        PanelActions actions;

        // Closures cannot be compared: fields that differ only in their
        // actions are equal, and the section always keeps the latest actions.
        bool operator==(const Fields& other) const
        {
            return state == other.state && leftoversOpen == other.leftoversOpen;
        }
    };

    // Where everything goes, in the section's coordinates.
    struct Layout {
        QRectF box;
        QRectF header;
        QRectF arrow;
        QRectF count;
        std::optional<QRectF> addAll;
        QRectF chevron;
        std::optional<QRectF> separator;
        std::vector<QRectF> rows;
        double height = 0;
    };

    static constexpr double kBoxInset = 10;
    static constexpr double kTopGap = 8;
    static constexpr double kCornerRadius = 14;
    static constexpr double kDashLength = 3;
    static constexpr double kHeaderHorizontalPadding = 10;
    static constexpr double kHeaderVerticalPadding = 6;
    static constexpr double kHeaderSpacing = 6;
    static constexpr double kChevronSide = 9;
    static constexpr double kChevronWeight = 1.4;
    static constexpr double kSeparatorInset = 10;
    static constexpr double kSeparatorGap = 4;
    static constexpr double kRowsInset = 4;

    explicit LeftoverSection(const ViewContext& context, QWidget* parent = nullptr);

    void setFields(const Fields& fields);
    const Fields& fields() const { return fields_; }

    // "↩"
    static QString arrowText();
    // "2 from yesterday"
    static QString headerText(qint64 count, const QString& dayName);
    // The day the latest leftovers came from, named from the day's own key:
    // "yesterday", a weekday or "earlier"; "yesterday" when none is known.
    static QString dayName(const DayState& state);
    static QString accessibilityLabel(qint64 count, const QString& dayName, bool open);
    // The header's font: the task font, semibold.
    static QFont headerFont();

    static Layout layout(const Fields& fields, double width, const TextMeasurer& measurer);
    static QSizeF fittingSize(const Fields& fields, double width, const TextMeasurer& measurer);

    // The rows shown, in order, and the pill while open.
    std::vector<LeftoverRowView*> rowViews() const;
    AddAllButton* addAllButton() const { return addAll_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Only the header line takes clicks; the box lets the rest through.
    bool takesClick(const QPointF& point) const override;
    void clicked(const QPointF& point) override;

private:
    void rebuildRows();
    void place();

    ViewContext context_;
    Fields fields_;
    AddAllButton* addAll_;
    KeyedRows<LeftoverRowView> rows_;
};

} // namespace brindo
