#pragma once

#include <QAbstractButton>
#include <QFont>

namespace brindo {

class TextMeasurer;

// A link of the version line: a borderless button whose label is a caption
// underlined in its own muted colour.
class SettingsLink : public QAbstractButton {
    Q_OBJECT

public:
    SettingsLink(const TextMeasurer& measurer, const QString& label, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TextMeasurer& measurer_;
};

} // namespace brindo
