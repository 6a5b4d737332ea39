#pragma once

#include "platform/Text/TextMeasurer.h"

#include <QFont>
#include <QHash>
#include <QString>

namespace brindo {

// Remembers what another measurer said, by text, font and width, so a layout
// pass that asks for a row's size, places the row and paints it measures its
// text once. Holds at most kCapacity answers and starts afresh when full.
class CachedTextMeasurer final : public TextMeasurer {
public:
    static constexpr qsizetype kCapacity = 4096;

    explicit CachedTextMeasurer(const TextMeasurer& measurer) : measurer_(measurer) {}

    double width(const QString& text, const QFont& font) const override;
    double wrappedHeight(const QString& text, const QFont& font, double width) const override;

    qsizetype size() const { return answers_.size(); }

    struct Key {
        QString text;
        QFont font;
        // Negative for a single line's width.
        double width = -1;

        bool operator==(const Key&) const = default;
    };

private:
    double remembered(Key key, double (*ask)(const TextMeasurer&, const Key&)) const;

    const TextMeasurer& measurer_;
    mutable QHash<Key, double> answers_;
};

size_t qHash(const CachedTextMeasurer::Key& key, size_t seed = 0) noexcept;

} // namespace brindo
