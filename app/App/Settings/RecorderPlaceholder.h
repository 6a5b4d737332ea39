#pragma once

#include <QWidget>

namespace brindo {

class TextMeasurer;

// Stands in for a shortcut's recorder control until the shortcut service
// gives the settings window its own: an outlined capsule that records nothing.
class RecorderPlaceholder : public QWidget {
    Q_OBJECT

public:
    static constexpr double kHeight = 24;
    static const QString kText;

    RecorderPlaceholder(const TextMeasurer& measurer, const QString& name, QWidget* parent = nullptr);

    const QString& name() const { return name_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TextMeasurer& measurer_;
    QString name_;
};

} // namespace brindo
