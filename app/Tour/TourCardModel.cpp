/*
 * Gives the model's two shortcut fields their default display texts until the controller writes
 * real ones.
 */
#include "app/Tour/TourCardModel.h"

#include "app/Tour/TourShortcutTexts.h"

namespace brindo {

TourCardModel::TourCardModel()
    : addKey(TourShortcutTexts::defaultAddText())
    , doneKey(TourShortcutTexts::defaultDoneText())
{
}

} // namespace brindo
