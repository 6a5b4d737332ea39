#include "platform/Text/WrappedText.h"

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

} // namespace

double layOutWrappedText(QTextLayout& layout, const QString& text, double width)
{
    return layOut(layout, text, width);
}

void drawWrappedText(QPainter& painter, const QString& text, const QFont& font, const QPointF& topLeft, double width)
{
    QTextLayout layout(QString(), font);
    layOutWrappedText(layout, text, width);
    layout.draw(&painter, topLeft);
}

void drawSingleLineText(QPainter& painter, const QString& text, const QFont& font, const QPointF& topLeft)
{
    QTextLayout layout(QString(), font);
    layOut(layout, text, std::nullopt);
    layout.draw(&painter, topLeft);
}

} // namespace brindo
