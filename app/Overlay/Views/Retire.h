#pragma once

class QWidget;

namespace brindo {

// Takes a view off screen now and deletes it once the current event is over.
// A view may go from inside its own event handling (a row brought in or let
// go by its own click, the list collapsed by a press inside it), where
// deleting it at once would pull it from under Qt. Null does nothing.
void retire(QWidget* view);

} // namespace brindo
