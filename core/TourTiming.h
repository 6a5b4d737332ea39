#pragma once

namespace brindo {

// The tour's timing, in seconds.
namespace TourTiming {

// How long an ordinary line stays.
inline constexpr double lineSeconds = 5;
// How long the card shows a completed step's done label before moving on.
inline constexpr double holdAfterDone = 2;
// The pause between an event and the character's reply.
inline constexpr double lineDelay = 0.4;
// How long a tip or a longer hint stays.
inline constexpr double tipSeconds = 6;
// How long a step shows before the card offers to skip it.
inline constexpr double skipAppearsAfter = 8;
// How long the add step waits before saying its stuck line.
inline constexpr double stuckAfter = 20;

} // namespace TourTiming

} // namespace brindo
