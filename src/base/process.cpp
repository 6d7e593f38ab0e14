// The allocator's settings for a whole run (glibc's; other systems keep their defaults).
#include "base/process.h"

#include <cstdint>
#include <cstdlib> // also what tells whether this is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__GLIBC__) && defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(__GLIBC__) && defined(__linux__)
constexpr uintptr_t LARGE_PAGE = uintptr_t(2) << 20;
// The heap grows by this much address space at a time; pages become memory only when used.
constexpr size_t HEAP_STEP = size_t(64) << 20;
constexpr size_t PROBE_SIZE = size_t(30) << 20; // below the largest heap block

// The start of the large page at or after the address.
uintptr_t largePageAbove(uintptr_t address) { return (address + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1); }

// The block that fills the heap below its first large-page boundary; kept for the whole
// process (and so not a leak).
void* volatile belowBoundary = nullptr;

// From the first large-page boundary of the heap on, the system may back the heap with
// large pages: a run that touches some megabytes then takes a handful of page faults
// instead of thousands. The part of the heap below that boundary is taken by a block that
// is never used, so that the run's own blocks all lie above it.
void useLargePagesForHeap() {
    mallopt(M_TOP_PAD, static_cast<int>(HEAP_STEP));
    // A block this large comes from the heap's free top (growing it by a step): its address
    // is where the top begins. Given back, it joins the top again. Only the first page of
    // the block and the page at its end are written, so the block is far larger than a run
    // of usual size needs, which leaves the pages it will use untouched until the system
    // has been told about them.
    void* volatile probe = std::malloc(PROBE_SIZE);
    if (probe == nullptr) return;
    const uintptr_t top = reinterpret_cast<uintptr_t>(probe);
    std::free(probe);
    const uintptr_t boundary = largePageAbove(top);
    constexpr uintptr_t BLOCK_OVERHEAD = 64;
    if (boundary - top > BLOCK_OVERHEAD) {
        belowBoundary = std::malloc(boundary - top - BLOCK_OVERHEAD);
        if (belowBoundary == nullptr) return;
    }
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(LARGE_PAGE - 1);
    if (end > boundary) madvise(reinterpret_cast<void*>(boundary), end - boundary, MADV_HUGEPAGE);
}
#endif

} // namespace

void prepareMemory() {
#if defined(__GLIBC__)
    // Blocks up to 32 MB (the most glibc takes here) come from the heap and go back to
    // it, and the heap is not trimmed: a run's largest buffers are then served from pages
    // it already has.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#if defined(__linux__)
    useLargePagesForHeap();
#endif
#endif
}
