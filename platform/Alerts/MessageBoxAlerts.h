#pragma once

#include "platform/Alerts/Alerts.h"

#include <QPointer>

#include <functional>
#include <vector>

class QMessageBox;

namespace brindo {

// Alerts as QMessageBox dialogs. run() brings its box to the front over
// whatever is active; showWithoutFocus() puts its box up where the window
// manager lets a window that takes no focus stand.
class MessageBoxAlerts final : public Alerts {
public:
    MessageBoxAlerts() = default;
    // Boxes shown without focus that are still up go with it, unanswered.
    ~MessageBoxAlerts() override;
    MessageBoxAlerts(const MessageBoxAlerts&) = delete;
    MessageBoxAlerts& operator=(const MessageBoxAlerts&) = delete;

    int run(const Alert& alert) override;
    void showWithoutFocus(const Alert& alert, std::function<void(int answer)> answered) override;

    // Called before each box shows: the application's icon may still be due.
    std::function<void()> beforeShowing;

    // The box for an alert, not yet shown; each button's index is in its
    // "alertIndex" property.
    static QMessageBox* build(const Alert& alert);
    // The box showWithoutFocus() shows, not yet shown: non-modal, shown
    // without activation, never focused, and with no button a key can press.
    static QMessageBox* buildWithoutFocus(const Alert& alert);

private:
    std::vector<QPointer<QMessageBox>> unfocused_;
};

} // namespace brindo
