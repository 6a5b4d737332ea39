#pragma once

#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <optional>
#include <vector>

namespace brindo {

// User-perceived characters (extended grapheme clusters) of a text: an emoji
// sequence, a flag or a letter with its combining marks is one character and is
// never split. Walks the text lazily, so asking for the first few characters of
// a long text does not walk all of it.
class Graphemes {
public:
    explicit Graphemes(const QString& text);

    // The offset (in UTF-16 units) just past the first `count` characters, or
    // none when the text has fewer. endOf(0) is 0.
    std::optional<qsizetype> endOf(qsizetype count);
    // The first `count` characters (all of them when there are fewer).
    QString prefix(qsizetype count);

    // The text's characters, each as its own string.
    static QStringList split(const QString& text);
    static qsizetype count(const QString& text);
    // The last character boundary at or before `position` (0 to text.size()).
    static qsizetype boundaryAtOrBefore(const QString& text, qsizetype position);

private:
    QString text_;
    QTextBoundaryFinder finder_;
    std::vector<qsizetype> ends_{0};
    bool finished_ = false;
};

} // namespace brindo
