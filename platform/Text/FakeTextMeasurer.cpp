#include "platform/Text/FakeTextMeasurer.h"

#include "platform/Text/Graphemes.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace brindo {

double FakeTextMeasurer::width(const QString& text, const QFont&) const
{
    ++widthCalls_;
    return static_cast<double>(Graphemes::count(text)) * advance_;
}

double FakeTextMeasurer::wrappedHeight(const QString& text, const QFont&, double width) const
{
    const qsizetype perLine = std::max<qsizetype>(1, static_cast<qsizetype>(std::floor(width / advance_)));
    qsizetype lines = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        const qsizetype characters = Graphemes::count(paragraph);
        lines += std::max<qsizetype>(1, (characters + perLine - 1) / perLine);
    }
    return static_cast<double>(lines) * lineHeight_;
}

} // namespace brindo
