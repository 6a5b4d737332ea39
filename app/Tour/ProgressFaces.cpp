/*
 * Draws a row of step circles and sets one FaceView child over each, with the step number
 * `current_` deciding which circles are dark and which state each face shows. The constructor
 * creates the faces and applies their state. setCurrent re-applies it and repaints. resizeEvent
 * places the faces on the same slots paintEvent fills, so both use (i - 1) * (kCircle + kSpacing)
 * across and vertical centring. Faces are numbered from 1 while faces_ is indexed from 0.
 */
#include "app/Tour/ProgressFaces.h"

#include "app/Character/FaceView.h"
#include "app/Drawing/Palette.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Tour/CardStyle.h"
#include "core/TourStep.h"

#include <QPainter>

#include <cmath>

namespace brindo {

namespace {

// The faces on pale circles: grey ink on the sleepy grey.
const Palette& paleFacePalette()
{
    // Built once on first call and shared by every instance.
    static const Palette palette = Palette::tinted(0xE6E6EA, 0x8A8A90, 0x8A8A90);
    return palette;
}

} // namespace

ProgressFaces::ProgressFaces(const ViewContext& context, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // current_ is still 0 here, so the label reads step 0 until setCurrent changes it.
    setAccessibleName(accessibilityLabel(current_));
    for (int i = 1; i <= tourStepProgressCount; ++i) {
        // Each face is a Qt child of this widget, which deletes it; faces_ only points at them.
        faces_.push_back(new FaceView(context, this));
    }
    // Gives the new faces the palette and state of step 0 before any setCurrent.
    applyFaces();
}

void ProgressFaces::applyFaces()
{
    for (int i = 1; i <= tourStepProgressCount; ++i) {
        FaceView* face = faces_[size_t(i - 1)];
        PaletteEnvironment::setPalette(face, isLit(i, current_) ? Palette::black() : paleFacePalette());
        // For current 3: faces 1 and 2 are done, 3 is focused and 4 onward sleep; for current 0
        // every face sleeps.
        face->setFields({faceState(i, current_), kFace, std::nullopt});
    }
}

void ProgressFaces::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Centres the circles vertically: a height of 25 gives top 3.
    const double top = (height() - kCircle) / 2;
    for (int i = 1; i <= tourStepProgressCount; ++i) {
        // Rounded to whole pixels: face 1 at x 0, face 2 at 25, face 3 at 50.
        faces_[size_t(i - 1)]->setGeometry(QRect(int(std::lround((i - 1) * (kCircle + kSpacing))), int(std::lround(top)),
            int(kCircle), int(kCircle)));
    }
}

void ProgressFaces::setCurrent(int current)
{
    // An unchanged step skips re-applying palettes and states.
    if (current == current_) {
        return;
    }
    current_ = current;
    setAccessibleName(accessibilityLabel(current));
    applyFaces();
    update();
}

FaceState ProgressFaces::faceState(int i, int current)
{
    if (i < current) {
        return FaceState::done;
    }
    return i == current ? FaceState::focused : FaceState::sleepy;
}

QString ProgressFaces::accessibilityLabel(int current)
{
    return QStringLiteral("step %1 of %2").arg(current).arg(tourStepProgressCount);
}

QSizeF ProgressFaces::fittingSize()
{
    // For a count of 7: 7 * 19 + 6 * 6 = 169 wide, 19 tall.
    return {tourStepProgressCount * kCircle + (tourStepProgressCount - 1) * kSpacing, kCircle};
}

QSize ProgressFaces::sizeHint() const
{
    const QSizeF size = fittingSize();
    // Rounds up so a fractional width is not clipped.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void ProgressFaces::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double top = (height() - kCircle) / 2;
    for (int i = 1; i <= tourStepProgressCount; ++i) {
        // The same slots as resizeEvent, unrounded.
        const QRectF circle((i - 1) * (kCircle + kSpacing), top, kCircle, kCircle);
        const bool lit = isLit(i, current_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(lit ? CardStyle::ink() : CardStyle::sleepy());
        painter.drawEllipse(circle);
    }
}

} // namespace brindo
