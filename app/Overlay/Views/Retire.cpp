/*
 * Hides a view at once and leaves its deletion to the event loop.
 */
#include "app/Overlay/Views/Retire.h"

#include <QWidget>

namespace brindo {

void retire(QWidget* view)
{
    if (view != nullptr) {
        view->hide();
        view->deleteLater();
    }
}

} // namespace brindo
