#pragma once

#include "platform/Text/TextMeasurer.h"

namespace brindo {

// A measurer for tests: every user-perceived character is `advance` wide,
// whatever the font, and a line is `lineHeight` high. Wrapping fills each line
// with as many characters as fit (at least one).
class FakeTextMeasurer final : public TextMeasurer {
public:
    explicit FakeTextMeasurer(double advance = 7, double lineHeight = 15)
        : advance_(advance), lineHeight_(lineHeight)
    {
    }

    double width(const QString& text, const QFont& font) const override;
    double wrappedHeight(const QString& text, const QFont& font, double width) const override;

    double advance() const { return advance_; }
    double lineHeight() const { return lineHeight_; }
    // How many times width() was asked (benchmarks and cost checks read it).
    int widthCalls() const { return widthCalls_; }

private:
    double advance_;
    double lineHeight_;
    mutable int widthCalls_ = 0;
};

} // namespace brindo
