#include "platform/Text/WrappedText.h"

#include "platform/Text/FractionalPixels.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <optional>

namespace brindo {

namespace {

// Plain text into `layout`, wrapped at `width` when one is given; a line
// break starts a new line either way. Returns the height of the lines.
double layOut(QTextLayout& layout, const QString& text, std::optional<double> width)
{
    QString plain = text;
    plain.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(plain);
    QTextOption option;
    option.setWrapMode(width ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (width) {
            line.setLineWidth(std::max(0.0, *width));
        }
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// Lays the text out in the font Qt can set and draws it scaled to the size asked for.
void draw(QPainter& painter, const QString& text, const QFont& font, const QPointF& topLeft, std::optional<double> width)
{
    const FractionalPixels::Scaled set = FractionalPixels::scaled(font);
    QTextLayout layout(QString(), set.font);
    layOut(layout, text, width ? std::optional(*width / set.scale) : std::nullopt);
    if (set.scale == 1) {
        layout.draw(&painter, topLeft);
        return;
    }
    painter.save();
    painter.translate(topLeft);
    painter.scale(set.scale, set.scale);
    layout.draw(&painter, QPointF(0, 0));
    painter.restore();
}

} // namespace

double layOutWrappedText(QTextLayout& layout, const QString& text, double width)
{
    return layOut(layout, text, width);
}

void drawWrappedText(QPainter& painter, const QString& text, const QFont& font, const QPointF& topLeft, double width)
{
    draw(painter, text, font, topLeft, width);
}

void drawSingleLineText(QPainter& painter, const QString& text, const QFont& font, const QPointF& topLeft)
{
    draw(painter, text, font, topLeft, std::nullopt);
}

} // namespace brindo
