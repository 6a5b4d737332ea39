// "checkin.last": the time of the last check-in as decimal seconds since 1970.
// Whatever the row holds, it reads as a valid instant or none, and an instant
// written reads back to the same millisecond.

#include "FuzzInput.h"

#include "app/App/CheckInController.h"

#include <QDateTime>

using namespace brindo;
using namespace brindo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const QString stored = remainingText(data);

    const std::optional<QDateTime> last = CheckInController::parseLast(stored);
    if (!last)
        return 0;
    check(last->isValid(), "a stored check-in reads as a valid instant or none", shown(stored));

    const QString written = CheckInController::formatLast(*last);
    const std::optional<QDateTime> reread = CheckInController::parseLast(written);
    check(reread == last, "a written check-in reads back to the same instant",
          shown(stored) + QStringLiteral(" -> ") + shown(written));
    return 0;
}
