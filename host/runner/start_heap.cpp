#include "start_heap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qz {

namespace {
bool g_active = false;
} // namespace

void BeginStartUpHeap() {
#if defined(__GLIBC__)
    if (g_active) return;
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    // Large blocks from the heap too (the allocator's own limit is 32 MiB), the heap grown in one
    // step that holds the whole start, and nothing of it handed back meanwhile.
    if (mallopt(M_MMAP_THRESHOLD, 32 << 20) == 0) return;
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 32 << 20);
    g_active = true;
    auto* const before = static_cast<char*>(sbrk(0));
    {
        // Volatile, or the compiler drops an allocation that is freed unused.
        void* volatile grow = std::malloc(std::size_t(1) << 20);
        std::free(grow);
    }
    auto* const after = static_cast<char*>(sbrk(0));
    if (before == reinterpret_cast<char*>(-1) || after == reinterpret_cast<char*>(-1)) return;
    const std::uintptr_t lo = (reinterpret_cast<std::uintptr_t>(before) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t hi = reinterpret_cast<std::uintptr_t>(after) & ~(kHuge - 1);
    // Only a hint: without transparent huge pages the heap is an ordinary one.
    if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
#endif
}

void EndStartUpHeap() {
#if defined(__GLIBC__)
    if (!g_active) return;
    g_active = false;
    // The allocator's defaults.
    constexpr int kDefault = 128 * 1024;
    mallopt(M_TOP_PAD, kDefault);
    mallopt(M_MMAP_THRESHOLD, kDefault);
    mallopt(M_TRIM_THRESHOLD, kDefault);
    // What the start reserved and no longer uses goes back now, not at some later free.
    malloc_trim(0);
#endif
}

bool StartUpHeapActive() { return g_active; }

} // namespace qz
