#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace brindo {

class TextMeasurer;

// One row of the settings window: a title with an optional caption under it,
// and a control at the trailing end, on a rounded card in the row colour. A
// long caption wraps and the row grows; it is never cut off.
class SettingsRow : public QWidget {
    Q_OBJECT

public:
    static constexpr double kHorizontalPadding = 14;
    static constexpr double kVerticalPadding = 11;
    static constexpr double kSpacing = 10;
    static constexpr double kLineSpacing = 3;
    static constexpr double kCornerRadius = 14;

    // Takes `control` as its child.
    SettingsRow(const TextMeasurer& measurer, const QString& title, std::optional<QString> caption, QWidget* control,
        QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const std::optional<QString>& caption() const { return caption_; }
    // The owner lays the window out again after a change of height.
    void setCaption(const std::optional<QString>& caption);
    QWidget* control() const { return control_; }

    // Where the parts go in a row `width` wide.
    struct Layout {
        QRectF title;
        std::optional<QRectF> caption;
        QRectF control;
        double height = 0;

        bool operator==(const Layout&) const = default;
    };
    Layout layout(double width) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const TextMeasurer& measurer_;
    QString title_;
    std::optional<QString> caption_;
    QWidget* control_;
};

} // namespace brindo
