#pragma once

#include "platform/Alerts/Alerts.h"

#include <functional>

class QMessageBox;

namespace brindo {

// Alerts as QMessageBox dialogs, brought to the front over whatever is active.
class MessageBoxAlerts final : public Alerts {
public:
    int run(const Alert& alert) override;

    // Called before each box shows: the application's icon may still be due.
    std::function<void()> beforeShowing;

    // The box for an alert, not yet shown; each button's index is in its
    // "alertIndex" property.
    static QMessageBox* build(const Alert& alert);
};

} // namespace brindo
