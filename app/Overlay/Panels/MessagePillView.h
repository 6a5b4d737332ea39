#pragma once

#include "app/Drawing/Palette.h"
#include "app/Overlay/Panels/PillMessage.h"
#include "app/Drawing/ViewContext.h"

#include <QFont>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <vector>

namespace brindo {

// The message pill's content: a 1-pt line along the character's edge, the
// message typed out one character at a time, and its buttons under it, on a
// background whose corners on the character's side are square, so the pill
// meets the character's flattened edge.
//
// The text is laid out whole from the start and only its first characters
// are drawn, so nothing moves or wraps differently while it types out. While
// the view is shorter than its content (the panel sliding open or shut), the
// content stays against the far edge and slides out from under the line.
class MessagePillView : public QWidget {
    Q_OBJECT

public:
    struct Fields {
        PillMessage message;
        // The pill stands above the character: the line runs along the bottom.
        bool opensUp = false;
        Palette palette = Palette::black();
        std::function<void(PillMessage::Button)> onButton = [](PillMessage::Button) {};
        // False shows the whole text at once (the measuring copies).
        bool typesOut = true;
    };

    // Where each part goes in a view of a given size.
    struct Layout {
        QRectF divider;
        // The text block's box: its width is the wrapping width.
        QRectF text;
        // One per button, in the message's order.
        std::vector<QRectF> buttons;
    };

    static constexpr double kRevealInterval = 0.028;
    static constexpr double kDividerHeight = 1;
    static constexpr double kSideInset = 10;
    // Insets above and below the content: the character's side, the far side.
    static constexpr double kEdgeInset = 9;
    static constexpr double kFarInset = 12;
    static constexpr double kRowSpacing = 8;
    static constexpr double kButtonSpacing = 6;
    static constexpr double kButtonHorizontalPadding = 10;
    static constexpr double kButtonVerticalPadding = 3;
    static constexpr double kFarCornerRadius = 14;

    MessagePillView(const ViewContext& context, Fields fields, QWidget* parent = nullptr);
    ~MessagePillView() override;

    const Fields& fields() const { return fields_; }

    // The text and the buttons' labels are set in the task font.
    static const QFont& messageFont();
    // The height the pill needs at `width`, the text wrapped to fit.
    static double fittingHeight(const PillMessage& message, double width, const TextMeasurer& measurer);
    // The width at which the message fits on one line (a whole point): the
    // longer of the text and the row of buttons, plus the side insets.
    static double idealWidth(const PillMessage& message, const TextMeasurer& measurer);
    static QSizeF buttonSize(PillMessage::Button button, const TextMeasurer& measurer);
    static Layout layout(const PillMessage& message, bool opensUp, const QSizeF& size, const TextMeasurer& measurer);
    // The background: square on the character's side, rounded on the far side.
    static QPainterPath outline(const QSizeF& size, bool opensUp);

    // How many characters of the text the reveal has shown.
    int shownCount() const { return shownCount_; }
    // How many characters are drawn: all of them unless the text types out.
    int visibleCount() const;
    // The characters drawn now.
    QString visibleText() const;
    // Whether the reveal waits for its next character.
    bool isRevealing() const;
    // The button's view, for a click.
    QWidget* buttonView(PillMessage::Button button) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startReveal();
    void stopReveal();
    void revealNext();
    void layoutButtons();

    ViewContext context_;
    Fields fields_;
    // The end of each character of the text (UTF-16 offsets), the first at 0.
    std::vector<qsizetype> characterEnds_;
    int shownCount_ = 0;
    WorkItemHandle revealStep_;
    std::vector<QWidget*> buttons_;
};

} // namespace brindo
