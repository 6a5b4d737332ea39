#pragma once

#include "app/Overlay/Model/NotchGeometry.h"
#include "app/Overlay/Model/OverlayPlacement.h"
#include "platform/Geometry/Geometry.h"
#include "platform/Screens/Screen.h"

#include <functional>
#include <optional>
#include <vector>

namespace brindo {

class Screens;

// The frames of the overlay's three shapes, in y-up screen space, as pure
// functions of the screen and the controller's placement. The layout pass
// calls them in order: measure the notch, the compact frame from that
// geometry, the expanded frame around that compact frame, the input area.

// The shapes away from the notch keep this far inside the usable area.
inline constexpr double kPillMargin = 8;
// The expanded list is never narrower than this.
inline constexpr double kMinimumExpandedWidth = 380;
// ...and never taller than this share of the usable height; longer lists scroll.
inline constexpr double kExpandedHeightShare = 0.4;
// A shape without a notch gap is this wide while the add field is open, and
// an attached message widens it up to this.
inline constexpr double kAttachedWidth = 380;

// The screen the overlay lives on: the first one with a notch, else the main
// screen; none when there is no screen at all.
std::optional<Screen> targetScreen(const std::vector<Screen>& screens, const std::optional<Screen>& mainScreen);
std::optional<Screen> targetScreen(const Screens& screens);

// Whether the top centre, where the notch placement puts the character, is a
// hardware notch: the target screen has one. Elsewhere it is only the middle
// of the top bar.
bool topCentreIsNotch(const Screens& screens);

// The compact row's geometry widened for what hangs from it: the add field
// while it is open, else an attached message of `messageWidth` (its one-line
// width). A shape around a hardware notch keeps its measured width. One
// without a gap (a pill, or the top centre of a screen without a notch) is
// only as wide as its wings, too narrow to type into: its text wing grows
// until the shape is wide enough. Everything else is kept as given.
NotchGeometry widenedForAttachments(NotchGeometry geometry, bool inputOpen, std::optional<double> messageWidth);

// The shape hugging the screen's top edge: with a notch the gap sits on the
// screen's horizontal middle, text wing left and face wing right; without
// one the whole shape is centred.
Rect notchFrame(const NotchGeometry& geometry, const Screen& screen);

// The area the pill frames sit in: the screen's usable area, whose bottom
// edge reaches down to the screen's own while a full-screen application is
// in front (nothing covers the bottom then).
Rect pillArea(const Screen& screen, bool fullScreenAppInFront);

// The compact shape where the placement puts it: at the drag origin while
// dragging (screen bounds not applied), in the notch, or at the effective
// placement's pill frame inside the usable area (reaching down to the
// screen's bottom edge while a full-screen application is in front).
Rect compactFrame(const NotchGeometry& geometry, const Screen& screen, const OverlayPlacement& placement);

// The drop targets a drag offers on `screen`, in the order of the spots,
// without the notch spot while it is taken: each is the compact frame a row
// with these wings would have there (the notch shape at the notch, a pill
// elsewhere), without any widening for the add field or a message.
std::vector<GhostPlacement::SpotFrame> spotFrames(const Screen& screen, double leadingWingWidth,
    double trailingWingWidth, bool notchTaken, bool fullScreenAppInFront);

// The two small rectangles at the notch end of a move into or out of it: the
// bead (24 × 12, centred on the screen's middle, its top 10 below the top
// edge) that a pill shrinks into or unfolds from, and the box (40 × 32,
// centred, touching the top edge) that the notch shape grows from or
// contracts into.
Rect notchBead(const Screen& screen);
Rect notchBox(const Screen& screen);

// The natural height of the expanded list at a proposed width.
using ListHeight = std::function<double(double width)>;

// The expanded list's frame around `compact`, which `geometry` produced in the
// same layout pass. In the notch, when the current task has a length,
// `timeLeftReserve` (the width GhostView keeps for its time-left label) widens
// the list so the label clears this pass's notch. `listHeight` is asked once,
// at the final width. The frame spans the compact frame's width, includes its
// height, shares its top edge (its bottom edge when opening upwards) and is
// not clamped to the screen.
Rect expandedFrame(const Rect& compact, const NotchGeometry& geometry, const Screen& screen,
    const OverlayPlacement& placement, std::optional<double> timeLeftReserve, const ListHeight& listHeight);

// The add field's area: the compact frame's width and `fieldHeight` high,
// directly below the compact frame, or on top of it when the placement opens
// upwards.
Rect inputFrame(const Rect& compact, double fieldHeight, const OverlayPlacement& placement);

} // namespace brindo
