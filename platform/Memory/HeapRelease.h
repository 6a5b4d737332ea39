#pragma once

namespace brindo {

// Hands the heap's free pages back to the system. The launch reads the font
// database, opens the storage and builds the deferred services, and the
// allocator keeps what that scratch freed (about 2 MB) for the rest of the
// run; brindo runs all day, so it gives it back once the launch has settled.
// Does nothing where the C library has no such call.
void releaseFreeHeap();

} // namespace brindo
