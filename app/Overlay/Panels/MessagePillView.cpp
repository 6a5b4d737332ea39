/*
 * Draws the pill's content and types its text out. The static functions (buttonSize,
 * fittingHeight, idealWidth, layout, outline) compute every size and position from a TextMeasurer
 * alone, so the panel can size its window before any view exists, and painting and button
 * placement reuse the same layout(). The constructor splits the text into graphemes and records
 * their UTF-16 end offsets, so the reveal counts whole characters and never cuts one in half.
 * showEvent starts the reveal as a chain of queued steps, one character each; hideEvent and the
 * destructor cancel it. Buttons are PillButton children, placed again on every resize, and their
 * clicks reach fields_.onButton through a QPointer.
 */
#include "app/Overlay/Panels/MessagePillView.h"

#include "app/Overlay/Views/ArrowPointer.h"
#include "app/Overlay/Views/ClickableView.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Overlay/Views/TextLine.h"
#include "platform/Motion/ReduceMotion.h"
#include "platform/Text/Graphemes.h"
#include "platform/Text/TaskFont.h"
#include "platform/Text/WrappedText.h"

#include <QPainter>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace brindo {

namespace {

// One of the pill's buttons: an outlined capsule with its label; "dismiss"
// is a quiet label that takes the outline only under the pointer.
class PillButton final : public ClickableView {
public:
    PillButton(PillMessage::Button button, std::function<void()> action, QWidget* parent)
        : ClickableView(parent)
        , button_(button)
        , action_(std::move(action))
    {
        ArrowPointer::apply(*this);
        setAccessibleName(toString(button));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Palette palette = PaletteEnvironment::palette(this);
        // Only an un-hovered dismiss is quiet: it has no fill, no outline and a muted label; any
        // hovered button gets the row fill.
        const bool quiet = button_ == PillMessage::Button::dismiss && !isHovered();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        if (isHovered()) {
            painter.fillPath(ContinuousShape::capsule(bounds), palette.row);
        }
        if (!quiet) {
            // The stroke lies inside the capsule.
            painter.strokePath(ContinuousShape::capsule(bounds.adjusted(0.5, 0.5, -0.5, -0.5)), QPen(palette.raised, 1));
        }
        const QFont& font = MessagePillView::messageFont();
        const QString label = toString(button_);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(quiet ? palette.muted : palette.ink);
        // Centred by advance: in a 60-pt-wide button, a 40-pt label starts 10 pt from the left.
        painter.drawText(QPointF(bounds.center().x() - metrics.horizontalAdvance(label) / 2,
                             TextLine::centredBaseline(font, bounds)),
            label);
    }

    // Presses in the widget's corners outside the capsule are not clicks.
    bool takesClick(const QPointF& point) const override { return ContinuousShape::capsule(QRectF(rect())).contains(point); }
    void clicked(const QPointF&) override
    {
        // Last: the action may close the pill and replace this view.
        const auto action = action_;
        action();
    }
    void hoverChanged() override { update(); }

private:
    PillMessage::Button button_;
    std::function<void()> action_;
};

double textWidth(double width)
{
    // The wrapping width is the width minus both 10-pt side insets, floored at 0: 200 gives 180,
    // and 15 gives 0.
    return std::max(0.0, width - 2 * MessagePillView::kSideInset);
}

} // namespace

MessagePillView::MessagePillView(const ViewContext& context, Fields fields, QWidget* parent)
    : QWidget(parent)
    , context_(context)
    , fields_(std::move(fields))
{
    setAccessibleName(fields_.message.text);
    PaletteEnvironment::setPalette(this, fields_.palette);
    // characterEnds_[n] is the UTF-16 end of the first n characters. Example: "ab" followed by a
    // character of two UTF-16 units gives {0, 1, 2, 4}.
    qsizetype end = 0;
    characterEnds_.push_back(0);
    for (const QString& character : Graphemes::split(fields_.message.text)) {
        end += character.size();
        characterEnds_.push_back(end);
    }
    for (const PillMessage::Button button : fields_.message.buttons) {
        QPointer<MessagePillView> self(this);
        // The guard skips the click once this view is gone; onButton is read at click time and
        // copied before the call.
        buttons_.push_back(new PillButton(button, [self, button] {
            if (self) {
                const auto onButton = self->fields_.onButton;
                onButton(button);
            }
        }, this));
    }
    // Button positions depend on the view's size, so resizeEvent repeats this.
    layoutButtons();
}

MessagePillView::~MessagePillView()
{
    stopReveal();
}

const QFont& MessagePillView::messageFont()
{
    return TaskFont::font();
}

QSizeF MessagePillView::buttonSize(PillMessage::Button button, const TextMeasurer& measurer)
{
    // Label width plus 10 pt on each side and line height plus 3 pt on each side: a 50-pt label
    // with a 16-pt line gives 70 by 22.
    return {measurer.width(toString(button), messageFont()) + 2 * kButtonHorizontalPadding,
        TextLine::height(measurer, messageFont()) + 2 * kButtonVerticalPadding};
}

double MessagePillView::fittingHeight(const PillMessage& message, double width, const TextMeasurer& measurer)
{
    // The fixed part is 1 + 9 + 12 = 22 pt. Example: 32 pt of wrapped text and a 22-pt button row
    // give 22 + 32 + 8 + 22 = 84.
    double height = kDividerHeight + kEdgeInset + kFarInset
        + measurer.wrappedHeight(message.text, messageFont(), textWidth(width));
    if (!message.buttons.empty()) {
        // Only the first button is measured, since a button's height does not depend on its label.
        height += kRowSpacing + buttonSize(message.buttons.front(), measurer).height();
    }
    return height;
}

double MessagePillView::idealWidth(const PillMessage& message, const TextMeasurer& measurer)
{
    double buttons = 0;
    for (std::size_t i = 0; i < message.buttons.size(); ++i) {
        // The button row has 6-pt gaps: buttons 70 and 50 wide make 126.
        buttons += (i > 0 ? kButtonSpacing : 0) + buttonSize(message.buttons[i], measurer).width();
    }
    const double text = measurer.width(message.text, messageFont());
    // Example: a 150.4-pt text beside a 126-pt row gives ceil(150.4 + 20) = 171.
    return std::ceil(std::max(text, buttons) + 2 * kSideInset);
}

MessagePillView::Layout MessagePillView::layout(
    const PillMessage& message, bool opensUp, const QSizeF& size, const TextMeasurer& measurer)
{
    Layout result;
    const double wrap = textWidth(size.width());
    const double textHeight = measurer.wrappedHeight(message.text, messageFont(), wrap);
    // Against the far edge: the top when opening up, the bottom otherwise.
    const double natural = fittingHeight(message, size.width(), measurer);
    // Opening down, the content is pushed against the bottom; a view shorter than the content
    // makes the shift negative. Example: natural 84 in a 40-pt view gives shift -44, and the text
    // top comes out at -44 + 10 = -34, above the view.
    const double shift = opensUp ? 0 : size.height() - natural;
    const double top = shift + (opensUp ? kFarInset : kDividerHeight + kEdgeInset);
    // The line runs along the character's side: the bottom when opening up, the top otherwise.
    result.divider = QRectF(0, opensUp ? size.height() - kDividerHeight : 0, size.width(), kDividerHeight);
    result.text = QRectF(kSideInset, top, wrap, textHeight);
    double x = kSideInset;
    const double buttonsTop = top + textHeight + kRowSpacing;
    for (const PillMessage::Button button : message.buttons) {
        const QSizeF box = buttonSize(button, measurer);
        // One row, left to right in the message's order, starting at the side inset.
        result.buttons.emplace_back(x, buttonsTop, box.width(), box.height());
        x += box.width() + kButtonSpacing;
    }
    return result;
}

QPainterPath MessagePillView::outline(const QSizeF& size, bool opensUp)
{
    const QRectF bounds(QPointF(0, 0), size);
    // Opening up rounds the top corners by 14 and squares the bottom ones; otherwise the reverse.
    return opensUp ? ContinuousShape::roundedRect(bounds, kFarCornerRadius, 0)
                   : ContinuousShape::roundedRect(bounds, 0, kFarCornerRadius);
}

int MessagePillView::visibleCount() const
{
    // characterEnds_ holds one more entry than there are characters, so this is the character
    // count.
    const int total = static_cast<int>(characterEnds_.size()) - 1;
    if (!fields_.typesOut || ReduceMotion::isOn()) {
        return total;
    }
    // The clamp matters for an empty text: its single reveal step takes shownCount_ to 1 while
    // total is 0.
    return std::min(shownCount_, total);
}

QString MessagePillView::visibleText() const
{
    // The cut always falls on a character boundary taken from characterEnds_.
    return fields_.message.text.left(characterEnds_[std::size_t(visibleCount())]);
}

bool MessagePillView::isRevealing() const
{
    return revealStep_ && !revealStep_->isCancelled() && !revealStep_->hasRun();
}

QWidget* MessagePillView::buttonView(PillMessage::Button button) const
{
    const auto& buttons = fields_.message.buttons;
    const auto it = std::find(buttons.begin(), buttons.end(), button);
    // buttons_ was built in the message's order, so the same index finds the view; with
    // duplicates, the first one wins.
    return it == buttons.end() ? nullptr : buttons_[std::size_t(it - buttons.begin())];
}

QSize MessagePillView::sizeHint() const
{
    const double width = idealWidth(fields_.message, context_.measurer);
    // idealWidth is already whole; only the height needs rounding up.
    return {int(width), int(std::ceil(fittingHeight(fields_.message, width, context_.measurer)))};
}

void MessagePillView::paintEvent(QPaintEvent*)
{
    const Palette& palette = fields_.palette;
    const QSizeF size(this->size());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath background = outline(size, fields_.opensUp);
    painter.fillPath(background, palette.fill);
    // Clipping keeps the text and the line inside the rounded corners while the content slides.
    painter.setClipPath(background);
    const Layout parts = layout(fields_.message, fields_.opensUp, size, context_.measurer);

    // The whole text is laid out and only its tail is transparent, so the
    // lines break where they will when it is all there.
    QTextLayout text(QString(), messageFont());
    // Wrapped at the same width layout() measured with, so the drawn lines match the measured
    // height.
    layOutWrappedText(text, fields_.message.text, parts.text.width());
    QList<QTextLayout::FormatRange> hidden;
    const qsizetype shown = characterEnds_[std::size_t(visibleCount())];
    if (shown < fields_.message.text.size()) {
        QTextLayout::FormatRange tail;
        // Offsets are UTF-16 units, and shown is always a character boundary.
        tail.start = int(shown);
        tail.length = int(fields_.message.text.size() - shown);
        tail.format.setForeground(Qt::transparent);
        hidden.append(tail);
    }
    painter.setPen(palette.ink);
    text.draw(&painter, parts.text.topLeft(), hidden);
    // Last: while the pill slides, the text passes under the line.
    painter.fillRect(parts.divider, palette.line);
}

void MessagePillView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // While the panel slides, the size changes on every frame, and the buttons move with the text.
    layoutButtons();
}

void MessagePillView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every show starts typing from the first character.
    startReveal();
}

void MessagePillView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The count stays where it stopped; the next show resets it to 0.
    stopReveal();
}

void MessagePillView::startReveal()
{
    stopReveal();
    // Without typing no step is queued, and visibleCount() already reports every character.
    if (!fields_.typesOut || ReduceMotion::isOn()) {
        return;
    }
    shownCount_ = 0;
    // Repaints at once, so a view shown again starts blank instead of with its old text.
    update();
    revealNext();
}

void MessagePillView::stopReveal()
{
    if (revealStep_) {
        revealStep_->cancel();
        // Reset as well as cancelled, so isRevealing() turns false at once.
        revealStep_.reset();
    }
}

void MessagePillView::revealNext()
{
    // An empty text still takes one step.
    const int total = std::max(1, static_cast<int>(characterEnds_.size()) - 1);
    if (shownCount_ >= total) {
        // The chain ends here; clearing the handle makes isRevealing() false.
        revealStep_.reset();
        return;
    }
    QPointer<MessagePillView> self(this);
    // Each step queues the next only when it runs, so steps never overlap, and cancelling the one
    // waiting ends the chain.
    revealStep_ = context_.queue.after(kRevealInterval, [self] {
        if (!self) {
            return;
        }
        ++self->shownCount_;
        self->update();
        self->revealNext();
    });
}

void MessagePillView::layoutButtons()
{
    const Layout parts = layout(fields_.message, fields_.opensUp, QSizeF(size()), context_.measurer);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // layout() returns one box per message button, the same count and order as buttons_.
        const QRectF& box = parts.buttons[i];
        // The position is rounded and the size rounded up, so a fractional box is never cut: a
        // 70.4 by 21.6 box at (10, 39.5) becomes QRect(10, 40, 71, 22).
        buttons_[i]->setGeometry(QRect(qRound(box.x()), qRound(box.y()), int(std::ceil(box.width())), int(std::ceil(box.height()))));
    }
}

} // namespace brindo
