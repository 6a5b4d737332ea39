/*
 * Remembers a TextMeasurer's answers by text, font and width, so a repeated measurement never asks
 * it again. width() keys with width -1, which the clamped widths of wrappedHeight() (at least 0)
 * never reach, so the two never share an answer.
 */
#include "platform/Text/CachedTextMeasurer.h"

#include <QHashFunctions>

#include <algorithm>

namespace brindo {

size_t qHash(const CachedTextMeasurer::Key& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.text, key.font, key.width);
}

double CachedTextMeasurer::width(const QString& text, const QFont& font) const
{
    return remembered({text, font, -1},
        [](const TextMeasurer& measurer, const Key& key) { return measurer.width(key.text, key.font); });
}

double CachedTextMeasurer::wrappedHeight(const QString& text, const QFont& font, double width) const
{
    // A negative width wraps like none at all, and must not read as a width key.
    return remembered({text, font, std::max(0.0, width)}, [](const TextMeasurer& measurer, const Key& key) {
        return measurer.wrappedHeight(key.text, key.font, key.width);
    });
}

double CachedTextMeasurer::remembered(Key key, double (*ask)(const TextMeasurer&, const Key&)) const
{
    const auto found = answers_.constFind(key);
    if (found != answers_.cend()) {
        return *found;
    }
    const double answer = ask(measurer_, key);
    // Once kCapacity answers are stored, the whole cache is emptied before this one goes in,
    // leaving it holding just this answer.
    if (answers_.size() >= kCapacity) {
        answers_.clear();
    }
    answers_.insert(std::move(key), answer);
    return answer;
}

} // namespace brindo
