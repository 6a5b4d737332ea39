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
// a long text does not examine all of it.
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
    static qsizetype boundaryAtOrBefore(QStringView text, qsizetype position);

private:
    // The next boundary after the last one found, or none at the end.
    std::optional<qsizetype> nextBoundary();
    std::optional<qsizetype> nextFinderBoundary();
    bool isFlagBoundary(qsizetype position);

    QString text_;
    // Qt's finder looks at a window of the text that doubles when the walk
    // nears its end, so a megabyte is not examined for a few characters.
    qsizetype window_ = 0;
    QTextBoundaryFinder finder_;
    // Where the finder stands: its last boundary, which may be one we dropped.
    qsizetype finderAt_ = 0;
    std::vector<qsizetype> ends_{0};
    std::optional<qsizetype> pendingFinderBoundary_;
    bool finished_ = false;
    // The last regional indicator looked at and how many came right before it,
    // so a long run of flags is counted once, not once per flag.
    qsizetype lastIndicator_ = -1;
    qsizetype indicatorsBeforeLast_ = 0;
};

} // namespace brindo
