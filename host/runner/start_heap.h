#pragma once

namespace qz {

// While the program starts, the main thread's allocations come from one stretch of the heap that
// the kernel may back with 2 MiB pages. Start-up touches some 20 MB of fresh memory on that
// thread (the window's back buffer, the font files' tables, the widgets); taking it a small page
// at a time cost over a thousand page faults, each dear on a virtual machine. Afterwards the
// allocator's usual settings return, so large buffers go back to the system when freed.
void BeginStartUpHeap();
void EndStartUpHeap();
bool StartUpHeapActive();

} // namespace qz
