#pragma once

#include "app/Overlay/Model/Colorway.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;

namespace brindo {

// The row of colour dots at the foot of the list. Each dot is a button in
// the scheme's swatch colour with a faint outline; the chosen one wears a
// ring. In the notch the light scheme looks like black, so it is left out and
// the (white) black dot stands for it.
class SwatchRow : public QWidget {
    Q_OBJECT

public:
    struct Fields {
        Colorway selected = Colorway::black;
        bool inNotch = false;
        // Called with a newly picked scheme; never for the one already chosen.
        std::function<void(Colorway)> choose = [](Colorway) {};

        // Closures cannot be compared: fields that differ only in `choose`
        // are equal, and the row always keeps the latest one.
        bool operator==(const Fields& other) const
        {
            return selected == other.selected && inNotch == other.inNotch;
        }
    };

    static constexpr double kDotSize = 12;
    static constexpr double kDotPadding = 3;
    static constexpr double kSwatchSize = kDotSize + 2 * kDotPadding;
    static constexpr double kSpacing = 8;
    static constexpr double kOutlineWidth = 1;
    static constexpr double kSelectionWidth = 1.5;

    explicit SwatchRow(QWidget* parent = nullptr);

    void setFields(const Fields& fields);
    const Fields& fields() const { return fields_; }

    // The schemes offered, in order.
    static std::vector<Colorway> choices(bool inNotch);
    // Whether the dot of `colorway` wears the ring.
    static bool isSelected(Colorway colorway, const Fields& fields);
    static QString accessibilityLabel(Colorway colorway, bool inNotch);
    // The swatch squares (18 by 18), centred as a group across `bounds`.
    static std::vector<QRectF> swatchRects(const Fields& fields, const QRectF& bounds);
    // As wide as offered, one swatch high.
    static QSizeF fittingSize(const Fields& fields, double width);

    // One button per choice, in order.
    std::vector<QAbstractButton*> swatchButtons() const { return buttons_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void place();

    Fields fields_;
    std::vector<QAbstractButton*> buttons_;
};

} // namespace brindo
