// The allocator's start-up settings: large blocks from the heap while the program starts, and
// back to their own mappings (returned to the system when freed) once it has started.

#include <malloc.h>

#include <cstdint>
#include <cstdlib>

#include "qz_test.h"
#include "runner/start_heap.h"

using namespace qz;

namespace {
// Bytes the allocator holds in blocks mapped on their own.
size_t mappedBytes() { return mallinfo2().hblkhd; }

bool bigBlockMappedOnItsOwn() {
    const size_t before = mappedBytes();
    void* volatile block = std::malloc(size_t(4) << 20);
    const bool mapped = mappedBytes() >= before + (size_t(4) << 20);
    std::free(block);
    return mapped;
}
} // namespace

class StartUpHeapTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void largeBlocksOnlyDuringTheStart() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizers' allocator has none of these settings");
#endif
        QVERIFY(bigBlockMappedOnItsOwn());
        BeginStartUpHeap();
        QVERIFY(StartUpHeapActive());
        // The start's blocks begin at a 2 MiB boundary: the stretch below it, which only small
        // pages could back, is held until the start ends.
        void* const first = std::malloc(size_t(24) << 20);
        QCOMPARE(reinterpret_cast<uintptr_t>(first) % (uintptr_t(2) << 20), uintptr_t(0));
        std::free(first);
        QVERIFY(!bigBlockMappedOnItsOwn());
        EndStartUpHeap();
        QVERIFY(!StartUpHeapActive());
        QVERIFY(bigBlockMappedOnItsOwn());
        // Ending twice changes nothing.
        EndStartUpHeap();
        QVERIFY(bigBlockMappedOnItsOwn());
    }
};

QZ_TEST(StartUpHeapTest)
#include "start_heap_test.moc"
