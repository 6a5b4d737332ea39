/*
 * Measures text through Qt, first swapping a fractional-pixel font for its oversampled pixel copy
 * and multiplying each result by the matching scale.
 */
#include "platform/Text/QtTextMeasurer.h"

#include "platform/Text/FractionalPixels.h"
#include "platform/Text/WrappedText.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace brindo {

double QtTextMeasurer::width(const QString& text, const QFont& font) const
{
    const FractionalPixels::Scaled set = FractionalPixels::scaled(font);
    return QFontMetricsF(set.font).horizontalAdvance(text) * set.scale;
}

double QtTextMeasurer::wrappedHeight(const QString& text, const QFont& font, double width) const
{
    // Laid out as a label shows it, and as drawWrappedText draws it.
    const FractionalPixels::Scaled set = FractionalPixels::scaled(font);
    QTextLayout layout(QString(), set.font);
    layout.setCacheEnabled(false);
    // The width is divided by the scale so the larger layout wraps at the same places; at scale
    // 0.25, 100 px becomes 400.
    return layOutWrappedText(layout, text, width / set.scale) * set.scale;
}

} // namespace brindo
