/*
 * Paints the speech bubble: a blurred drop shadow, a rounded card, a FaceView on the left and
 * wrapped text beside it. It follows the model's text and happy fields. A new text fades in while
 * the old one is kept in leaving_ until its fade-out completes. fittingSize and layout derive the
 * same rects from the constants, and paintEvent rebuilds the text origin from them. The shadow
 * image is cached until the size or pixel ratio changes.
 */
#include "app/Tour/TourBubbleView.h"

#include "app/Character/FaceView.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Tour/TourBubbleModel.h"
#include "platform/Text/TaskFont.h"
#include "platform/Text/WrappedText.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace brindo {

namespace {

// Room around the face's square for what it draws past it.
constexpr double kFaceSlack = 3;

// Blurs the alpha of a premultiplied black image in place: three box passes
// each way come close to a gaussian of the given radius.
void blurAlpha(QImage& image, int radius)
{
    if (radius <= 0 || image.isNull()) {
        return;
    }
    const int width = image.width();
    const int height = image.height();
    // One buffer long enough for a row or a column, reused by both directions.
    std::vector<int> line(std::size_t(std::max(width, height)));
    std::vector<int> out(line.size());
    auto pass = [&](int count) {
        // Running sums over the window, edges read as clear.
        const int window = 2 * radius + 1;
        int sum = 0;
        // Primes the sum with the window around index 0, indices -radius to radius.
        for (int i = -radius; i <= radius; ++i) {
            sum += (i >= 0 && i < count) ? line[std::size_t(i)] : 0;
        }
        for (int i = 0; i < count; ++i) {
            // Integer average; for radius 1 the row 0,0,255,0,0 becomes 0,85,85,85,0.
            out[std::size_t(i)] = sum / window;
            // Slides the window one step: drops the sample at i - radius, adds the one at i +
            // radius + 1.
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            sum -= leaving >= 0 ? line[std::size_t(leaving)] : 0;
            sum += entering < count ? line[std::size_t(entering)] : 0;
        }
        // Results go through `out` because writing into `line` at once would feed blurred values
        // into later sums.
        std::copy(out.begin(), out.begin() + count, line.begin());
    };
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Only alpha is read; with premultiplied black the colour channels are zero anyway, so
            // writing qRgba(0, 0, 0, a) keeps the pixels valid.
            line[std::size_t(x)] = qAlpha(row[x]);
        }
        for (int i = 0; i < 3; ++i) {
            pass(width);
        }
        for (int x = 0; x < width; ++x) {
            row[x] = qRgba(0, 0, 0, line[std::size_t(x)]);
        }
    }
    // The vertical passes read the columns of the already horizontally blurred image.
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            line[std::size_t(y)] = qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]);
        }
        for (int i = 0; i < 3; ++i) {
            pass(height);
        }
        for (int y = 0; y < height; ++y) {
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgba(0, 0, 0, line[std::size_t(y)]);
        }
    }
}

} // namespace

TourBubbleView::TourBubbleView(TourBubbleModel& model, const ViewContext& context, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , context_(context)
    , face_(new FaceView(context, this))
{
    PaletteEnvironment::setPalette(this, palette());
    // The first text starts fully opaque, with no fade.
    current_.text = model_.text.peek();
    current_.opacity = std::make_unique<Animated<double>>(1.0);
    current_.opacity->onChange = [this] { update(); };
    setAccessibleName(current_.text);
    // The model notifies only on a change, so the initial happy state is applied by hand before
    // subscribing.
    happyChanged();
    textSubscription_ = model_.text.subscribe([this] { textChanged(); });
    happySubscription_ = model_.happy.subscribe([this] { happyChanged(); });
}

TourBubbleView::~TourBubbleView() = default;

const Palette& TourBubbleView::palette()
{
    static const Palette light = Palette::tinted(0xF7F7F9, 0x1C1C1E, 0x2E7D4F);
    return light;
}

double TourBubbleView::textWidth(const QString& text, const TextMeasurer& measurer)
{
    // One point past the rounded-up measured width, capped at kMaximumTextWidth so longer lines
    // wrap.
    return std::min(std::ceil(measurer.width(text, TaskFont::font())) + 1, kMaximumTextWidth);
}

QSizeF TourBubbleView::fittingSize(const QString& text, const TextMeasurer& measurer)
{
    const double column = textWidth(text, measurer);
    const double textHeight = measurer.wrappedHeight(text, TaskFont::font(), column);
    // The taller of the face (with its inset) and the text, so a single line still leaves room for
    // the face.
    const double content = std::max(kFaceTopInset + kFaceSize, textHeight);
    return {2 * (kMargin + kHorizontalPadding) + kFaceSize + kSpacing + column,
        2 * (kMargin + kVerticalPadding) + content};
}

TourBubbleView::Layout TourBubbleView::layout(const QString& text, const TextMeasurer& measurer)
{
    const QSizeF size = fittingSize(text, measurer);
    // The card is inset by kMargin on every side; the shadow is drawn into that margin.
    const QRectF card(kMargin, kMargin, size.width() - 2 * kMargin, size.height() - 2 * kMargin);
    const QRectF face(card.left() + kHorizontalPadding, card.top() + kVerticalPadding + kFaceTopInset, kFaceSize, kFaceSize);
    // The same column as fittingSize, so the text box and the bubble's size agree.
    const double column = textWidth(text, measurer);
    const QRectF textBox(face.right() + kSpacing, card.top() + kVerticalPadding, column,
        measurer.wrappedHeight(text, TaskFont::font(), column));
    return {card, face, textBox};
}

QSize TourBubbleView::sizeHint() const
{
    const QSizeF size = fittingSize(model_.text.peek(), context_.measurer);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void TourBubbleView::textChanged()
{
    const QString text = model_.text.peek();
    // Unchanged text starts no fade.
    if (text == current_.text) {
        return;
    }
    setAccessibleName(text);
    const bool onScreen = isVisible();
    ShownText incoming{text, std::make_unique<Animated<double>>(0.0)};
    incoming.opacity->onChange = [this] { update(); };
    ShownText outgoing = std::move(current_);
    current_ = std::move(incoming);
    // Taken before the move: moving the unique_ptr keeps the object's address, so this pointer
    // identifies the entry later.
    Animated<double>* leaving = outgoing.opacity.get();
    // Several outgoing texts can overlap when lines change quickly.
    leaving_.push_back(std::move(outgoing));
    QPointer<TourBubbleView> self(this);
    // The cross-fade carries the change of line: it runs with reduced motion too.
    withAnimation(Animation::easeInOut(kTextFadeDuration).ignoringReduceMotion(),
        [&] {
            current_.opacity->set(1.0, onScreen);
            leaving->set(0.0, onScreen);
        },
        [self, leaving] {
            if (self) {
                // Removes only the entry whose fade just ended, matched by pointer; fades still
                // running stay.
                std::erase_if(self->leaving_, [leaving](const ShownText& shown) { return shown.opacity.get() == leaving; });
                self->update();
            }
        });
    update();
}

void TourBubbleView::happyChanged()
{
    // Happy shows the done face, otherwise the focused one.
    face_->setFields({model_.happy.peek() ? FaceState::done : FaceState::focused, kFaceSize, std::nullopt});
}

void TourBubbleView::placeFace()
{
    // The face's rect depends only on the constants, not on the text, so placing it on resize is
    // enough; it grows by kFaceSlack on each side.
    const QRectF face = layout(current_.text, context_.measurer).face.adjusted(-kFaceSlack, -kFaceSlack, kFaceSlack, kFaceSlack);
    face_->setGeometry(face.toAlignedRect());
}

void TourBubbleView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFace();
}

const QImage& TourBubbleView::shadow(const QSize& size, qreal devicePixelRatio)
{
    // A 200 × 80 view at ratio 2 needs a 400 × 160 image.
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    if (shadow_.size() == pixels && shadow_.devicePixelRatio() == devicePixelRatio) {
        return shadow_;
    }
    shadow_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    shadow_.fill(Qt::transparent);
    {
        QPainter painter(&shadow_);
        painter.setRenderHint(QPainter::Antialiasing);
        // The image is painted at ratio 1, so the scale maps logical points onto device pixels.
        painter.scale(devicePixelRatio, devicePixelRatio);
        // The same card as paintEvent's, moved down by kShadowOffset.
        const QRectF card = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        painter.fillPath(ContinuousShape::roundedRect(card.translated(0, kShadowOffset), kCornerRadius),
            QColor(0, 0, 0, qRound(255 * kShadowOpacity)));
    }
    // A shadow's radius is about two standard deviations; a box pass of
    // half that radius, thrice, is close to that gaussian.
    blurAlpha(shadow_, qRound(kShadowRadius / 2 * devicePixelRatio));
    // Set only after painting and blurring, so drawImage maps the image back to the view's logical
    // size.
    shadow_.setDevicePixelRatio(devicePixelRatio);
    return shadow_;
}

void TourBubbleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.drawImage(QPointF(0, 0), shadow(size(), devicePixelRatioF()));
    const QRectF card = bounds.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // The card covers the shadow except the offset and blur that spill past it.
    painter.fillPath(ContinuousShape::roundedRect(card, kCornerRadius), palette().fill);

    // The same point as layout's text box: past the padding, the face and the gap.
    const QPointF textOrigin(card.left() + kHorizontalPadding + kFaceSize + kSpacing, card.top() + kVerticalPadding);
    auto draw = [&](const ShownText& shown) {
        const double opacity = shown.opacity->presented();
        if (opacity <= 0) {
            return;
        }
        // setOpacity never receives more than 1.
        painter.setOpacity(std::min(1.0, opacity));
        painter.setPen(palette().ink);
        // Each text wraps at its own width, so an outgoing line keeps its wrapping while it fades.
        drawWrappedText(painter, shown.text, TaskFont::font(), textOrigin, textWidth(shown.text, context_.measurer));
    };
    // Outgoing texts first, so the current one is drawn on top.
    for (const ShownText& shown : leaving_) {
        draw(shown);
    }
    draw(current_);
}

} // namespace brindo
