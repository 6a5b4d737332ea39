#include "platform/Motion/ReduceMotion.h"

#include <QByteArray>
#include <QtGlobal>

namespace brindo {

namespace {
std::optional<bool> overrideValue;
} // namespace

bool ReduceMotion::isOn()
{
    if (overrideValue) {
        return *overrideValue;
    }
    const QByteArray env = qgetenv("BRINDO_REDUCE_MOTION");
    if (!env.isEmpty()) {
        return env != "0";
    }
    return false;
}

void ReduceMotion::setOverride(std::optional<bool> value)
{
    overrideValue = value;
}

} // namespace brindo
