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
// Holds the stretch below the first huge page during the start (see BeginStartUpHeap).
void* g_filler = nullptr;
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
    auto* const end = static_cast<char*>(sbrk(0));
    if (end == reinterpret_cast<char*>(-1)) return;
    // New blocks come from the heap's free top when no freed block fits. Everything from there up
    // to the first 2 MiB boundary past the heap's end would come in small pages, one fault each:
    // up to 512 of them, as many as the heap's random start leaves. One block holds that stretch,
    // untouched, for the start. Being larger than the free top, it makes the allocator grow the
    // heap by the pad, and the allocator writes only its bounds, the last of them just below the
    // boundary: what lies above is untouched when it is advised, so its first touch takes a huge
    // page, not a small one.
    constexpr std::uintptr_t kHeader = 2 * sizeof(std::size_t);
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(end) - mallinfo2().keepcost;
    const std::uintptr_t lo = (reinterpret_cast<std::uintptr_t>(end) + 4 * kHeader + kHuge - 1) & ~(kHuge - 1);
    // The block with its header spans [top, lo - kHeader); the request that becomes it:
    void* filler = std::malloc(lo - kHeader - top - sizeof(std::size_t));
    if (!filler) return;
    if (reinterpret_cast<std::uintptr_t>(filler) != top + kHeader) {
        // It came from elsewhere: the heap is an ordinary one for this start.
        std::free(filler);
        return;
    }
    g_filler = filler;
    auto* const after = static_cast<char*>(sbrk(0));
    if (after == reinterpret_cast<char*>(-1)) return;
    const std::uintptr_t hi = reinterpret_cast<std::uintptr_t>(after) & ~(kHuge - 1);
    // Only a hint: without transparent huge pages the heap is an ordinary one.
    if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
#endif
}

void EndStartUpHeap() {
#if defined(__GLIBC__)
    if (!g_active) return;
    g_active = false;
    std::free(g_filler);
    g_filler = nullptr;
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
