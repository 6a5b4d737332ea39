// The saved placement of the character ("ghost.spot"): whatever the row holds,
// reading it gives a spot, a free point inside the area, or nothing; a
// placement read once saves and reads back unchanged; its pill frame is a
// real rectangle.

#include "FuzzInput.h"

#include "core/GhostPlacement.h"

#include <cmath>

using namespace brindo;
using namespace brindo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const QString saved = remainingText(data);

    const std::optional<GhostPlacement> placement = GhostPlacement::fromSaved(saved);
    if (!placement)
        return 0;
    if (const auto free = placement->asFree())
        check(free->x >= 0 && free->x <= 1 && free->y >= 0 && free->y <= 1, "a free point lies inside the area",
              shown(saved));

    const QString written = placement->saved();
    const std::optional<GhostPlacement> reread = GhostPlacement::fromSaved(written);
    check(reread.has_value(), "a saved placement reads back", shown(saved) + QStringLiteral(" -> ") + shown(written));
    check(reread->saved() == written, "a saved placement saves the same text again",
          shown(written) + QStringLiteral(" -> ") + shown(reread->saved()));
    check(reread->asSpot() == placement->asSpot(), "a spot reads back as itself", shown(written));

    const Rect area(0, 25, 1920, 1055);
    const Rect frame = placement->pillFrame(Size{120, 36}, area, 8);
    check(std::isfinite(frame.x) && std::isfinite(frame.y), "the pill frame is a real rectangle", shown(saved));
    (void)placement->column();
    (void)placement->opensUp();
    return 0;
}
