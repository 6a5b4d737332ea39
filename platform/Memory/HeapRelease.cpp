#include "platform/Memory/HeapRelease.h"

// Any C library header says which library this is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace brindo {

void releaseFreeHeap()
{
#if defined(__GLIBC__)
    // 0: keep no slack at the top; the next allocations grow the heap again.
    (void)malloc_trim(0);
#endif
}

} // namespace brindo
