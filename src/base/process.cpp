// The allocator's settings for a whole run (glibc's; other systems keep their defaults).
#include "base/process.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void reuseFreedMemory() {
#if defined(__GLIBC__)
    // Blocks up to 32 MB (the most glibc takes here) come from the heap and go back to
    // it, and the heap is not trimmed: a run's largest buffers are then served from pages
    // it already has.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}
