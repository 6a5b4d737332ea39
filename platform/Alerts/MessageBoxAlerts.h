#pragma once

#include "platform/Alerts/Alerts.h"

class QMessageBox;

namespace brindo {

// Alerts as QMessageBox dialogs, brought to the front over whatever is active.
class MessageBoxAlerts final : public Alerts {
public:
    int run(const Alert& alert) override;

    // The box for an alert, not yet shown; each button's index is in its
    // "alertIndex" property.
    static QMessageBox* build(const Alert& alert);
};

} // namespace brindo
