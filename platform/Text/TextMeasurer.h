#pragma once

#include <QFont>
#include <QString>

namespace brindo {

// Measures plain text the way the views draw it. Views and the pure size
// functions take one of these, so a size can be computed without a widget and
// tests can pin text widths.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The advance width of `text` set on one line in `font` (no wrapping).
    virtual double width(const QString& text, const QFont& font) const = 0;
    // The height of `text` wrapped at word boundaries (or anywhere when a word
    // alone is too wide) into lines of at most `width`. An empty text is one
    // line high, as an empty field is.
    virtual double wrappedHeight(const QString& text, const QFont& font, double width) const = 0;
};

} // namespace brindo
