#pragma once

#include "app/Drawing/Palette.h"

#include <QPainterPath>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace brindo {

// What the add panel shows: the filled shape, square on the side that meets
// the character and rounded away from it, the 1-px seam along that side, the
// one-line field centred in the 36-px band next to the character and the
// warning line on the far side.
class AddTaskPanelView : public QWidget {
    Q_OBJECT
public:
    explicit AddTaskPanelView(QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QLabel* warningLabel() const { return warningLabel_; }

    // The warning line's full text; it shows cut at its end where it does not fit.
    const QString& warning() const { return warning_; }
    void setWarning(const QString& warning);

    void setOpensUp(bool opensUp);
    void setPalette(const Palette& palette);

    // The filled shape in the view's coordinates for a size.
    static QPainterPath outline(const QSizeF& size, bool opensUp);
    QPainterPath outline() const { return outline(QSizeF(size()), opensUp_); }
    // Where the seam lies.
    static QRectF dividerRect(const QSizeF& size, bool opensUp);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QLineEdit* field_;
    QLabel* warningLabel_;
    QString warning_;
    bool opensUp_ = false;
    Palette palette_ = Palette::black();
};

} // namespace brindo
