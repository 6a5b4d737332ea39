/*
 * Gives a control its own arrow pointer, so it no longer inherits its parent's pointer.
 */
#include "app/Overlay/Views/ArrowPointer.h"

#include <QWidget>

namespace brindo::ArrowPointer {

void apply(QWidget& control)
{
    control.setCursor(Qt::ArrowCursor);
}

} // namespace brindo::ArrowPointer
