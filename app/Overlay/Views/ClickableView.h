#pragma once

#include <QWidget>

namespace brindo {

// A painted view that takes plain clicks and follows the pointer: a left
// press and release that both land where the view takes clicks make one
// click. A press elsewhere is not the view's and reaches the view behind it
// (the panel's background behind the leftovers box, for instance).
class ClickableView : public QWidget {
    Q_OBJECT

public:
    // Whether the pointer is over the view.
    bool isHovered() const { return isHovered_; }

protected:
    explicit ClickableView(QWidget* parent = nullptr);

    // Where the view takes clicks; everywhere unless a subclass narrows it.
    virtual bool takesClick(const QPointF& point) const;
    // A click at `point`, in the view's coordinates.
    virtual void clicked(const QPointF& point) = 0;
    // The pointer came or went; the default repaints nothing.
    virtual void hoverChanged() {}

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHovered(bool hovered);

    bool isHovered_ = false;
    bool pressed_ = false;
};

} // namespace brindo
