#pragma once

#include "app/Drawing/Palette.h"
#include "app/Overlay/Views/ClickableView.h"
#include "app/Drawing/ViewContext.h"

#include <QRectF>

#include <functional>
#include <optional>

namespace brindo {

// The undo toast's capsule: a backward arrow and "undo", or, once used, a
// tick and "undone". Under the pointer the "undo" capsule lightens a little.
// In place of the button it may say why a change could not be saved: an
// exclamation mark and the words, with nothing to click.
class UndoToastView : public ClickableView {
    Q_OBJECT

public:
    struct Fields {
        // Shows the "undone" confirmation instead of the button.
        bool isConfirming = false;
        Palette palette = Palette::black();
        std::function<void()> onUndo = [] {};
        // Shown instead of the button: why the last change was not saved.
        std::optional<QString> failure;
    };

    // The symbol and the text of the row, for a view of a given size.
    struct Layout {
        QRectF symbol;
        QRectF label;
    };

    static constexpr double kHorizontalPadding = 14;
    static constexpr double kVerticalPadding = 8;
    static constexpr double kSpacing = 6;
    static constexpr double kSymbolSide = 11;
    static constexpr double kSymbolWeight = 1.5;

    explicit UndoToastView(const ViewContext& context, QWidget* parent = nullptr);

    void setFields(Fields fields);
    const Fields& fields() const { return fields_; }

    // "undo", or "undone" while confirming.
    static QString labelText(bool isConfirming);
    // What the row says: the failure when there is one, else as above.
    static QString labelText(bool isConfirming, const std::optional<QString>& failure);
    static QSizeF fittingSize(bool isConfirming, const TextMeasurer& measurer);
    static QSizeF fittingSize(const QString& label, const TextMeasurer& measurer);
    static Layout layout(const QString& label, const QSizeF& size, const TextMeasurer& measurer);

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
