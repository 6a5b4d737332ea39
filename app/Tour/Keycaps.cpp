/*
 * Turns a shortcut string into a row of drawn key caps joined by plus signs. keys splits the
 * string, layout places caps and signs left to right from those keys, and paintEvent recomputes
 * both from the stored shortcut at each paint, so the i-th cap rect always belongs to the i-th
 * key. paintCap also takes how far a cap is pressed and draws it sunk onto its edge.
 */
#include "app/Tour/Keycaps.h"

#include "app/Drawing/Palette.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Tour/CardStyle.h"
#include "platform/Text/Graphemes.h"
#include "platform/Text/TextMeasurer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brindo {

namespace {

const QString kPlus = QStringLiteral("+");

// The pale blue of a cap that is held down.
QColor pressedFill()
{
    return colorFromHex(0xD9E7F7);
}

QColor blend(const QColor& from, const QColor& to, double t)
{
    // Unlike the card control's blend, this one gives a fully opaque result.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
        float(from.greenF() + (to.greenF() - from.greenF()) * t), float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

Keycaps::Keycaps(const QString& shortcut, const TextMeasurer& measurer, QWidget* parent)
    : QWidget(parent)
    , shortcut_(shortcut)
    , measurer_(measurer)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Read as one thing: the shortcut, not its keys one by one.
    setAccessibleName(shortcut);
}

QStringList Keycaps::keys(const QString& shortcut)
{
    // Words with blanks ("its shortcut", said for a removed one) name no keys.
    if (shortcut.isEmpty() || shortcut.contains(QLatin1Char(' '))) {
        return {};
    }
    // The desktop form needs more than one character, a plus and at least one letter or digit, as
    // in "Ctrl+Shift+K", which yields Ctrl, Shift and K; anything else becomes one cap per
    // grapheme.
    const bool desktopForm = shortcut.size() > 1 && shortcut.contains(kPlus)
        && std::any_of(shortcut.begin(), shortcut.end(), [](QChar c) { return c.isLetterOrNumber(); });
    if (!desktopForm) {
        return Graphemes::split(shortcut);
    }
    QStringList parts = shortcut.split(kPlus);
    QStringList keys;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!parts[i].isEmpty()) {
            keys << parts[i];
        } else if (i + 1 < parts.size() && parts[i + 1].isEmpty()) {
            // "Ctrl++": two empty parts at the end are the plus key itself.
            keys << kPlus;
            ++i;
        }
    }
    return keys;
}

double Keycaps::capWidth(const QString& key, const QFont& font, double side, const TextMeasurer& measurer)
{
    // A single grapheme gets a square cap; a word such as "Shift" gets its measured width plus
    // padding on both sides, never narrower than the square.
    if (Graphemes::count(key) <= 1) {
        return side;
    }
    return std::max(side, std::ceil(measurer.width(key, font)) + 2 * kWordPadding);
}

Keycaps::Layout Keycaps::layout(const QString& shortcut, const TextMeasurer& measurer)
{
    const QFont font = CardStyle::font(kFontSize, QFont::Medium);
    const QFont plusFont = CardStyle::plainFont(13);
    const double plusWidth = std::ceil(measurer.width(kPlus, plusFont));
    Layout layout;
    double x = 0;
    const QStringList all = keys(shortcut);
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (i > 0) {
            // Plus-sign slots are as high as a cap, so the sign centres on the cap face rather
            // than on the face and edge together.
            layout.plusSigns.emplace_back(x, 0, plusWidth, kCapSize);
            x += plusWidth + kSpacing;
        }
        const double width = capWidth(all[i], font, kCapSize, measurer);
        layout.caps.emplace_back(x, 0, width, kCapSize);
        x += width + kSpacing;
    }
    // The loop leaves one spacing after the last cap, taken off here, and the height adds room for
    // the edge drawn under each cap; with no keys the size is zero.
    layout.size = QSizeF(all.isEmpty() ? 0 : x - kSpacing, all.isEmpty() ? 0 : kCapSize + kEdge);
    return layout;
}

QSizeF Keycaps::fittingSize(const QString& shortcut, const TextMeasurer& measurer)
{
    return layout(shortcut, measurer).size;
}

void Keycaps::paintCap(QPainter& painter, const QRectF& cap, const QString& text, const QFont& font, double radius,
    double pressed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // pressed runs from 0 (up) to 1 (fully down): the face drops by pressed × kEdge while the edge
    // below shrinks by the same amount, so the edge's bottom stays kEdge under the cap; at 0.5 the
    // face drops half an edge and half an edge still shows.
    const QRectF shown = cap.translated(0, kEdge * pressed);
    // The hard edge below: the cap's own shape, lower, fading as it goes down.
    const double edge = kEdge * (1 - pressed);
    // Skips an edge too thin to see, as when the cap is fully pressed.
    if (edge > 0.01) {
        painter.fillPath(ContinuousShape::roundedRect(shown.translated(0, edge), radius),
            withOpacity(Qt::black, kEdgeOpacity));
    }
    const QPainterPath shape = ContinuousShape::roundedRect(shown, radius);
    painter.fillPath(shape, blend(Qt::white, pressedFill(), std::clamp(pressed, 0.0, 1.0)));
    // The border lies inside the shape's edge.
    painter.setPen(QPen(withOpacity(Qt::black, kEdgeOpacity), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousShape::roundedRect(shown.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5)));
    painter.setFont(font);
    painter.setPen(CardStyle::ink());
    painter.drawText(shown, Qt::AlignCenter, text);
    // Puts back the caller's pen, font and render hints.
    painter.restore();
}

QSize Keycaps::sizeHint() const
{
    const QSizeF size = fittingSize(shortcut_, measurer_);
    // Rounded up so the hint never cuts off a fractional part of the row.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void Keycaps::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Layout parts = layout(shortcut_, measurer_);
    const QStringList all = keys(shortcut_);
    const QFont font = CardStyle::font(kFontSize, QFont::Medium);
    for (size_t i = 0; i < parts.caps.size(); ++i) {
        paintCap(painter, parts.caps[i], all[qsizetype(i)], font, kCapRadius);
    }
    painter.setFont(CardStyle::plainFont(13));
    painter.setPen(CardStyle::quiet());
    for (const QRectF& plus : parts.plusSigns) {
        painter.drawText(plus, Qt::AlignCenter, kPlus);
    }
}

} // namespace brindo
