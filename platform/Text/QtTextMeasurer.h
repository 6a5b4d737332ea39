#pragma once

#include "platform/Text/TextMeasurer.h"

namespace brindo {

// The real measurer: Qt's font metrics and text layout, plain text only.
class QtTextMeasurer final : public TextMeasurer {
public:
    double width(const QString& text, const QFont& font) const override;
    double wrappedHeight(const QString& text, const QFont& font, double width) const override;
};

} // namespace brindo
