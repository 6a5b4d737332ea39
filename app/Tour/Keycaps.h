#pragma once

#include <QFont>
#include <QRectF>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace brindo {

class TextMeasurer;

// A shortcut spelled as key caps, "+" between them: the finish step's picture.
class Keycaps : public QWidget {
    Q_OBJECT

public:
    static constexpr double kCapSize = 40;
    static constexpr double kCapRadius = 9;
    static constexpr double kFontSize = 17;
    static constexpr double kSpacing = 6;
    // A key named by a word (Ctrl, Shift) gets this much room beside its text.
    static constexpr double kWordPadding = 12;
    // The raised edge under a cap.
    static constexpr double kEdge = 2;
    static constexpr double kEdgeOpacity = 0.12;

    Keycaps(const QString& shortcut, const TextMeasurer& measurer, QWidget* parent = nullptr);

    const QString& shortcut() const { return shortcut_; }

    // The keys of a shortcut's display text: the desktop writes "Ctrl+Shift+T"
    // (split at the plus signs, "Ctrl++" ending in the plus key), the design's
    // texts are symbols ("⌃F": one key per character).
    static QStringList keys(const QString& shortcut);

    // How wide the cap of `key` is when its text is `font`: square for a
    // single symbol, wider for a word.
    static double capWidth(const QString& key, const QFont& font, double side, const TextMeasurer& measurer);

    // The caps and the plus signs, left to right, at the row's top left.
    struct Layout {
        std::vector<QRectF> caps;
        std::vector<QRectF> plusSigns;
        QSizeF size;
    };
    static Layout layout(const QString& shortcut, const TextMeasurer& measurer);
    static QSizeF fittingSize(const QString& shortcut, const TextMeasurer& measurer);

    // One cap: white (pale blue as it goes down), a hard edge beneath that
    // disappears as it is pressed, a hairline border, and the key's text.
    // `pressed` runs from 0 (up) to 1 (down); a pressed cap sits `kEdge` lower.
    static void paintCap(QPainter& painter, const QRectF& cap, const QString& text, const QFont& font, double radius,
        double pressed = 0);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString shortcut_;
    const TextMeasurer& measurer_;
};

} // namespace brindo
