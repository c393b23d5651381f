#pragma once
// Gives the memory the allocator keeps after a burst of work back to the system. glibc returns
// freed memory only from the top of each heap; what a closed page, a signed-out account or a
// worker's decoding freed in the middle stays resident for the rest of the run (measured: 37 MB
// after a second account was added). A release is asked for where such work ends; asks close
// together make one release, once things are quiet.

#include <functional>

namespace qz {

// UI thread. Releases the freed memory kHeapReleaseQuietMs after the last ask, on a worker.
void releaseFreedHeapSoon();
inline constexpr int kHeapReleaseQuietMs = 3000;

// Tests: what a release does (null: the allocator's own trim).
void setHeapReleaseForTest(std::function<void()> release);

} // namespace qz
