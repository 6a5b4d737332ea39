#include "platform/Pointer/QtPointer.h"

#include "platform/Pointer/LocalMonitors.h"
#include "platform/Screens/Screens.h"

#include <QCoreApplication>
#include <QCursor>

namespace brindo {

// Qt hands an input event first to the QWindow and then, as a copy, to each
// widget on its way: looking only at window deliveries sees every event
// once, and swallowing there keeps it from every widget.
class QtPointer::Filter final : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (receiver == nullptr || !receiver->isWindowType() || monitors.isEmpty()) {
            return false;
        }
        return monitors.deliver(*event);
    }

    LocalMonitors monitors;
};

QtPointer::QtPointer(const Screens& screens)
    : screens_(screens)
    , filter_(std::make_unique<Filter>())
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(filter_.get());
    }
}

QtPointer::~QtPointer()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(filter_.get());
    }
}

Point QtPointer::location() const
{
    return screens_.fromQt(QPointF(QCursor::pos()));
}

Subscription QtPointer::addLocalMonitor(std::vector<QEvent::Type> types, EventHandler handler)
{
    return filter_->monitors.add(std::move(types), std::move(handler));
}

} // namespace brindo
