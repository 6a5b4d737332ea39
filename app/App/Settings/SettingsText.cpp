/*
 * Shows a block of wrapped text in ink or the muted colour. Its width hint is the unwrapped text
 * width, and its height comes from wrapping at whatever width the layout gives it. It lets mouse
 * events through to what lies beneath.
 */
#include "app/App/Settings/SettingsText.h"

#include "app/Drawing/PaletteEnvironment.h"
#include "platform/Text/TextMeasurer.h"
#include "platform/Text/WrappedText.h"

#include <QPainter>

#include <cmath>

namespace brindo {

SettingsText::SettingsText(const TextMeasurer& measurer, QString text, QFont font, Tone tone, QWidget* parent)
    : QWidget(parent)
    , measurer_(measurer)
    , text_(std::move(text))
    , font_(std::move(font))
    , tone_(tone)
{
    setAccessibleName(text_);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsText::setText(const QString& text)
{
    // The same text does nothing. Otherwise geometry is updated, because the wrapped height may
    // change.
    if (text == text_) {
        return;
    }
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

double SettingsText::naturalWidth() const
{
    return measurer_.width(text_, font_);
}

double SettingsText::heightFor(double width) const
{
    return measurer_.wrappedHeight(text_, font_, width);
}

QSize SettingsText::sizeHint() const
{
    // The height is measured at the natural width rounded up, and that height is rounded up too.
    const double width = std::ceil(naturalWidth());
    return {static_cast<int>(width), static_cast<int>(std::ceil(heightFor(width)))};
}

int SettingsText::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(heightFor(width)));
}

void SettingsText::paintEvent(QPaintEvent*)
{
    const Palette palette = PaletteEnvironment::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(tone_ == Tone::muted ? palette.muted : palette.ink);
    // A hair of slack so a line measured to fit is not broken again by rounding.
    drawWrappedText(painter, text_, font_, QPointF(0, 0), width() + 0.5);
}

} // namespace brindo
