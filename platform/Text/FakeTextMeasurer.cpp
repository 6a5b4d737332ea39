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
    // Counted in doubles: an unbounded width (or no advance at all) fits any
    // paragraph on one line, where a cast to an integer would overflow.
    const double perLine = std::max(1.0, std::floor(width / advance_));
    double lines = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        const double characters = static_cast<double>(Graphemes::count(paragraph));
        lines += std::max(1.0, std::ceil(characters / perLine));
    }
    return lines * lineHeight_;
}

} // namespace brindo
