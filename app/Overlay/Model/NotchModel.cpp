#include "app/Overlay/Model/NotchModel.h"

namespace brindo {

NotchModel::NotchModel() = default;

bool NotchModel::leftoversHidden() const
{
    // Read both before deciding, so a tracking reader follows each of them.
    const std::optional<QString>& hiddenOn = leftoversHiddenOn.get();
    const DayState& today = state.get();
    return hiddenOn.has_value() && *hiddenOn == today.day;
}

} // namespace brindo
