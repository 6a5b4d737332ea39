#include "platform/Text/WrappedText.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace brindo {

double layOutWrappedText(QTextLayout& layout, const QString& text, double width)
{
    QString plain = text;
    plain.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(plain);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(0.0, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

void drawWrappedText(QPainter& painter, const QString& text, const QFont& font, const QPointF& topLeft, double width)
{
    QTextLayout layout(QString(), font);
    layOutWrappedText(layout, text, width);
    layout.draw(&painter, topLeft);
}

} // namespace brindo
