#pragma once

#include <QFont>
#include <QWidget>

namespace brindo {

class TextMeasurer;

// An example title as the user would type it: the task, a blank, and the
// length or reminder time after it in the ok colour, on a small white tag.
class Chip : public QWidget {
    Q_OBJECT

public:
    static constexpr double kFontSize = 12.5;
    static constexpr double kHorizontalPadding = 10;
    static constexpr double kVerticalPadding = 5;
    static constexpr double kRadius = 8;
    static constexpr double kBorderOpacity = 0.12;

    Chip(const QString& task, const QString& tag, const TextMeasurer& measurer, QWidget* parent = nullptr);

    void setTag(const QString& tag);
    const QString& task() const { return task_; }
    const QString& tag() const { return tag_; }

    static QFont taskFont();
    static QFont tagFont();
    // The task with its blank, then the tag, padded.
    static QSizeF fittingSize(const QString& task, const QString& tag, const TextMeasurer& measurer);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString task_;
    QString tag_;
    const TextMeasurer& measurer_;
};

} // namespace brindo
