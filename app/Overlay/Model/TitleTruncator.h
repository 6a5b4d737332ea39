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

} // namespace TitleTruncator

} // namespace brindo
