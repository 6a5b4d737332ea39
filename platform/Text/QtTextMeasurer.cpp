#include "platform/Text/QtTextMeasurer.h"

#include "platform/Text/WrappedText.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace brindo {

double QtTextMeasurer::width(const QString& text, const QFont& font) const
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

double QtTextMeasurer::wrappedHeight(const QString& text, const QFont& font, double width) const
{
    // Laid out as a label shows it, and as drawWrappedText draws it.
    QTextLayout layout(QString(), font);
    layout.setCacheEnabled(false);
    return layOutWrappedText(layout, text, width);
}

} // namespace brindo
