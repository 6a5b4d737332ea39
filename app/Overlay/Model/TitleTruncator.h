#pragma once

#include "platform/Text/TextMeasurer.h"

#include <QFont>
#include <QString>

namespace brindo {

// What goes into the compact row's text wing: a lone web link shows as its
// host, and a title too wide is cut after whole words, or else after whole
// user-perceived characters, ending in "…".
namespace TitleTruncator {

inline constexpr QChar kEllipsis = QChar(0x2026);

// The text to show for a title: trimmed, and a lone http or https link (no
// space in it) replaced by its host as typed, without a leading "www.".
QString displayText(const QString& title);

// displayText() of the title, cut where needed so that its width in `font`
// is at most `width`. Pass the raw title.
QString fit(const QString& title, double width, const QFont& font, const TextMeasurer& measurer);

// The most lines a title wrapped in a list row may take: far more than any
// title typed, so only a pasted page is cut.
inline constexpr int kMaximumWrappedLines = 20;
// No character is narrower than this many points in the task font.
inline constexpr double kNarrowestAdvance = 2;

// What a list row lays out of a title wrapped at `width`: the title itself,
// or, when it has more characters than kMaximumWrappedLines lines of that
// width could ever hold, its first characters and "…". Whatever the title's
// length, the row then measures and draws a bounded text.
QString wrappable(const QString& title, double width);
// How high a row's title may be, for a line of `lineHeight`.
double maximumWrappedHeight(double lineHeight);

} // namespace TitleTruncator

} // namespace brindo
