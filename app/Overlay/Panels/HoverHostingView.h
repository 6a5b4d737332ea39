#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace brindo {

// The content of a floating panel: hosts one root view that always fills it
// and reports the pointer entering and leaving. Enter and leave come from the
// window system whether or not one of our windows is active, so hover works
// while another program has the keyboard.
class HoverHostingView : public QWidget {
    Q_OBJECT

public:
    explicit HoverHostingView(QWidget* rootView = nullptr, QWidget* parent = nullptr);

    QWidget* rootView() const { return root_; }
    // Replaces the hosted view; the old one is deleted once the current event is over.
    void setRootView(QWidget* view);

    bool isHovered() const { return hovered_; }

    // True when the pointer entered, false when it left.
    std::function<void(bool)> onHoverChange;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool hovered);

    QPointer<QWidget> root_;
    bool hovered_ = false;
};

} // namespace brindo
