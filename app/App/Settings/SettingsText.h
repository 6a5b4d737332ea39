#pragma once

#include <QFont>
#include <QWidget>

namespace brindo {

class TextMeasurer;

// A piece of the settings window's text: plain text in one font, in the
// palette's ink or its muted colour, wrapped to the width it is given and
// never cut off.
class SettingsText : public QWidget {
    Q_OBJECT

public:
    enum class Tone { ink, muted };

    SettingsText(const TextMeasurer& measurer, QString text, QFont font, Tone tone, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    Tone tone() const { return tone_; }

    // The width of the text on one line.
    double naturalWidth() const;
    // The height of the text wrapped into `width`.
    double heightFor(double width) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TextMeasurer& measurer_;
    QString text_;
    QFont font_;
    Tone tone_;
};

} // namespace brindo
