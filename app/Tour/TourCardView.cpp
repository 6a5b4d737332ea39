/*
 * Lays out, draws and animates the tour card and keeps it in step with its model. followModel
 * reads every model field under observation tracking, re-arming itself on each change, and hands
 * the snapshot to apply, which cross-fades step changes with a screenshot overlay, fades footer
 * statuses within a step, replaces or updates the step picture and places the child controls.
 * layout is a static function of the fields and a text measurer, so the panel can size the window
 * before any view exists, and paintEvent recomputes the same rectangles. The shadow is a blurred
 * image cached per card size and pixel ratio.
 */
#include "app/Tour/TourCardView.h"

#include "app/Drawing/Palette.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Overlay/Views/TextLine.h"
#include "app/Tour/CardControl.h"
#include "app/Tour/CardStyle.h"
#include "app/Tour/Chip.h"
#include "app/Tour/ProgressFaces.h"
#include "platform/Animation/Transaction.h"
#include "platform/Text/TextMeasurer.h"
#include "platform/Text/WrappedText.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace brindo {

namespace {

const QString kBack = QStringLiteral("\u2039 back");
const QString kForward = QStringLiteral("\u203A");
const QString kForwardHelp = QStringLiteral("back to where you were");
const QString kSkip = QStringLiteral("skip this step \u203A");
const QString kWaiting = QStringLiteral("waiting for you\u2026");
const QString kEndTour = QStringLiteral("end tour");
const QString kTryReminder = QStringLiteral("try a reminder now:");

// Blurs an all-black image's alpha in place: three box passes each way come
// close to a gaussian of about `radius` pixels.
void blurAlpha(QImage& image, int radius)
{
    // A zero or negative radius leaves the image as it is.
    if (radius <= 0) {
        return;
    }
    const int w = image.width();
    const int h = image.height();
    // Alpha is copied out to ints so the passes can sum without clamping; colour is dropped, which
    // suits an all-black source.
    std::vector<int> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            alpha[size_t(y) * size_t(w) + size_t(x)] = qAlpha(line[x]);
        }
    }
    std::vector<int> scratch(alpha.size());
    // One box pass along every row (horizontal) or every column, writing into scratch and then
    // swapping so the next pass reads this pass's result.
    const auto pass = [&](bool horizontal) {
        const int lines = horizontal ? h : w;
        const int length = horizontal ? w : h;
        for (int l = 0; l < lines; ++l) {
            const auto at = [&](int i) -> int& {
                return horizontal ? alpha[size_t(l) * size_t(w) + size_t(i)] : alpha[size_t(i) * size_t(w) + size_t(l)];
            };
            const auto out = [&](int i) -> int& {
                return horizontal ? scratch[size_t(l) * size_t(w) + size_t(i)] : scratch[size_t(i) * size_t(w) + size_t(l)];
            };
            // Primes the running sum with the window centred on index 0; samples outside the line
            // count as zero, so edges fade toward transparent.
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) {
                sum += (i >= 0 && i < length) ? at(i) : 0;
            }
            // Sliding window: each output is the mean of 2·radius+1 samples, then the oldest
            // sample leaves and the next enters. Example: radius 1 over 0 9 0 gives 3 3 3.
            for (int i = 0; i < length; ++i) {
                // Integer division truncates, so each pass can only keep or lower the total alpha.
                out(i) = sum / (2 * radius + 1);
                const int leaving = i - radius;
                const int entering = i + radius + 1;
                sum -= leaving >= 0 ? at(leaving) : 0;
                sum += entering < length ? at(entering) : 0;
            }
        }
        alpha.swap(scratch);
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    // Writes back black with the blurred alpha; the premultiplied format needs colour at most
    // alpha, which black always meets.
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            line[x] = qRgba(0, 0, 0, alpha[size_t(y) * size_t(w) + size_t(x)]);
        }
    }
}

// Rounds left, top, width and height separately to whole pixels for widget geometry: (10.4, 5.6,
// 20.5, 3.2) becomes (10, 6, 21, 3).
QRect whole(const QRectF& r)
{
    return QRect(int(std::lround(r.left())), int(std::lround(r.top())), int(std::lround(r.width())),
        int(std::lround(r.height())));
}

double lineHeight(const QFont& font, const TextMeasurer& measurer)
{
    // Rounded up so each stacked row takes a whole number of points.
    return std::ceil(TextLine::height(measurer, font));
}

// The body's lines stand a little apart: the measured wrapped height plus
// the extra spacing between each pair of lines.
double bodyHeight(const QString& text, const TextMeasurer& measurer)
{
    const double wrapped = measurer.wrappedHeight(text, TourCardView::bodyFont(), TourCardView::kContentWidth);
    const double line = TextLine::height(measurer, TourCardView::bodyFont());
    const double lines = line > 0 ? std::max(1.0, std::round(wrapped / line)) : 1;
    return std::ceil(wrapped + TourCardView::kBodyLineSpacing * (lines - 1));
}

void drawBody(QPainter& painter, const QString& text, const QPointF& topLeft)
{
    QTextLayout layout(QString(), TourCardView::bodyFont());
    layOutWrappedText(layout, text, TourCardView::kContentWidth);
    for (int i = 1; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        line.setPosition(line.position() + QPointF(0, TourCardView::kBodyLineSpacing * i));
    }
    layout.draw(&painter, topLeft);
}

QFont forwardFont()
{
    return CardStyle::font(TourCardView::kForwardSize, QFont::Medium);
}

// The example chips of the time step, in their two rows.
struct ExampleChip {
    QString task;
    QString tag;
};

// A function, so the layout's measurement and the chips the constructor creates use the same two
// examples.
std::vector<ExampleChip> firstRow()
{
    return {{QStringLiteral("stretch"), QStringLiteral("30m")}, {QStringLiteral("call mom"), QStringLiteral("@3pm")}};
}

} // namespace

// The card as it was before a step change, fading out on top of the new one.
class TourCardView::Leaving : public QWidget {
public:
    explicit Leaving(QWidget* parent) : QWidget(parent)
    {
        // Clicks pass through to the new card beneath the fading picture.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        // When the fade reaches zero the screenshot is released and the overlay hides; every other
        // frame just repaints.
        opacity.onChange = [this] {
            if (opacity.presented() <= 0) {
                picture = QPixmap();
                hide();
            }
            update();
        };
        // Hidden until a step change starts it.
        hide();
    }

    void start(const QPixmap& shot)
    {
        picture = shot;
        // Sized in device-independent units so a high-DPI grab covers the card exactly.
        resize(shot.deviceIndependentSize().toSize());
        raise();
        show();
        // Jumps to fully visible first, so the fade starts from the old card even if an earlier
        // fade was still running.
        opacity.jump(1.0);
        opacity.animate(0.0, Animation::easeInOut(TourCardView::kStepFade).ignoringReduceMotion());
    }

    QPixmap picture;
    Animated<double> opacity{0.0};

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (picture.isNull()) {
            return;
        }
        QPainter painter(this);
        painter.setOpacity(opacity.presented());
        painter.drawPixmap(QPointF(), picture);
    }
};

TourCardView::TourCardView(TourCardModel& model, ViewContext context, const Screens* screens, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , context_(context)
    , screens_(screens)
    , faces_(new ProgressFaces(context, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const TextMeasurer& measurer = context.measurer;
    // The close control has no text; its tooltip and accessible name carry its meaning.
    close_ = new CardControl(CardControl::Kind::close, QString(), QFont(), CardStyle::quiet(), measurer, this);
    close_->setToolTip(kEndTour);
    close_->setAccessibleName(kEndTour);
    back_ = new CardControl(CardControl::Kind::link, kBack, footerFont(TourStep::add), CardStyle::quiet(), measurer, this);
    forward_ = new CardControl(CardControl::Kind::link, kForward, forwardFont(), CardStyle::ink(), measurer, this);
    forward_->setToolTip(kForwardHelp);
    forward_->setAccessibleName(kForwardHelp);
    button_ = new CardControl(CardControl::Kind::capsule, QString(), footerFont(TourStep::welcome), Qt::white, measurer, this);
    skip_ = new CardControl(CardControl::Kind::link, kSkip, footerFont(TourStep::add), CardStyle::quiet(), measurer, this);
    // Each control calls its callback as it is when clicked.
    close_->onClick = [this] { model_.onSkipTour(); };
    back_->onClick = [this] { model_.onBack(); };
    forward_->onClick = [this] { model_.onForward(); };
    button_->onClick = [this] { model_.onButton(); };
    skip_->onClick = [this] { model_.onSkipStep(); };
    // Two fixed example chips, then a third whose tag is the model's soon reminder; apply,
    // placeChildren and paintEvent rely on that third chip being last, at index 2.
    for (const ExampleChip& example : firstRow()) {
        chips_.push_back(new Chip(example.task, example.tag, measurer, this));
    }
    chips_.push_back(new Chip(QStringLiteral("anything"), model.soonReminder.peek(), measurer, this));
    // Created after the other children so it starts above them.
    leaving_ = new Leaving(this);
    // The animated footer opacities repaint the card on every frame.
    doneOpacity_.onChange = [this] { update(); };
    waitingOpacity_.onChange = [this] { update(); };
    // Reads the model and lays out once now; later changes arrive through observation tracking.
    followModel();
}

TourCardView::~TourCardView()
{
    *alive_ = false;
}

// A snapshot of the model's current values; the panel uses it to size the window before the view
// exists.
TourCardView::Fields TourCardView::fields(const TourCardModel& model)
{
    return {model.step.peek(), model.body.peek(), model.addKey.peek(), model.doneKey.peek(), model.colorway.peek(),
        model.placement.peek(), model.soonReminder.peek(), model.isDone.peek(), model.canSkipStep.peek(),
        model.isRevisiting.peek()};
}

StepPicture TourCardView::picture(const Fields& fields)
{
    return {fields.step, fields.addKey, fields.doneKey, fields.colorway, fields.placement};
}

bool TourCardView::hasButtonFooter(TourStep step)
{
    return button(step).has_value();
}

// Chooses what the footer's trailing slot shows. Button steps show only the forward arrow when
// revisiting; other steps prefer forward when revisiting, then the done label, then the skip link
// or waiting. Example: a non-button step, not revisiting, not done and not skippable gives
// waiting.
TourCardView::Status TourCardView::status(const Fields& fields)
{
    if (hasButtonFooter(fields.step)) {
        return fields.isRevisiting ? Status::forward : Status::none;
    }
    if (fields.isRevisiting) {
        return Status::forward;
    }
    if (fields.isDone) {
        return Status::doneLabel;
    }
    return fields.canSkipStep ? Status::skipLink : Status::waiting;
}

QFont TourCardView::headerFont()
{
    return CardStyle::font(kHeaderSize, QFont::Bold);
}

QFont TourCardView::bodyFont()
{
    return CardStyle::font(kBodySize);
}

QFont TourCardView::footerFont(TourStep step)
{
    return CardStyle::font(hasButtonFooter(step) ? kButtonFooterSize : kStatusFooterSize);
}

// Two rows: the first two chips side by side, then the invitation text followed by the reminder
// chip. Width is the wider row; height is both rows plus their spacing, the second at least one
// body line tall.
QSizeF TourCardView::timeExamplesSize(const QString& soonReminder, const TextMeasurer& measurer)
{
    double first = 0;
    double height = 0;
    for (const ExampleChip& example : firstRow()) {
        const QSizeF chip = Chip::fittingSize(example.task, example.tag, measurer);
        // Spacing goes only between chips, not before the first.
        first += chip.width() + (first > 0 ? kExampleSpacing : 0);
        height = std::max(height, chip.height());
    }
    const QSizeF last = Chip::fittingSize(QStringLiteral("anything"), soonReminder, measurer);
    const double second = std::ceil(measurer.width(kTryReminder, bodyFont())) + kExampleSpacing + last.width();
    const double secondHeight = std::max(last.height(), lineHeight(bodyFont(), measurer));
    return {std::max(first, second), height + kExampleRowSpacing + secondHeight};
}

// Stacks from the card's top padding: the row of faces and close, header, body, the time step's
// examples, an optional picture, then the footer. Every part shares the left edge inside the
// margin and side padding, and y accumulates as each part is placed.
TourCardView::Layout TourCardView::layout(const Fields& fields, const TextMeasurer& measurer)
{
    Layout parts;
    const double left = kMargin + kSidePadding;
    double y = kMargin + kTopPadding;
    const QSizeF faces = ProgressFaces::fittingSize();
    // The top row is as tall as the taller of the faces and the close control, and each is centred
    // vertically in it.
    const double topRow = std::max(faces.height(), CardControl::kCloseSide);
    parts.faces = QRectF(left, y + (topRow - faces.height()) / 2, faces.width(), faces.height());
    parts.close = QRectF(left + kContentWidth - CardControl::kCloseSide, y + (topRow - CardControl::kCloseSide) / 2,
        CardControl::kCloseSide, CardControl::kCloseSide);
    y += topRow + kHeaderGap;

    const double header = lineHeight(headerFont(), measurer);
    parts.header = QRectF(left, y, kContentWidth, header);
    y += header + kBodyGap;

    const double body = bodyHeight(fields.body, measurer);
    parts.body = QRectF(left, y, kContentWidth, body);
    y += body;

    // Only the time step has examples; on other steps parts.examples keeps its default rectangle.
    if (fields.step == TourStep::time) {
        y += kExamplesGap;
        const QSizeF examples = timeExamplesSize(fields.soonReminder, measurer);
        parts.examples = QRectF(left, y, examples.width(), examples.height());
        y += examples.height();
    }

    const StepPicture shown = picture(fields);
    if (shown.hasPicture()) {
        y += kPictureGap;
        const QSizeF size = shown.fittingSize(measurer);
        parts.picture = QRectF(left, y, size.width(), size.height());
        y += size.height();
    }

    y += kFooterGap;
    const QFont footer = footerFont(fields.step);
    double footerHeight = lineHeight(footer, measurer);
    // The footer row grows to fit the capsule button on button steps and the forward arrow when
    // revisiting.
    if (hasButtonFooter(fields.step)) {
        footerHeight = std::max(footerHeight,
            CardControl::fittingSize(CardControl::Kind::capsule, button(fields.step).value_or(QString()), footer, measurer).height());
    }
    if (fields.isRevisiting) {
        footerHeight = std::max(footerHeight, lineHeight(forwardFont(), measurer));
    }
    parts.footer = QRectF(left, y, kContentWidth, footerHeight);
    y += footerHeight + kBottomPadding;

    // The card runs from the margin down to the bottom padding, and the view adds the clear margin
    // all round. Example: y ending at 300 with a margin of 30 gives a card 270 tall and a view 330
    // tall.
    parts.card = QRectF(kMargin, kMargin, kCardWidth, y - kMargin);
    parts.size = QSizeF(kCardWidth + 2 * kMargin, y + kMargin);
    return parts;
}

QSizeF TourCardView::fittingSize(const Fields& fields, const TextMeasurer& measurer)
{
    return layout(fields, measurer).size;
}

QSize TourCardView::sizeHint() const
{
    const QSizeF size = fittingSize(shown_, context_.measurer);
    // Rounded up so the whole fractional layout fits in the widget.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

// Reads every field inside the tracking block so a change to any of them calls back; the callback
// runs followModel again, reading afresh and tracking anew, and the alive flag stops this after
// the view is destroyed.
void TourCardView::followModel()
{
    Fields now;
    withObservationTracking(
        [&] {
            now = {model_.step.get(), model_.body.get(), model_.addKey.get(), model_.doneKey.get(), model_.colorway.get(),
                model_.placement.get(), model_.soonReminder.get(), model_.isDone.get(), model_.canSkipStep.get(),
                model_.isRevisiting.get()};
        },
        [alive = std::weak_ptr<bool>(alive_), this] {
            if (const auto live = alive.lock(); live && *live) {
                followModel();
            }
        });
    apply(now);
}

void TourCardView::apply(const Fields& fields)
{
    const Fields before = shown_;
    // On the first apply nothing animates: no step fade, and the opacities jump.
    const bool first = !hasShown_;
    // The screenshot is taken before shown_ changes, so it still shows the old step.
    if (!first && before.step != fields.step) {
        startStepFade();
    }
    shown_ = fields;
    hasShown_ = true;

    // A new step shows at once; on the same step, the footer cross-fades.
    std::optional<Animation> fade;
    if (!first && before.step == fields.step) {
        if (before.isDone != fields.isDone) {
            // When done and skippability change in one update, the done fade's timing is used.
            fade = Animation::easeInOut(kDoneFade).ignoringReduceMotion();
        } else if (before.canSkipStep != fields.canSkipStep) {
            fade = Animation::easeInOut(kSkipFade).ignoringReduceMotion();
        }
    }
    const Status shownStatus = status(fields);
    const auto opacityOf = [&](Status s) { return shownStatus == s ? 1.0 : 0.0; };
    const auto setOpacities = [&] {
        doneOpacity_.set(opacityOf(Status::doneLabel));
        waitingOpacity_.set(opacityOf(Status::waiting));
        skip_->setOpacity(opacityOf(Status::skipLink));
    };
    if (fade) {
        withAnimation(fade, setOpacities);
    } else {
        doneOpacity_.jump(opacityOf(Status::doneLabel));
        waitingOpacity_.jump(opacityOf(Status::waiting));
        withAnimation(std::nullopt, setOpacities);
    }

    // Each kind of picture is its own view: a new step replaces it.
    const StepPicture wanted = picture(fields);
    // A new view is made on the first apply, when none exists, on a step change, when keycaps
    // appear or disappear, or when a keycap picture's done key changes; otherwise an existing demo
    // just takes the new colorway, placement and add key.
    const bool replace = first || !pictureView_ || wanted.step != picture_.step
        || wanted.showsKeycaps() != picture_.showsKeycaps() || (wanted.showsKeycaps() && wanted.doneKey != picture_.doneKey);
    if (replace) {
        delete pictureView_;
        pictureView_ = wanted.make(context_, screens_, this);
        // make can yield no view, so showing it is guarded.
        if (pictureView_) {
            pictureView_->show();
        }
    } else if (auto* demo = qobject_cast<TourDemo*>(pictureView_.data())) {
        demo->setColorway(wanted.colorway);
        demo->setPlacement(wanted.placement);
        demo->setAddKey(wanted.addKey);
    }
    picture_ = wanted;
    // The old step fades out above everything of the new one.
    leaving_->raise();

    faces_->setCurrent(toRawValue(fields.step));
    // The last chip is the soon-reminder chip created in the constructor.
    chips_.back()->setTag(fields.soonReminder);
    button_->setText(button(fields.step).value_or(QString()));
    // The layout is recomputed from the new fields; updateGeometry lets the panel's sizing see the
    // new size hint.
    placeChildren(fields, layout(fields, context_.measurer));
    updateGeometry();
    update();
}

void TourCardView::startStepFade()
{
    // Only a card on screen has anything to fade from.
    if (!isVisible() || width() <= 0 || height() <= 0) {
        return;
    }
    // Hidden before the grab so a fade still running is not caught in the new shot.
    leaving_->hide();
    // grabbing_ makes paintEvent leave out the shadow, so the overlay adds no second shadow over
    // the live one.
    grabbing_ = true;
    const QPixmap shot = grab();
    grabbing_ = false;
    leaving_->start(shot);
}

double TourCardView::presentedLeavingOpacity() const
{
    // Zero once the overlay has hidden itself at the end of its fade.
    return leaving_->isVisibleTo(this) ? leaving_->opacity.presented() : 0;
}

void TourCardView::placeChildren(const Fields& fields, const Layout& parts)
{
    const TextMeasurer& measurer = context_.measurer;
    faces_->setGeometry(whole(parts.faces));
    close_->setGeometry(whole(parts.close));
    close_->setVisible(showsClose(fields.step));

    const QFont footer = footerFont(fields.step);
    const QRectF& row = parts.footer;
    // Centres a control of the given size vertically in the footer row, starting at x.
    const auto centred = [&](const QSizeF& size, double x) {
        return QRectF(x, row.center().y() - size.height() / 2, size.width(), size.height());
    };

    back_->setVisible(showsBack(fields.step));
    const QSizeF backSize = CardControl::fittingSize(CardControl::Kind::link, kBack, footer, measurer);
    back_->setGeometry(whole(centred(backSize, row.left())));

    // Trailing controls pack from the right: the capsule button first, then the forward arrow to
    // its left with row spacing between.
    double right = row.right();
    const bool buttons = hasButtonFooter(fields.step);
    button_->setVisible(buttons);
    if (buttons) {
        const QSizeF size = button_->fittingSize();
        button_->setGeometry(whole(centred(size, right - size.width())));
        right -= size.width() + kRowSpacing;
    }
    // The forward arrow is placed on every step but shown only when revisiting.
    forward_->setVisible(fields.isRevisiting);
    const QSizeF forwardSize = forward_->fittingSize();
    forward_->setGeometry(whole(centred(forwardSize, right - forwardSize.width())));

    const QSizeF skipSize = CardControl::fittingSize(CardControl::Kind::link, kSkip, footer, measurer);
    // The skip link sits at the right edge on every non-button step; its status opacity decides
    // whether it can be seen.
    skip_->setGeometry(whole(centred(skipSize, row.right() - skipSize.width())));
    skip_->setVisible(!buttons);

    const bool examples = fields.step == TourStep::time;
    double x = parts.examples.left();
    double y = parts.examples.top();
    double rowHeight = 0;
    // Chips are placed even while hidden, so they are in position when the time step comes.
    for (size_t i = 0; i < chips_.size(); ++i) {
        Chip* chip = chips_[i];
        chip->setVisible(examples);
        const QSizeF size = Chip::fittingSize(chip->task(), chip->tag(), measurer);
        if (i == 2) {
            // The second row: the invitation, then the chip with the soon reminder.
            y += rowHeight + kExampleRowSpacing;
            // The second row starts after the invitation text, matching timeExamplesSize.
            x = parts.examples.left() + std::ceil(measurer.width(kTryReminder, bodyFont())) + kExampleSpacing;
        }
        chip->setGeometry(whole(QRectF(x, y, size.width(), size.height())));
        x += size.width() + kExampleSpacing;
        rowHeight = std::max(rowHeight, size.height());
    }

    if (pictureView_) {
        pictureView_->setGeometry(whole(parts.picture));
    }
}

void TourCardView::paintShadow(QPainter& painter, const QRectF& card)
{
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Rebuilt only when the card's size or the device's pixel ratio changes.
    if (shadowFor_ != card.size() || shadow_.devicePixelRatio() != ratio) {
        // The card's shape in black, blurred once per card size.
        const double margin = 2 * kShadowBlur;
        const QSizeF size(card.width() + 2 * margin, card.height() + 2 * margin);
        QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter shape(&image);
            shape.setRenderHint(QPainter::Antialiasing);
            shape.fillPath(ContinuousShape::roundedRect(QRectF(margin, margin, card.width(), card.height()), kCardRadius),
                withOpacity(Qt::black, kShadowOpacity));
        }
        // The box radius is half the blur in device pixels: a blur of 10 at ratio 2 gives 10.
        blurAlpha(image, int(std::lround(kShadowBlur / 2 * ratio)));
        shadow_ = QPixmap::fromImage(image);
        shadowFor_ = card.size();
    }
    const double margin = 2 * kShadowBlur;
    // Drawn back by the same margin and moved down by the shadow offset.
    painter.drawPixmap(QPointF(card.left() - margin, card.top() - margin + kShadowOffset), shadow_);
}

void TourCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Layout parts = layout(shown_, context_.measurer);
    if (!grabbing_) {
        paintShadow(painter, parts.card);
    }
    painter.fillPath(ContinuousShape::roundedRect(parts.card, kCardRadius), CardStyle::fill());

    painter.setFont(headerFont());
    painter.setPen(CardStyle::ink());
    // The header's baseline is centred in its row.
    painter.drawText(QPointF(parts.header.left(), TextLine::centredBaseline(headerFont(), parts.header)), header(shown_.step));

    painter.setPen(CardStyle::body());
    drawBody(painter, shown_.body, parts.body.topLeft());

    // The invitation is painted text, not a child, aligned to the third chip's row; the size check
    // guards that index.
    if (shown_.step == TourStep::time && chips_.size() == 3) {
        const QRect chip = chips_[2]->geometry();
        const QRectF line(parts.examples.left(), chip.top(), parts.examples.width(), chip.height());
        painter.setFont(bodyFont());
        painter.setPen(CardStyle::body());
        painter.drawText(QPointF(line.left(), TextLine::centredBaseline(bodyFont(), line)), kTryReminder);
    }

    // Button steps have no trailing status text; other steps draw the done label and the waiting
    // text over each other at the right, each at its own animated opacity, so one fades out as the
    // other fades in.
    if (!hasButtonFooter(shown_.step)) {
        const QFont footer = footerFont(shown_.step);
        const QRectF& row = parts.footer;
        const double baseline = TextLine::centredBaseline(footer, row);
        painter.setFont(footer);
        const auto drawTrailing = [&](const QString& text, const QColor& color, double opacity) {
            if (opacity <= 0) {
                return;
            }
            painter.setOpacity(opacity);
            painter.setPen(color);
            // Right-aligned by measuring the text with the card's measurer.
            painter.drawText(QPointF(row.right() - context_.measurer.width(text, footer), baseline), text);
            painter.setOpacity(1);
        };
        drawTrailing(doneLabel(shown_.step), CardStyle::ok(), doneOpacity_.presented());
        drawTrailing(kWaiting, CardStyle::quiet(), waitingOpacity_.presented());
    }
}

} // namespace brindo
