#pragma once

#include <QString>

namespace brindo {

// The two trimming sets every typed title goes through, so the add row, the
// parser and the rules agree on what counts as blank:
// - white space: Unicode category Zs and the tab;
// - white space and newlines: all Z categories, U+000A to U+000D and U+0085 too.
bool isWhitespace(QChar c);
bool isWhitespaceOrNewline(QChar c);

QString trimmedWhitespace(const QString& text);
QString trimmedWhitespaceAndNewlines(const QString& text);

} // namespace brindo
