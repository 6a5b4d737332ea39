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
    // A press on the view is down.
    bool isHeld() const { return pressed_; }
    // The owner's word on whether the pointer is over the view. From the
    // first word on, the hover is the owner's alone: Qt tells enter and leave
    // to the view it last saw under the pointer, which is not the view a
    // still pointer is over once views move under it.
    void setPointerOver(bool over);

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
    bool hoverFromOwner_ = false;
};

} // namespace brindo
