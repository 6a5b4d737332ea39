#pragma once

#include "app/Overlay/Views/ClickableView.h"
#include "app/Overlay/Model/PanelActions.h"
#include "app/Drawing/ViewContext.h"

#include <functional>
#include <optional>

class QLineEdit;

namespace brindo {

// The row at the foot of the list for typing a new task. Idle it shows a
// plus, "add a task" and the add shortcut; a click asks for editing, and the
// row rebuilt as editing shows a focused one-line field. Return hands the
// trimmed text to `add`, after at most one warning per text: a second Return
// with the text unchanged adds it anyway, and any edit asks again. Escape
// (or Return on a blank field) leaves editing.
//
// The row never switches itself between idle and editing: it asks through
// setEditing and follows the isEditing it is rebuilt with.
class AddTaskRow : public ClickableView {
    Q_OBJECT

public:
    struct Fields {
        bool isEditing = false;
        PanelActions actions;

        // Closures cannot be compared: fields that differ only in their
        // actions are equal, and the row always keeps the latest actions.
        bool operator==(const Fields& other) const { return isEditing == other.isEditing; }
    };

    static constexpr double kSpacing = 8;
    static constexpr double kHorizontalPadding = 10;
    static constexpr double kVerticalPadding = 6;
    static constexpr double kOutlineWidth = 1;
    static constexpr double kPlusSide = 9;
    static constexpr double kPlusWeight = 1.4;

    explicit AddTaskRow(const ViewContext& context, QWidget* parent = nullptr);

    void setFields(const Fields& fields);
    const Fields& fields() const { return fields_; }

    // The add shortcut's display text, asked each time the idle row paints;
    // none when the user cleared the shortcut.
    std::function<std::optional<QString>()> addShortcutText = &defaultAddShortcutText;
    // Ctrl+T as the desktop writes it.
    static std::optional<QString> defaultAddShortcutText();
    // The display text, or "set shortcut" without one.
    static QString shortcutLabel(const std::optional<QString>& displayText);

    // As wide as offered; one line of the task font plus the paddings.
    static QSizeF fittingSize(const Fields& fields, double width, const TextMeasurer& measurer);
    // Where the idle row shows its shortcut label inside `bounds`.
    static QRectF shortcutLabelRect(const QString& label, const QRectF& bounds, const TextMeasurer& measurer);

    QString draft() const;
    // The trimmed text a warning was last raised for, while it stands.
    const std::optional<QString>& warnedText() const { return warnedText_; }
    QLineEdit* field() const { return field_; }

    // Return in the field.
    void submit();
    // Escape in the field.
    void cancel();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void clicked(const QPointF& point) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textEdited();
    void placeField();
    void styleField();
    double textLeft() const;
    QRectF shortcutRect() const;

    ViewContext context_;
    Fields fields_;
    QLineEdit* field_;
    std::optional<QString> warnedText_;
};

} // namespace brindo
